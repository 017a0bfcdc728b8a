// The set bar for hosts that keep shortcut sets: the "Set:" chooser, the set actions fitted into one
// row with the rest under More, and the set form for New Set… and Rename….
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <brisa-keymap/set_actions.hpp>
#include <brisa-keymap/set_file.hpp>
#include <brisa-keymap/sets.hpp>
#include <brisa-ui/row_fit.hpp>
#include <imgui.h>

#include "view.hpp"

namespace brisa::keymap::view {
namespace {

// Export starts the export through begin_set_export, while Snapshot stands for a host format
// picked from the export menu.
enum class SetCode : std::uint8_t { New, Rename, Delete, Save, Revert, Export, Snapshot, Import, Summarize };

// What a click asks for. The drawing functions only hand it back; run_set_choice carries it out
// once the whole bar is drawn.
struct SetChoice {
  SetCode code;
  std::string format;  // Snapshot: the export format's key
};

struct SetMenuItem {
  SetCode code;
  std::string label;
  std::string id;
  bool enabled = true;
};

// The widths push buttons need for the labels: the text, the padding on both sides, at least the
// interaction height.
std::vector<float> measure_button_widths(const std::vector<std::string>& labels) {
  std::vector<float> widths;
  for (const std::string& label : labels) widths.push_back(button_width(label));
  return widths;
}

// The Export menu's entries are dialog buttons, one under the other; a click closes the menu.
std::optional<SetChoice> draw_export_menu(View& v) {
  // Call this between BeginPopup and EndPopup: CloseCurrentPopup acts on the popup being filled.
  std::optional<SetChoice> choice;
  if (shortcuts_button(v, true, v.text("Keyboard Shortcuts (JSON)"), "shortcuts.set.export.json"))
    choice = SetChoice{SetCode::Export, {}};
  for (const HostFormat& format : v.host.settings().sets.export_formats)
    if (shortcuts_button(v, true, v.text(format.label), "shortcuts.set.export." + format.name))
      choice = SetChoice{SetCode::Snapshot, format.name};
  if (choice) ImGui::CloseCurrentPopup();
  return choice;
}

// One action: a button, or for Export with host formats a button opening the export menu.
std::optional<SetChoice> draw_set_action(View& v, const SetMenuItem& item) {
  if (item.code == SetCode::Export && !v.host.settings().sets.export_formats.empty()) {
    // OpenPopup and BeginPopup must run under the same ID stack to mean the same popup, which is
    // why both sit here inside the caller's PushID. The popup is submitted in each frame, not just
    // after the click, and the opening click itself yields no choice.
    if (shortcuts_button(v, item.enabled, item.label, item.id)) ImGui::OpenPopup("export_menu");
    std::optional<SetChoice> choice;
    if (ImGui::BeginPopup("export_menu")) {
      choice = draw_export_menu(v);
      ImGui::EndPopup();
    }
    return choice;
  }
  if (shortcuts_button(v, item.enabled, item.label, item.id)) return SetChoice{item.code, {}};
  return std::nullopt;
}

// The items that fit the row's width as buttons, the rest in More's menu; the first click wins.
std::optional<SetChoice> show_set_action_bar(View& v, const std::vector<SetMenuItem>& items) {
  std::vector<std::string> labels;
  for (const SetMenuItem& item : items) labels.push_back(item.label);
  const std::string more = v.text("More");
  // More is measured along with the items, then its width is taken off the list again, since the
  // fit takes it as a separate argument.
  labels.push_back(more);
  std::vector<float> widths = measure_button_widths(labels);
  const float more_width = widths.back();
  widths.pop_back();
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  const std::optional<ui::RowFit> fit = ui::fit_column_widths(widths, ImGui::GetContentRegionAvail().x, gap, more_width);
  std::vector<std::uint64_t> hidden;
  if (fit) {
    hidden = fit->hidden;
  } else {
    // Without a fit every item goes into More's menu, so no action becomes unreachable.
    for (std::size_t i = 0; i < items.size(); ++i) hidden.push_back(i);
  }
  std::optional<SetChoice> choice;
  bool first = true;
  if (fit) {
    for (const auto& [index, width] : fit->visible) {
      if (!first) ImGui::SameLine();
      first = false;
      ImGui::PushID(static_cast<int>(index));
      const std::optional<SetChoice> clicked = draw_set_action(v, items[index]);
      // The loop goes on after a click, so the remaining buttons are still drawn in this frame.
      if (!choice) choice = clicked;
      ImGui::PopID();
    }
  }
  if (hidden.empty()) return choice;
  // When no item got a button, `first` is still true and More takes the place the caller's
  // SameLine prepared.
  if (!first) ImGui::SameLine();
  if (shortcuts_button(v, true, more, "shortcuts.set.more")) ImGui::OpenPopup("set_more");
  if (ImGui::BeginPopup("set_more")) {
    for (const std::uint64_t index : hidden) {
      ImGui::PushID(static_cast<int>(index));
      const std::optional<SetChoice> clicked = draw_set_action(v, items[index]);
      if (!choice) choice = clicked;
      ImGui::PopID();
    }
    // A choice from the export menu nested in here has closed only that popup; this closes More's
    // menu as well.
    if (choice) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  return choice;
}

// The order here is the order in the row. Rename and Delete need a set that is not built in, Save
// and Revert need unsaved differences. Export loses its ellipsis when it opens a menu of formats
// instead of starting the export directly.
std::vector<SetMenuItem> set_menu_items(View& v, bool custom, bool modified) {
  const bool formats = !v.host.settings().sets.export_formats.empty();
  std::vector<SetMenuItem> items{
      {SetCode::New, v.text("New Set…"), "shortcuts.set.new", true},
      {SetCode::Rename, v.text("Rename…"), "shortcuts.set.rename", custom},
      {SetCode::Delete, v.text("Delete"), "shortcuts.set.delete", custom},
      {SetCode::Save, v.text("Save"), "shortcuts.set.save", modified},
      {SetCode::Revert, v.text("Revert Set"), "shortcuts.set.revert", modified},
      {SetCode::Export, v.text(formats ? "Export" : "Export…"), "shortcuts.set.export", true},
      {SetCode::Import, v.text("Import…"), "shortcuts.set.import", true},
  };
  if (v.host.settings().sets.show_summarize)
    items.push_back({SetCode::Summarize, v.text("Summarize…"), "shortcuts.summarize", true});
  return items;
}

void run_set_choice(View& v, const ShortcutsContext& context, const SetChoice& choice, const std::string& active) {
  ShortcutsDialogState& state = v.state;
  switch (choice.code) {
    // A new set starts with an empty name and the current shortcuts as its base, a rename with the
    // active name. Both forms ask for the keyboard on their first frame.
    case SetCode::New: state.set_form = SetForm{"", SetForm::NewFromCurrent, "", true}; break;
    case SetCode::Rename: state.set_form = SetForm{active, SetForm::Rename, "", true}; break;
    case SetCode::Delete: begin_delete_set(state, context); break;
    case SetCode::Save:
      // A successful save also clears an earlier message; a failed one replaces it with a warning.
      if (const SetResult<void> saved = save_active_set(state, context); saved) {
        state.message.reset();
      } else {
        state.message = DialogMessage::warning(set_error_text(saved.error(), v.host.texts));
      }
      break;
    case SetCode::Revert: revert_active_set(state, context); break;
    case SetCode::Export: begin_set_export(state, context); break;
    case SetCode::Snapshot: {
      const auto& formats = v.host.settings().sets.export_formats;
      // The choice carries only the format's name, so the format is looked up again here. If the
      // host no longer lists it, nothing is queued.
      const auto format = std::ranges::find(formats, choice.format, &HostFormat::name);
      if (format != formats.end()) queue_set_snapshot(state, context, *format);
      break;
    }
    case SetCode::Import: request_set_action(state, context, SetAction{SetAction::Import, {}, {}}); break;
    case SetCode::Summarize: export_summary(state, context); break;
  }
}

// Name, the base for a new set, and the form's OK and Cancel.
void draw_set_form(View& v, const ShortcutsContext& context, const std::vector<std::string>& names) {
  ShortcutsDialogState& state = v.state;
  // Requires an open form. The frame works on a copy, which is stored back further down; Cancel
  // drops it together with the stored form.
  SetForm form = *state.set_form;
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(v.text("Name:").c_str());
  ImGui::SameLine();
  std::array<char, 256> buffer{};
  std::copy_n(form.name.data(), std::min(form.name.size(), buffer.size() - 1), buffer.data());
  // The exchange clears the request, so the field takes the keyboard once and not in each frame.
  // The repaint asks for another frame to follow.
  if (std::exchange(form.focus_request, false)) {
    ImGui::SetKeyboardFocusHere();
    v.ui.repaint().request_repaint();
  }
  ImGui::SetNextItemWidth(160);
  // With this flag InputText returns true on Enter only, so the typed name is read from the buffer
  // in each frame instead of on a true result.
  const bool entered =
      ImGui::InputText("##set_name", buffer.data(), buffer.size(), ImGuiInputTextFlags_EnterReturnsTrue);
  v.report("shortcuts.setForm.name", v.text("Name:"));
  const bool active = ImGui::IsItemActive();
  if (active) state.typing_text = true;
  form.name = buffer.data();
  // Escape makes the text field give up its focus, so the form is cancelled when both happen in
  // one frame. A click elsewhere also deactivates the field but leaves the form open.
  bool cancel = !active && ImGui::IsItemDeactivated() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape));
  bool ok = entered;
  if (form.mode != SetForm::Rename) {
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(v.text("Based on:").c_str());
    ImGui::SameLine();
    const std::string current = v.text("Current shortcuts");
    const std::string shown = form.mode == SetForm::NewFromSet ? form.base : current;
    // The entries change the local form by reference, so the new base is already in place when the
    // form is stored or submitted in this frame.
    drop_down(v, "based_on", shown, fitted_drop_down_width(shown), "shortcuts.setForm.basedOn", v.text("Based on:"),
              [&](ui::Ui&) {
                if (drop_down_entry(current, form.mode == SetForm::NewFromCurrent)) {
                  form.mode = SetForm::NewFromCurrent;
                  form.base.clear();
                }
                for (const std::string& name : names) {
                  if (drop_down_entry(name, form.mode == SetForm::NewFromSet && form.base == name)) {
                    form.mode = SetForm::NewFromSet;
                    form.base = name;
                  }
                }
              });
  }
  const bool valid = validate_set_name(form.name).has_value();
  ImGui::SameLine();
  // The button stands left of the ||, so it is drawn even when Enter has already set ok. Cancel
  // below follows the same pattern.
  ok = shortcuts_button(v, valid, v.text(form.mode == SetForm::Rename ? "Rename" : "Create"), "shortcuts.setForm.ok") || ok;
  ImGui::SameLine();
  cancel = shortcuts_button(v, true, v.text("Cancel"), "shortcuts.setForm.cancel") || cancel;
  if (cancel) {
    state.set_form.reset();
    return;
  }
  // Stored before the action runs, so that the name and base are still there if the form stays
  // open after a failure.
  state.set_form = form;
  if (!ok) return;
  // Checked again because Enter sets ok even while the button is disabled. The name that
  // validation returns is the one passed on.
  const SetResult<std::string> name = validate_set_name(form.name);
  if (!name) return;
  // Cleared first, so that a warning found after the call can only come from this attempt. With a
  // warning the form stays open for another try.
  state.message.reset();
  if (form.mode == SetForm::Rename) {
    rename_active_set(state, context, *name);
  } else {
    create_set_from_form(state, context, *name,
                         form.mode == SetForm::NewFromSet ? std::optional<std::string>(form.base) : std::nullopt);
  }
  if (!(state.message && state.message->is_warning)) state.set_form.reset();
}

}  // namespace

void draw_sets_menu(View& v) {
  ShortcutSets* const sets = v.host.sets;
  // The whole bar needs both a host with sets and permission to edit keys.
  if (sets == nullptr || !v.host.settings().allow_key_capture) return;
  ShortcutsDialogState& state = v.state;
  const ShortcutsContext context = make_shortcuts_context(state, v.host);
  const std::vector<std::string> names = set_names(sets->store, sets->builtins);
  const std::string active = active_set_name(sets->store, sets->builtins);
  const bool custom = std::ranges::none_of(sets->builtins, [&](const BuiltinSet& b) { return b.name == active; });
  // Modified means that the overrides stored for the active set differ from the keymap's saved
  // ones.
  const bool modified = !same_set_table(active_set_overrides(sets->store, sets->builtins), v.host.keymap.saved);
  ImGui::BeginDisabled(state.review.has_value() || state.prompt.has_value());
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(v.text("Set:").c_str());
  ImGui::SameLine();
  // The pick is only noted here and applied after the bar is drawn, so that everything in this
  // frame shows the same active set.
  std::optional<std::string> chosen;
  drop_down(v, "set", active, fitted_drop_down_width(active), "shortcuts.set", v.text("Set:"), [&](ui::Ui&) {
    for (const std::string& name : names)
      if (drop_down_entry(name, name == active)) chosen = name;
  });
  if (modified) {
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(v.weak_colour), "%s", v.text("(modified)").c_str());
  }
  ImGui::SameLine();
  const std::optional<SetChoice> choice = show_set_action_bar(v, set_menu_items(v, custom, modified));
  // Picking the active set again does nothing. A switch goes before a click in the action bar.
  if (chosen && *chosen != active) {
    // The form and prompt belong to the set being left. They are dropped before the request, so
    // that whatever the request puts into the state is kept.
    state.set_form.reset();
    state.prompt.reset();
    request_set_action(state, context, SetAction{SetAction::Switch, *chosen, {}});
  } else if (choice) {
    run_set_choice(v, context, *choice, active);
  }
  // Comes after the choice, so a form opened by New Set… or Rename… already shows in this frame.
  if (state.set_form) draw_set_form(v, context, names);
  ImGui::EndDisabled();
}

}  // namespace brisa::keymap::view
