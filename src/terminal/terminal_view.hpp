// The terminal widget: shows one terminal screen, keeps a mouse selection, and turns the frame's
// keys, clipboard events and wheel into the bytes a terminal sends. It owns no process: the caller
// sends the bytes and applies the size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <brisa-ui/ui.hpp>

namespace penwright::terminal {

class TerminalScreen;

struct TerminalViewOutput {
  std::string bytes;                  // to send to the program, in input order
  std::optional<std::string> copied;  // put on the system clipboard this frame
  brisa::ui::WidgetId widget_id = 0;
  std::uint16_t rows = 0, cols = 0;  // what fits the area this frame
  bool focused = false;
};

// Called once per frame inside the owner's panel, after the owner fed the latest output into the
// screen; fills the rest of the panel. `wheel` carries the fraction of a scrolled line between
// frames. `insert_key_held` is the system's key state of Insert (Ctrl+Insert and Shift+Insert
// arrive as Copy events). With input disabled nothing is sent and no cursor shows; copying works.
TerminalViewOutput terminal_view(brisa::ui::Ui& ui, TerminalScreen& screen, float& wheel, bool input_enabled,
                                 std::string_view label, bool insert_key_held);

// The widget id of the terminal of this label.
brisa::ui::WidgetId terminal_widget_id(std::string_view label);

}  // namespace penwright::terminal
