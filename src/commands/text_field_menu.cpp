// The text-field context menu and the Insert-key clipboard gestures.
#include "commands/text_field_menu.hpp"

#include <SDL.h>
#include <imgui.h>

namespace penwright::commands {

namespace {

using brisa::ui::Event;
using brisa::ui::FieldSelection;
using brisa::ui::KeyEvent;
using brisa::ui::ToolkitKey;
using brisa::ui::Ui;
using brisa::ui::WidgetId;

// Shows a context menu for text fields and turns its choices, and the Insert and Shift+Delete
// gestures, into clipboard events. The work is split over two calls that share one TextMenuState
// in the Ui memory. show_text_field_menu draws the menu and leaves a choice as the pending action;
// the next run_text_field_menu_action restores the field's focus and selection and puts the
// matching event into the input. The latter must therefore run before the fields read their input.
constexpr float menu_width = 140.0f;

// ImGui::GetID depends on the current window and its ID stack, so both entry points must be called
// at the same level to reach the same record.
WidgetId state_id() { return ImGui::GetID("text-field-menu"); }

// Returns a copy, so changes are lost unless store() is called; every way out of the two entry
// points does so.
TextMenuState load(Ui& ui) { return ui.memory().get_or_insert<TextMenuState>(state_id()); }
void store(Ui& ui, TextMenuState state) { ui.memory().insert(state_id(), std::move(state)); }

FieldRef focused_field(const Ui& ui) {
  const std::optional<WidgetId> id = ui.focused();
  if (!id) return {};
  return {*id, ui.text_field_selection(*id)};
}

bool insert_key_down() {
  // Without SDL video, as in a headless run, the key counts as not held.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
  const Uint8* keys = SDL_GetKeyboardState(nullptr);
  return keys != nullptr && keys[SDL_SCANCODE_INSERT] != 0;
}

struct MenuItem {
  const char* label;
  const char* shortcut;
  TextMenuAction action;
};
constexpr MenuItem menu_items[] = {{"Cut", "Ctrl+X", TextMenuAction::Cut},
                                   {"Copy", "Ctrl+C", TextMenuAction::Copy},
                                   {"Paste", "Ctrl+V", TextMenuAction::Paste},
                                   {"Select All", "Ctrl+A", TextMenuAction::SelectAll}};

}  // namespace

void restore_text_field_selection(Ui& ui, WidgetId field, const std::optional<FieldSelection>& selection) {
  ui.request_focus(field);
  // Focus is requested in any case, but a selection is set only on a field that already has text
  // state.
  if (!ui.has_text_field_state(field) || !selection) return;
  ui.set_text_field_selection(field, *selection);
}

void translate_insert_keys(std::vector<Event>& events, const brisa::ui::Modifiers& modifiers, bool insert_down,
                           bool& paste_requested) {
  // Reports a paste through the flag rather than as an event, since the clipboard text has still
  // to be requested.
  paste_requested = false;
  if (insert_down && modifiers.shift) {
    // While Shift and Insert are held, a copy event stands for a paste and is removed. This must
    // come before the loop, which creates copy events of its own for Ctrl+Insert.
    paste_requested = std::erase_if(events, [](const Event& e) { return std::holds_alternative<brisa::ui::CopyEvent>(e); }) > 0;
  }
  // Sized after the erase above, so its indices match the remaining events.
  std::vector<bool> remove(events.size(), false);
  for (std::size_t i = 0; i < events.size(); ++i) {
    const auto* key = std::get_if<KeyEvent>(&events[i]);
    if (!key || !key->pressed) continue;
    const brisa::ui::Modifiers& m = key->modifiers;
    if (key->key == ToolkitKey::Delete && m.shift && !m.ctrl && !m.alt) {
      events[i] = brisa::ui::CutEvent{};
    } else if (key->key == ToolkitKey::Insert && !m.alt && m.shift) {
      // Ctrl is not tested here, so Ctrl+Shift+Insert pastes too. The event is only marked,
      // because erasing it now would shift the indices of the loop.
      remove[i] = true;
      paste_requested = true;
    } else if (key->key == ToolkitKey::Insert && !m.alt && !m.shift && m.ctrl) {
      events[i] = brisa::ui::CopyEvent{};
    }
  }
  // Marks are set only together with the flag, so nothing marked is left behind by returning here.
  if (!paste_requested) return;
  std::vector<Event> kept;
  for (std::size_t i = 0; i < events.size(); ++i)
    if (!remove[i]) kept.push_back(std::move(events[i]));
  events = std::move(kept);
}

void request_system_paste(Ui& ui) {
  ui.request_system_paste();
  ui.repaint().request_repaint();
}

// Removes the clipboard events and returns their command ids, leaving other events in place. The
// text of a paste event is dropped with it; only "edit.paste" remains.
std::vector<std::string> take_clipboard_events(std::vector<Event>& events) {
  std::vector<std::string> ids;
  std::erase_if(events, [&](const Event& e) {
    if (std::holds_alternative<brisa::ui::CopyEvent>(e)) ids.emplace_back("edit.copy");
    else if (std::holds_alternative<brisa::ui::CutEvent>(e)) ids.emplace_back("edit.cut");
    else if (std::holds_alternative<brisa::ui::PasteEvent>(e)) ids.emplace_back("edit.paste");
    else return false;
    return true;
  });
  return ids;
}

void take_clipboard_input(Ui& ui, std::vector<std::string>& out) {
  std::vector<std::string> ids = take_clipboard_events(ui.input().events);
  out.insert(out.end(), ids.begin(), ids.end());
}

void run_text_field_menu_action(Ui& ui) {
  TextMenuState state = load(ui);
  if (state.pending_action) {
    const PendingTextMenuAction pending = *state.pending_action;
    state.pending_action.reset();
    // The click on the menu may have disturbed the field, so the selection saved on opening is put
    // back before the event that acts on it is queued.
    restore_text_field_selection(ui, pending.at.field, pending.at.selection);
    std::vector<Event>& events = ui.input().events;
    switch (pending.action) {
      case TextMenuAction::Cut: events.push_back(brisa::ui::CutEvent{}); break;
      case TextMenuAction::Copy: events.push_back(brisa::ui::CopyEvent{}); break;
      case TextMenuAction::Paste: request_system_paste(ui); break;
      // There is no event for selecting everything, so a press of Ctrl+A is sent to the field
      // instead.
      case TextMenuAction::SelectAll: {
        KeyEvent key;
        key.key = ToolkitKey::A;
        key.pressed = true;
        key.modifiers.ctrl = true;
        key.modifiers.command = true;
        events.push_back(key);
        break;
      }
    }
  }
  // Only for a focused text field; elsewhere Shift+Delete and the Insert keys stay ordinary key
  // events.
  if (const std::optional<WidgetId> focus = ui.focused(); focus && ui.has_text_field_state(*focus)) {
    bool paste = false;
    translate_insert_keys(ui.input().events, ui.input().modifiers, insert_key_down(), paste);
    if (paste) request_system_paste(ui);
  }
  // current_focus still comes from the last show_text_field_menu call, so it holds the selection
  // from before this press could collapse it.
  if (ui.pointer_pressed(brisa::ui::PointerButton::Secondary)) state.press_focus = state.current_focus;
  // Escape is consumed only while the menu is open; otherwise it stays available to others.
  if (state.open_menu && ui.consume_key(ToolkitKey::Escape, {})) {
    restore_text_field_selection(ui, state.open_menu->field, state.open_menu->selection);
    state.open_menu.reset();
  }
  // With the menu open a click must not take the focus from the field it belongs to.
  ui.set_focus_surrender(state.open_menu ? brisa::ui::FocusSurrender::Never : brisa::ui::FocusSurrender::OnClick);
  store(ui, std::move(state));
}

void show_text_field_menu(Ui& ui) {
  TextMenuState state = load(ui);
  state.current_focus = focused_field(ui);
  if (state.current_focus.id != 0) state.last_focus = state.current_focus;

  bool opened_now = false;
  if (ui.pointer_clicked(brisa::ui::PointerButton::Secondary) && ui.pointer()) {
    for (WidgetId id : ui.widgets_under_pointer()) {
      if (!ui.has_text_field_state(id)) continue;
      std::optional<FieldSelection> selection;
      // Prefers the selection saved at the press. If characters 2 to 5 were selected and the right
      // click collapsed them to a caret, the menu still works on 2 to 5.
      if (state.press_focus.id == id && state.press_focus.selection && !state.press_focus.selection->empty())
        selection = state.press_focus.selection;
      else
        selection = ui.text_field_selection(id);
      restore_text_field_selection(ui, id, selection);
      state.open_menu = OpenTextMenu{selection, id, ui.pointer()->first, ui.pointer()->second};
      opened_now = true;
      ui.repaint().request_repaint();
      break;
    }
  }
  if (!state.open_menu) {
    store(ui, std::move(state));
    return;
  }
  // A copy, because open_menu is reset below while the pending action still needs the field and
  // selection.
  const OpenTextMenu menu = *state.open_menu;
  const bool has_selection = menu.selection && !menu.selection->empty();
  std::optional<TextMenuAction> chosen;
  ImGui::SetNextWindowPos(ImVec2(menu.x, menu.y));
  ImGui::SetNextWindowSize(ImVec2(menu_width, 0.0f));
  // Focusing the area once brings it above the other windows of the frame.
  if (opened_now) ImGui::SetNextWindowFocus();
  ImGui::Begin("##text-field-menu-area", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_AlwaysAutoResize);
  for (const MenuItem& item : menu_items) {
    if (item.action == TextMenuAction::SelectAll) ImGui::Separator();
    // Cut and Copy need a selection; Paste and Select All also work with a bare caret.
    const bool enabled = has_selection || item.action == TextMenuAction::Paste || item.action == TextMenuAction::SelectAll;
    if (ImGui::MenuItem(item.label, item.shortcut, false, enabled)) chosen = item.action;
  }
  // Must be read before End(), while the menu is still the current window.
  const ImVec2 pos = ImGui::GetWindowPos();
  const ImVec2 size = ImGui::GetWindowSize();
  ImGui::End();

  if (chosen) {
    state.pending_action = PendingTextMenuAction{menu, *chosen};
    state.open_menu.reset();
    ui.repaint().request_repaint();
  } else if (!opened_now) {
    // Skipped in the opening frame, so the menu is not closed by the click that opened it.
    for (brisa::ui::PointerButton b : {brisa::ui::PointerButton::Primary, brisa::ui::PointerButton::Secondary,
                                       brisa::ui::PointerButton::Middle}) {
      if (!ui.pointer_pressed(b) || !ui.pointer()) continue;
      const auto [x, y] = *ui.pointer();
      // The right and bottom edges count as outside: a menu at x 100 with width 140 reaches up to,
      // but not including, 240.
      if (x < pos.x || y < pos.y || x >= pos.x + size.x || y >= pos.y + size.y) {
        state.open_menu.reset();
        ui.repaint().request_repaint();
        break;
      }
    }
  }
  store(ui, std::move(state));
}

}  // namespace penwright::commands
