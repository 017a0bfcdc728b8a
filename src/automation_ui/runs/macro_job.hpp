// The macro job: the body of the "penwright-macro" thread that plays one macro through a HostProxy
// and reports its end with a Finished message. Starting the thread and serving its messages belong
// to the App's automation pump.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "automation_ui/host/host_proxy.hpp"

namespace penwright::automation_ui {

// Everything one run needs, moved into its thread.
struct MacroJob {
  platform::Sender<WorkerMessage> sender;
  std::vector<automation::Macro> macros;       // a copy of the collection, taken when the run started
  std::string name;                            // the macro's name, or the one to run by name
  std::optional<automation::Macro> macro;      // absent: play the macro called `name` in `macros`
  bool until_end_of_file = false;
  std::uint32_t count = 1;
  RepaintRequest repaint;
  std::shared_ptr<std::atomic<bool>> stop;     // set by the UI thread only
};

inline constexpr const char* macro_thread_name = "penwright-macro";
inline constexpr std::uint64_t macro_nesting_limit = 16;

// The thread body: names its thread, plays, sends Finished, requests a repaint. A send that finds
// the UI side gone drops the result silently.
void run_macro_job(MacroJob job);

}  // namespace penwright::automation_ui
