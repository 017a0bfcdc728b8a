// The extras' block of the App: the external run slot, and the repaint handle its worker calls.
// Each small tool window's state joins here with the window. UI thread only.
#pragma once

#include <functional>
#include <optional>

#include "extras/external_run.hpp"

namespace penwright::extras {

struct ExtrasState {
  std::optional<ExternalRun> external_run;  // present while a run's result is awaited
  std::function<void()> repaint;            // safe from any thread; the App sets it
};

}  // namespace penwright::extras
