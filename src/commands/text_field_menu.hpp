// The context menu of the toolkit's text fields (Cut, Copy, Paste, Select All) and the clipboard
// gestures with the Insert key. The frame calls run_text_field_menu_action first, before any widget,
// and show_text_field_menu last, after every panel and window; a choice runs one frame after the click.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <brisa-ui/ui.hpp>

namespace penwright::commands {

enum class TextMenuAction : std::uint8_t { Cut = 0, Copy = 1, Paste = 2, SelectAll = 3 };

struct FieldRef {
  brisa::ui::WidgetId id = 0;
  std::optional<brisa::ui::FieldSelection> selection;
};

struct OpenTextMenu {
  std::optional<brisa::ui::FieldSelection> selection;
  brisa::ui::WidgetId field = 0;
  float x = 0, y = 0;
};

struct PendingTextMenuAction {
  OpenTextMenu at;
  TextMenuAction action = TextMenuAction::Copy;
};

// Kept in the toolkit's per-id memory under the id of "text-field-menu".
struct TextMenuState {
  std::optional<OpenTextMenu> open_menu;
  std::optional<PendingTextMenuAction> pending_action;
  FieldRef current_focus;
  FieldRef last_focus;
  FieldRef press_focus;
};

void show_text_field_menu(brisa::ui::Ui& ui);
void run_text_field_menu_action(brisa::ui::Ui& ui);
void restore_text_field_selection(brisa::ui::Ui& ui, brisa::ui::WidgetId field,
                                  const std::optional<brisa::ui::FieldSelection>& selection);

// Ctrl+Insert copies, Shift+Delete cuts, Shift+Insert (also with Ctrl) pastes; Alt leaves them
// alone. The toolkit layer made Copy, Cut and Paste events only from Ctrl+C/X/V, so nothing
// pastes twice. `insert_down` is the Insert key's state now, `modifiers` the input's current ones.
void translate_insert_keys(std::vector<brisa::ui::Event>& events, const brisa::ui::Modifiers& modifiers,
                           bool insert_down, bool& paste_requested);

// Asks the window shell for a Paste event with the system clipboard's text, and a repaint.
void request_system_paste(brisa::ui::Ui& ui);

// Removes the copy, cut and paste events and returns "edit.copy", "edit.cut" and "edit.paste" for
// them in event order (a paste event's text is dropped).
std::vector<std::string> take_clipboard_events(std::vector<brisa::ui::Event>& events);
// The same on the frame's input; the frame runs it while a user clipboard (1 to 9) is active.
void take_clipboard_input(brisa::ui::Ui& ui, std::vector<std::string>& out);

}  // namespace penwright::commands
