// The extras commands: the dispatcher offers each id its own table does not match. UI thread only.
#pragma once

#include <cstdint>
#include <brisa-keymap/command_call.hpp>

#include "app/app.hpp"

namespace brisa::ui {
class Ui;
}

namespace penwright::extras {

enum class ExtrasResult : std::uint8_t {
  Done = 0,
  Refused = 1,  // one of this handler's ids that could not act
  NotMine = 2,
};

ExtrasResult handle_extras_command(app::App& app, brisa::ui::Ui& ui, const brisa::keymap::CommandCall& call);

}  // namespace penwright::extras
