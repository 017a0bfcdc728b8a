// Handing command calls to the dispatcher, with the debug log the window tests read.
#include "app/frame_commands.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "commands/dispatcher.hpp"

namespace penwright::app {

void debug_log_line(std::string_view line) {
  const char* path = std::getenv("PENWRIGHT_DEBUG_LOG");
  if (path == nullptr || *path == '\0') return;
  if (std::FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%.*s\n", static_cast<int>(line.size()), line.data());
    std::fclose(f);
  }
}

void run_frame_command(App& app, brisa::ui::Ui& ui, const brisa::keymap::CommandCall& call) {
  debug_log_line("command " + call.id);
  commands::run_command(app, ui, call);
  // The command may open a window or field that takes the keyboard in the next frame: keys typed right
  // after it wait for that. Editing and caret commands leave the keys to the text as they come.
  if (!call.id.starts_with("edit.") && !call.id.starts_with("editor.")) {
    ui.hold_keys_for_a_frame();
    ui.repaint().request_repaint();
  }
}

void run_frame_command(App& app, brisa::ui::Ui& ui, std::string_view id) {
  run_frame_command(app, ui, brisa::keymap::CommandCall{std::string(id), "null"});
}

}  // namespace penwright::app
