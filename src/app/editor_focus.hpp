// The active editor's widget id and the request that gives it the keyboard focus.
#pragma once

#include <optional>
#include <string_view>

#include <brisa-ui/ui.hpp>

#include "app/app.hpp"

namespace penwright::app {

// The hex view's id when the active document shows one, else the active pane's editor id; none
// without a tab.
std::optional<brisa::ui::WidgetId> active_editor_id(const App& app);

// Requests the keyboard focus for the active editor (when there is one) and sets the countdown to 3.
void focus_active_editor(App& app, brisa::ui::Ui& ui);

// Describes the window being drawn (after its Begin) as a floating window: one whose keys, while it
// has the focus, never reach the text behind it. Prompts of the main window are not: they hold the
// keyboard by their own rule.
void describe_floating_window(brisa::ui::Ui& ui, std::string_view title);

// Whether Dear ImGui's focus is in one of the floating windows drawn this frame (an automation
// window, Settings, Find in Files) rather than in a panel of the main window, a menu or a popup.
bool floating_window_focused(const brisa::ui::Ui& ui);

// Whether one of the floating windows drawn in the last frame still holds Dear ImGui's focus; asked
// before this frame's windows are drawn (a native dialog's answer gives the keyboard back to it).
bool floating_window_kept_focus(const brisa::ui::Ui& ui);

// Once a frame, after the windows: keys typed into a window that opened with the focus or was pressed
// on belong to it, not to the text behind it, so the editor gives its focus up; once that window closes
// or is left for a panel, the countdown hands the keyboard back. A later request (a click on the text,
// a command that goes to a document) gives it back at once.
void follow_floating_focus(App& app, brisa::ui::Ui& ui);

// Gives the next text field of the window being drawn the keyboard. The field becomes active in the
// next frame and takes no typing in that frame, so that frame is drawn at once rather than with the
// user's first key, which would be lost.
void take_keyboard_here(brisa::ui::Ui& ui);

// Enter (either key) or Escape pressed while the window being drawn, or one of its children, has the
// keyboard; a key meant for a popup or the text behind the window does not count.
enum class WindowKey { none, enter, escape };
WindowKey window_key();

}  // namespace penwright::app
