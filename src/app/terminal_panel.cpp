// The local terminal panel: the pump each frame, the start sequence, the header with its toolbar,
// and the terminal view with what it copied and typed.
#include "app/terminal_panel.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/editor_focus.hpp"
#include "app/terminal_panel_state.hpp"
#include "app/texts.hpp"
#include "commands/clipboard_slots.hpp"
#include "icons/buttons.hpp"
#include "remote_ui/console_job.hpp"
#include "terminal/terminal_view.hpp"
#include "view/fonts_ui.hpp"
#include "view/theme.hpp"
#include "view/theme_ui.hpp"
#include "workspace/workspace_state.hpp"

namespace penwright::app {

namespace {

constexpr std::string_view terminal_label = "Local terminal";
// The size a shell starts with when no view has been laid out yet; afterwards `last_view_size` is
// used.
constexpr std::uint16_t first_rows = 14, first_cols = 120;

// Filled in while the panel's body draws and acted on after it, so no button changes the terminal
// in the middle of a frame's drawing.
struct TerminalRequests {
  bool close = false, restart = false, paste = false, copy_screen = false;
};

// Projects in the editor: the open project's folder joins here; the editor has no open project yet.
std::optional<std::filesystem::path> open_project_folder(const App& app) {
  if (!app.workspace->project) return std::nullopt;
  return app.workspace->project->project_folder;
}

// Takes the visible label alone: Button hides a "###" suffix, but CalcTextSize would measure it.
float button_width(const char* label) { return ImGui::CalcTextSize(label).x + ImGui::GetStyle().FramePadding.x * 2; }

// The order matters: after a failed start there is no terminal either, so the error is tested
// first or the header would only say "Not running". An exit text likewise goes before the scroll
// position.
std::string header_status(const LocalTerminalPanel& t) {
  if (t.start_error) return *t.start_error;
  if (!t.terminal) return "Not running";
  if (t.terminal->exit_text) return *t.terminal->exit_text;
  if (const std::size_t back = t.screen.scrollback_offset(); back != 0)
    return fmt::format("Scrolled back {} lines — type to return", back);
  return "Local shell — click the text area to type; Shift+PageUp scrolls back";
}

void local_terminal_toolbar(brisa::ui::Ui& ui, TerminalRequests& requests) {
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // The 22 is the close glyph, and four buttons have three gaps between them. Taking the larger
  // position below keeps the toolbar to the right of the status text when the panel is narrow.
  const float right = 22 + button_width("Restart") + button_width("Paste") + button_width("Copy Screen") + spacing * 3;
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - right));
  requests.copy_screen = ImGui::Button("Copy Screen###terminal-copy-screen");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Copy the visible text");
  ImGui::SameLine();
  requests.paste = ImGui::Button("Paste###terminal-paste");
  ImGui::SameLine();
  requests.restart = ImGui::Button("Restart###terminal-restart");
  ImGui::SameLine();
  requests.close = icons::glyph_button(ui, "x", "Close the panel (the shell keeps running)").clicked;
}

void local_terminal_header(const LocalTerminalPanel& t, brisa::ui::Ui& ui, TerminalRequests& requests) {
  section_heading("Terminal");
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ImGui::PushFont(view::fonts::small_label());
  ImGui::PushStyleColor(ImGuiCol_Text, view::to_imgui_colour(view::active_palette().weak_text));
  ImGui::TextUnformatted(header_status(t).c_str());
  ImGui::PopStyleColor();
  ImGui::PopFont();
  local_terminal_toolbar(ui, requests);
}

// Drops the old terminal and empties the screen before starting, so a failed start leaves neither
// behind. The error then stays set, which keeps show_local_terminal from trying again each frame;
// Restart still comes here, and a success clears it.
void start_sequence(App& app) {
  LocalTerminalPanel& t = *app.local_terminal;
  t.terminal.reset();
  const auto [rows, cols] = t.last_view_size.value_or(std::pair{first_rows, first_cols});
  t.screen = terminal::TerminalScreen(rows, cols, 5000);
  // Columns go before rows here, the reverse of the screen's constructor above.
  auto started = terminal::start_terminal(terminal_start_folder(app), t.repaint, cols, rows);
  if (!started) {
    t.start_error = std::move(started.error());
    return;
  }
  t.terminal = std::move(*started);
  t.start_error.reset();
}

std::size_t char_count(std::string_view text) {
  // Skips UTF-8 continuation bytes, so a two-byte "é" counts as one character.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

// Lays a 4-unit invisible button along the window's top edge and puts the cursor back, so the
// content below does not shift. It is kept out of Tab navigation.
void bottom_panel_grip(float& height, float least, const char* id) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(at.x, ImGui::GetWindowPos().y));
  ImGui::PushAllowKeyboardFocus(false);
  ImGui::InvisibleButton(id, ImVec2(ImGui::GetWindowWidth(), 4));
  ImGui::PopAllowKeyboardFocus();
  if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
  // Moving up gives a negative delta: a height of 200 and a delta of -10 make 210. With `least` at
  // 120, pulling 125 down by 10 stops at 120.
  if (ImGui::IsItemActive()) height = std::max(least, height - ImGui::GetIO().MouseDelta.y);
  ImGui::SetCursorScreenPos(at);
}

void take_terminal_copy(App& app, const std::string& copied) {
  const std::size_t n = char_count(copied);
  information(app, n == 1 ? std::string("Copied 1 character") : fmt::format("Copied {} characters", n));
  commands::push_clipboard_history(*app.clipboards, copied);
  app.system_clipboard_text = copied;
}

std::optional<std::filesystem::path> terminal_start_folder(const App& app) {
  // A document without a path, such as an untitled one, falls through to the project's folder.
  if (const DocumentEntry* entry = active_document(app); entry && entry->document.path)
    return entry->document.path->parent_path();
  return open_project_folder(app);
}

namespace {

bool local_output_waiting(const LocalTerminalPanel& t) {
  return t.terminal && t.terminal->shared->untaken.load(std::memory_order_acquire) > 0;
}

}  // namespace

bool output_waiting(const App& app) { return local_output_waiting(*app.local_terminal) || remote_ui::console_output_waiting(app); }

// Both terminals share one deadline: the local one is given the time left, and what it uses is
// gone from the console's share. The result is checked afresh, so output that arrived meanwhile
// counts.
bool feed_waiting_output(App& app, std::chrono::steady_clock::time_point deadline) {
  LocalTerminalPanel& t = *app.local_terminal;
  if (local_output_waiting(t)) terminal::pump_terminal_output(*t.terminal, t.screen, deadline - std::chrono::steady_clock::now());
  if (remote_ui::console_output_waiting(app)) remote_ui::pump_console_messages(app, deadline);
  return output_waiting(app);
}

bool local_terminal_focused(const App& app, const brisa::ui::Ui& ui) {
  // The widget id outlives the panel's closing and is 0 before the first view, so both are checked
  // as well as the focus.
  return app.local_terminal->panel_open && app.local_terminal->widget_id != 0 && ui.has_focus(app.local_terminal->widget_id);
}

void show_local_terminal(App& app, brisa::ui::Ui& ui, bool insert_key_held,
                         const std::function<void(float height, const std::function<void()>& body)>& panel) {
  LocalTerminalPanel& t = *app.local_terminal;
  if (t.terminal) {
    // Typed input the pty could not take yet goes first; output is fed for a bounded time.
    if (terminal::flush_terminal_input(*t.terminal)) ui.repaint().request_repaint_after(std::chrono::milliseconds(10));
    if (terminal::pump_terminal_output(*t.terminal, t.screen).more_waiting) ui.repaint().request_repaint();
  }
  if (!t.panel_open) {
    // Closed by its command while typing into it: the keyboard goes back to the document.
    if (t.widget_id != 0 && ui.has_focus(t.widget_id)) focus_active_editor(app, ui);
    return;
  }
  TerminalRequests requests;
  terminal::TerminalViewOutput view;
  bool start = false;
  panel(t.height, [&] {
    bottom_panel_grip(t.height, terminal_panel_min_height, "###terminal-grip");
    local_terminal_header(t, ui, requests);
    ImGui::Separator();
    // After the shell exits its screen is still drawn, but takes no input.
    const bool input = t.terminal && !t.terminal->exit_text;
    view = terminal::terminal_view(ui, t.screen, t.wheel, input, terminal_label, insert_key_held);
    t.widget_id = view.widget_id;
    // Recorded before any start, so the first shell gets the size just laid out and not the
    // default.
    t.last_view_size = std::pair{view.rows, view.cols};
    if (t.terminal) {
      terminal::resize_terminal(*t.terminal, view.cols, view.rows);
      if (!view.bytes.empty()) terminal::write_terminal_input(*t.terminal, view.bytes);
    } else if (!t.start_error) {
      // Only noted here; start_sequence replaces the screen and so waits until the panel is done.
      start = true;
    }
  });
  if (view.copied) take_terminal_copy(app, *view.copied);
  if (requests.copy_screen) ui.copy_text(terminal::terminal_screen_text(t.screen));
  if (requests.paste) {
    // The focus moves first so that the pasted text is meant for the terminal.
    ui.request_focus(t.widget_id);
    ui.request_system_paste();
    ui.repaint().request_repaint();
  }
  // The terminal object is kept, so its output is still pumped each frame. Returning here keeps
  // the focus request below from taking the keyboard back from the editor.
  if (requests.close) {
    t.panel_open = false;
    focus_active_editor(app, ui);
    return;
  }
  if (requests.restart || start) start_sequence(app);
  // Reading `focus_request` through the exchange clears it, so later frames leave the focus where
  // the user puts it.
  if (requests.restart || start || std::exchange(t.focus_request, false)) ui.request_focus(t.widget_id);
}

}  // namespace penwright::app
