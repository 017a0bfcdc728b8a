// The Delete Macro / Modify Properties, Scripts, Tool Configuration and Templates windows: their
// bodies, and the frame's effects after each body has reported its buttons.
#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include <brisa-ui/ui.hpp>
#include <fmt/format.h>

#include "app/app.hpp"
#include "app/editor_focus.hpp"
#include "automation_ui/templates/template_scope.hpp"
#include "automation_ui/automation_state.hpp"
#include "automation_ui/windows/automation_widgets.hpp"
#include "automation_ui/windows/management_and_insert_windows.hpp"
#include "automation_ui/commands/macro_ops.hpp"
#include "automation_ui/store.hpp"
#include "automation_ui/windows/window_effects.hpp"
#include "automation_ui/windows/window_lists.hpp"
#include "automation_ui/windows/window_widgets.hpp"
#include "lang/language.hpp"
#include "view/fonts_ui.hpp"

namespace penwright::automation_ui {

namespace {

using automation::ToolSpec;

// ---- Delete Macro / Modify Properties

struct PropertiesAsks {
  // The row clicked this frame, empty when there was no click. Loading is left to
  // show_macro_properties_window, so the form drawn beside the list still belongs to the macro
  // selected before.
  std::optional<std::size_t> picked;
  bool apply = false;
  bool remove = false;
};

// Typing goes straight into the dialog's fields, while the click and the two buttons are handed
// back as requests. macro_names holds views of the loaded macros' names, so nothing in here may
// change those macros.
PropertiesAsks show_macro_properties_body(brisa::ui::Ui& ui, MacroPropertiesDialog& dialog,
                                          const std::vector<std::string_view>& macro_names) {
  PropertiesAsks asks;
  // ImGui allows EndTable just for a table that began, so a failed begin leaves at once with no
  // requests.
  if (!begin_two_columns("props-columns", 180)) return asks;
  list_area("props-list", macro_names.size(), 240, 0, [&](std::size_t i) {
    if (list_row(ui, macro_names[i], i == dialog.selected).clicked) asks.picked = i;
  });
  ImGui::TableNextColumn();
  if (macro_names.empty()) {
    plain_label(ui, "No macros are loaded.");
  } else {
    if (begin_form_grid("props-grid")) {
      form_label(ui, "Name");
      // Limited to the frame in which the window appears. Repeated in later frames, it would pull
      // the keyboard back from wherever the user had moved it.
      focus_next_field(ui, ImGui::IsWindowAppearing());
      text_field(ui, "##props-name", 180, dialog.name);
      form_label(ui, "Shortcut");
      text_field(ui, "##props-shortcut", 180, dialog.binding);
      form_label(ui, "Search fails");
      find_failure_combo(ui, "props-fail", dialog.continue_on_failure);
      end_form_grid();
    }
    if (dialog.error) plain_label(ui, *dialog.error, view::fonts::small(), error_colour());
    space(8);
    // The name is tested after its field has been drawn, so this frame's typing already counts.
    asks.apply = action_button(ui, "Apply", !blank(dialog.name));
    ImGui::SameLine();
    asks.remove = plain_button(ui, "Delete Macro");
  }
  ImGui::EndTable();
  return asks;
}

// ---- Scripts

struct ScriptsAsks {
  bool changed = false;  // a button changed the list: saved at once
  bool typed = false;    // a field changed: saved when it is left or a second after the last key
  bool left = false;     // a field lost the keyboard
  // Holds one request a frame: a later assignment replaces an earlier one. show_scripts_window
  // carries it out once the window has ended.
  std::optional<ScriptsAction> action;
};

// In seconds, the unit of ImGui::GetTime. The repaint that show_scripts_window asks for is written
// separately as 1000 milliseconds, so the two have to change together.
constexpr double script_typing_save_delay = 1.0;

// The entry is the stored script itself, not a copy: a keystroke changes it in memory at once, and
// asks tells the caller when the file has to follow.
void script_fields(brisa::ui::Ui& ui, automation::ScriptEntry& entry, ScriptsAsks& asks) {
  // Has to be called right after its field, because left_last_item asks about the item drawn last;
  // a widget in between would be tested instead. The |= keeps what earlier fields reported.
  const auto edited = [&](bool changed) {
    asks.typed |= changed;
    asks.left |= left_last_item();
  };
  if (!begin_form_grid("script-grid")) return;
  form_label(ui, "Label");
  edited(text_field(ui, "##script-label", 220, entry.label));
  form_label(ui, "File");
  // The field edits a string, so the path goes through a temporary and is assigned back when the
  // text changed. An untouched path stays exactly as stored.
  std::string path = entry.path.string();
  const bool path_changed = text_field(ui, "##script-file", 220, path);
  if (path_changed) entry.path = path;
  edited(path_changed);
  form_label(ui, "Shortcut");
  // Refilled from the stored value each frame: the active field then hands its text back every
  // frame, so only a change of the stored value counts as typing.
  std::string shortcut = entry.shortcut.value_or("");
  // If the field hands back the text it was given, the stored value comes out equal to this one
  // and nothing is reported. Using text_field's own result instead would push the save deadline on
  // in each frame the field is active, and the pause it waits for would not come.
  const std::optional<std::string> before = entry.shortcut;
  if (text_field(ui, "##script-shortcut", 220, shortcut, "optional")) entry.shortcut = shortcut_from_field(shortcut);
  edited(entry.shortcut != before);
  end_form_grid();
}

// Works on the stored list directly. The list and its buttons come first and the fields second, so
// the right column shows the selection as this frame's click or edit left it.
ScriptsAsks show_scripts_body(brisa::ui::Ui& ui, std::vector<automation::ScriptEntry>& scripts, ScriptsDialog& dialog) {
  ScriptsAsks asks;
  if (!begin_two_columns("scripts-columns", 220)) return asks;
  if (scripts.empty()) {
    // The hint is drawn as the single row of a list of length one, so the list area keeps its size
    // while there are no scripts.
    list_area("scripts-list", 1, 240, 0,
              [&](std::size_t) { plain_label(ui, "No scripts yet. Add a JavaScript file.", nullptr, secondary_colour()); });
  } else {
    list_area("scripts-list", scripts.size(), 240, 0, [&](std::size_t i) {
      const RowClick click = list_row(ui, script_row_text(scripts[i]), dialog.selected == i);
      if (click.clicked) dialog.selected = i;
      if (click.double_clicked) asks.action = ScriptsAction::Run;
    });
  }
  if (plain_button(ui, "Add\u2026")) asks.action = ScriptsAction::Add;
  const auto edit_button = [&](ListEdit edit, std::string_view label, std::string_view hover) {
    ImGui::SameLine();
    // Worked out again for each button, because an edit is applied as soon as its button is
    // pressed. When Remove takes the last script, the arrows drawn after it are already judged
    // against an empty list.
    const bool enabled = list_edit_enabled(edit, scripts.size(), dialog.selected);
    if (hover.empty() ? plain_button(ui, label, enabled) : small_button(ui, label, hover, enabled))
      asks.changed |= apply_script_edit(scripts, dialog.selected, edit);
  };
  edit_button(ListEdit::Remove, "Remove", "");
  edit_button(ListEdit::MoveUp, "\u25B2", "Move up");
  edit_button(ListEdit::MoveDown, "\u25BC", "Move down");
  ImGui::TableNextColumn();
  // An edit earlier in this frame may have shortened the list, so the selection is checked against
  // the current size. The indexing below depends on it.
  if (!dialog.selected || *dialog.selected >= scripts.size()) {
    plain_label(ui, "Select a script.");
  } else {
    script_fields(ui, scripts[*dialog.selected], asks);
    space(8);
    if (action_button(ui, "Run")) asks.action = ScriptsAction::Run;
  }
  ImGui::EndTable();
  return asks;
}

// ---- Tool Configuration

struct ToolAsks {
  // Which of the two Browse buttons was pressed, if either. The picker is requested after the
  // window has ended.
  std::optional<FilePickKind> browse;
  bool save = false;
};

// Paired by position with input_values: an entry added or moved in one has to be added or moved in
// the other.
constexpr std::array<std::string_view, 3> input_names{"Nothing", "Selected text", "Whole document"};
constexpr std::array<automation::ToolInput, 3> input_values{automation::ToolInput::none, automation::ToolInput::selection,
                                                            automation::ToolInput::document};
// Discard comes last in the list although its stored value comes first.
constexpr std::array<std::string_view, 5> output_names{"Output panel", "New document", "Replace selection",
                                                       "Insert at caret", "Discard"};
// In the order of output_names, which frees the list from the order of the enum: row 4, "Discard",
// stores ToolOutput::discard.
constexpr std::array<automation::ToolOutput, 5> output_values{
    automation::ToolOutput::output_window, automation::ToolOutput::new_document, automation::ToolOutput::replace_selection,
    automation::ToolOutput::insert_at_caret, automation::ToolOutput::discard};

// Both arrays share N, so lists of unequal length do not compile. The value is written when a
// choice is made and is otherwise left alone.
template <typename T, std::size_t N>
void enum_combo(brisa::ui::Ui& ui, const char* id, const std::array<std::string_view, N>& names,
                const std::array<T, N>& values, T& value) {
  // The value's position in the list: insert_at_caret gives 3. A value the list lacks gives N, and
  // the combo then shows the first name without storing it.
  const auto at = static_cast<std::size_t>(std::ranges::find(values, value) - values.begin());
  std::size_t chosen = 0;
  if (choice_combo(ui, id, 200, at < N ? names[at] : names[0], names, chosen)) value = values[chosen];
}

// The tool belongs to the dialog's working list, so typing here leaves the stored tools as they
// are until Save. The index is its position in that list and serves the keymap hint.
void tool_editor(brisa::ui::Ui& ui, ToolSpec& tool, std::size_t index, ToolAsks& asks, bool focus_name) {
  if (begin_form_grid("tool-grid")) {
    form_label(ui, "Name");
    focus_next_field(ui, focus_name);
    text_field(ui, "##tool-name", 300, tool.name);
    form_label(ui, "Mode");
    // Both radios compare with the one tool.mode and a press writes it. The label below reads it
    // afterwards, so it turns from Program to Command in the same frame.
    if (radio(ui, "Program and arguments", tool.mode == automation::ToolMode::executable))
      tool.mode = automation::ToolMode::executable;
    ImGui::SameLine();
    if (radio(ui, "Shell command line", tool.mode == automation::ToolMode::shell)) tool.mode = automation::ToolMode::shell;
    form_label(ui, tool.mode == automation::ToolMode::shell ? "Command" : "Program");
    ImGui::PushFont(view::fonts::monospace_body());
    text_field(ui, "##tool-command", 230, tool.command);
    ImGui::PopFont();
    ImGui::SameLine();
    // ImGui derives a widget's id from its label, and two buttons in this form read "Browse…". The
    // pushed names keep their ids apart; without them the buttons would clash.
    ImGui::PushID("program");
    if (plain_button(ui, "Browse\u2026")) asks.browse = FilePickKind::ToolProgram;
    ImGui::PopID();
    form_label(ui, "Arguments");
    ImGui::PushFont(view::fonts::monospace_body());
    text_field(ui, "##tool-args", 300, tool.args);
    ImGui::PopFont();
    form_label(ui, "Working folder");
    text_field(ui, "##tool-folder", 230, tool.working_dir, "the file's folder");
    ImGui::SameLine();
    ImGui::PushID("folder");
    if (plain_button(ui, "Browse\u2026")) asks.browse = FilePickKind::ToolWorkingFolder;
    ImGui::PopID();
    form_label(ui, "Input");
    enum_combo(ui, "tool-input", input_names, input_values, tool.input);
    form_label(ui, "Output");
    enum_combo(ui, "tool-output", output_names, output_values, tool.output);
    form_label(ui, "Options");
    check_box(ui, "Save the active file first", tool.save_before);
    check_box(ui, "Ask before running", tool.prompt_before);
    check_box(ui, "Run in a terminal (interactive)", tool.terminal);
    end_form_grid();
  }
  space(4);
  wrapped_hint(ui, "%f file path \u00B7 %p its folder \u00B7 %n name \u00B7 %e extension (with dot)\n"
                   "%r project file \u00B7 %rp its folder \u00B7 %rn project name \u00B7 %modify% edit before running "
                   "\u00B7 %% percent");
  // Looked up by list position and not by tool, so moving a tool up or down can change its hint.
  if (const auto hint = keymap_slot_hint(index)) wrapped_hint(ui, *hint);
}

// List edits are applied to dialog.tools in here; Browse and Save are just reported. Save is drawn
// below the columns, even in a frame where the table does not begin.
ToolAsks show_tool_configuration_body(brisa::ui::Ui& ui, ToolConfigurationDialog& dialog) {
  ToolAsks asks;
  if (begin_two_columns("tools-columns", 210)) {
    if (dialog.tools.empty()) {
      list_area("tools-list", 1, 330, 0, [&](std::size_t) { plain_label(ui, "No tools yet.", nullptr, secondary_colour()); });
    } else {
      list_area("tools-list", dialog.tools.size(), 330, 0, [&](std::size_t i) {
        if (list_row(ui, tool_row_text(i, dialog.tools[i].name), dialog.selected == i).clicked) dialog.selected = i;
      });
    }
    // Collected first and applied once after the last button, so the whole row is enabled by the
    // same list and selection. The Scripts window applies each edit at its button instead.
    std::optional<ListEdit> edit;
    // Five buttons are wider than the column: those that do not fit go on the next line.
    const auto edit_button = [&](ListEdit e, std::string_view label, std::string_view hover, bool first = false) {
      if (!first) same_line_if_fits(label);
      const bool enabled = list_edit_enabled(e, dialog.tools.size(), dialog.selected);
      if (hover.empty() ? plain_button(ui, label, enabled) : small_button(ui, label, hover, enabled)) edit = e;
    };
    edit_button(ListEdit::Insert, "Insert", "", true);
    edit_button(ListEdit::Duplicate, "Duplicate", "");
    edit_button(ListEdit::Remove, "Remove", "");
    edit_button(ListEdit::MoveUp, "\u25B2", "Move up");
    edit_button(ListEdit::MoveDown, "\u25BC", "Move down");
    // Applied before the second column, so the bounds check there sees the new length and the
    // editor is drawn for the selection the edit leaves.
    if (edit) apply_tool_edit(dialog, *edit);
    // A new tool is named first.
    const bool focus_name = edit == ListEdit::Insert || edit == ListEdit::Duplicate;
    ImGui::TableNextColumn();
    if (!dialog.selected || *dialog.selected >= dialog.tools.size())
      plain_label(ui, "Select or insert a tool.");
    else
      tool_editor(ui, dialog.tools[*dialog.selected], *dialog.selected, asks, focus_name);
    ImGui::EndTable();
  }
  ImGui::Separator();
  asks.save = action_button(ui, "Save");
  return asks;
}

// ---- Templates

std::vector<std::string> scope_choice_names() {
  // The row order is a contract with scope_choice: two fixed rows, then the languages in the order
  // of their table.
  std::vector<std::string> names{"All documents", "Project only"};
  for (const lang::LanguageDef& l : lang::LANGUAGES) names.push_back(fmt::format("{} documents", l.name));
  return names;
}

// Turns a row of scope_choice_names back into a scope. Row 0 is the default scope, row 1 the
// project, and later rows the language at i - 2, so row 3 means LANGUAGES[1]. The argument has to
// be a row of that list.
automation::TemplateScope scope_choice(std::size_t i) {
  if (i == 0) return {};
  if (i == 1) return {automation::TemplateScopeKind::project, {}};
  return {automation::TemplateScopeKind::language, std::string(lang::LANGUAGES[i - 2].id)};
}

// Changes the caller's copy and nothing else; show_templates_body passes it on to
// store_template_edit.
void template_editor(brisa::ui::Ui& ui, automation::Template& copy, bool focus_name) {
  if (begin_form_grid("tpl-grid")) {
    form_label(ui, "Name");
    focus_next_field(ui, focus_name);
    text_field(ui, "##tpl-name", 300, copy.name);
    form_label(ui, "Applies to");
    static const std::vector<std::string> names = scope_choice_names();  // the language table never changes
    std::vector<std::string_view> views(names.begin(), names.end());
    std::size_t chosen = 0;
    if (choice_combo(ui, "tpl-scope", 220, template_scope_label(copy.scope), views, chosen)) copy.scope = scope_choice(chosen);
    end_form_grid();
  }
  ImGui::PushFont(view::fonts::monospace_body());
  // Twelve lines of text plus the padding above and below. The height is measured while the
  // monospace font is pushed, so it is that font's line height.
  text_area(ui, "##tpl-body", ImVec2(-1, ImGui::GetTextLineHeight() * 12 + ImGui::GetStyle().FramePadding.y * 2), copy.body);
  ImGui::PopFont();
  wrapped_hint(ui, "[DATE_DMY] [DATE_MDY] [DATE_TEXT] [TIME] \u00B7 [DATE_USER]dd MMM yyyy[DATE_USER_END] \u00B7 "
                   "[TIME_USER]h:mm tt[TIME_USER_END]\n"
                   "[FULL_FILE_NAME] [FILE_PATH] [FILE_NAME] [FILE_EXTENSION] [FILE_EXTENSION_NP] \u00B7 [$REPLACE$] "
                   "[$replace$] the selection \u00B7 ^ caret, ^^ a caret sign");
}

// Each frame takes a copy of the selected slot, lets the editor change it and gives it to
// store_template_edit. The result says whether Save was pressed; the saving itself is left to
// show_templates_window.
bool show_templates_body(brisa::ui::Ui& ui, TemplatesDialog& dialog) {
  if (begin_two_columns("tpl-columns", 220)) {
    focus_next_field(ui, ImGui::IsWindowAppearing());
    text_field(ui, "##tpl-filter", 210, dialog.filter, "Filter");
    // Maps the rows that pass the filter to slot numbers. If it holds 0 and 4, a click on row 1
    // selects slot 4, so a row index has to go through it before it touches dialog.slots.
    const std::vector<std::size_t> listed = listed_template_slots(dialog.slots, dialog.filter);
    // The list gives up height so that Add Slot and Save stay in view in a short window.
    const float below = ImGui::GetFrameHeightWithSpacing() * 2 + ImGui::GetStyle().ItemSpacing.y * 2 + 1;
    // At most 360 high and at least three frame heights. With a frame height of 20 and 60 kept
    // below, 200 of free height gives 140, while 100 would give 40 and is raised to 60.
    const float most = std::clamp(ImGui::GetContentRegionAvail().y - below, ImGui::GetFrameHeight() * 3, 360.0f);
    list_area("tpl-slots", listed.size(), most, 0, [&](std::size_t i) {
      const std::size_t slot = listed[i];
      // An empty slot's row is faint but can still be selected, which is how a template gets
      // created in it.
      const ImU32 colour = dialog.slots[slot] ? 0 : faint_colour();
      if (list_row(ui, template_slot_row_text(dialog.slots, slot), slot == dialog.selected, colour).clicked)
        dialog.selected = slot;
    });
    // The rows were listed before this button, so a new slot's row appears in the next frame.
    if (plain_button(ui, "Add Slot")) add_template_slot(dialog);
    ImGui::TableNextColumn();
    std::optional<automation::Template> copy = template_working_copy(dialog);
    bool created = false;
    if (!copy) {
      plain_label(ui, fmt::format("Slot {} is empty.", dialog.selected));
      if (plain_button(ui, "Create Template")) {
        // Filling the copy here lets the editor appear in the same frame as the click, and the
        // created flag gives its name field the keyboard.
        copy = created_template(dialog.selected);
        created = true;
      }
    }
    bool clear = false;
    if (copy) {
      template_editor(ui, *copy, created);
      clear = plain_button(ui, "Clear Slot");
    }
    // Comes after the editor and Clear Slot so that it sees both results. It is also called with
    // an empty copy, when the slot has no template and none was created.
    store_template_edit(dialog, copy, clear);
    ImGui::EndTable();
  }
  ImGui::Separator();
  return action_button(ui, "Save");
}

// Takes the record out of the App for the frame; the window puts it back while it stays open.
template <typename Dialog>
std::optional<Dialog> take(std::optional<Dialog>& slot) {
  // A plain move would leave the optional filled with a moved-from record. The exchange leaves it
  // empty, so the slot reads as absent until the window puts the record back.
  return std::exchange(slot, std::nullopt);
}

}  // namespace

void show_macro_properties_window(app::App& app, brisa::ui::Ui& ui) {
  AutomationState& a = *app.automation;
  auto dialog = take(a.properties_window);
  if (!dialog) return;
  bool open = true;
  PropertiesAsks asks;
  // Wide enough for the 240-point "Search fails" choice beside the list.
  place_movable(ImVec2(540, 320));
  if (begin_window(ui, "Delete Macro / Modify Properties", &open, resizable_window_flags)) {
    // Views and not copies of the names. They end with this block, before the calls below can
    // rename or delete a macro.
    std::vector<std::string_view> names;
    names.reserve(a.macros.size());
    for (const automation::Macro& m : a.macros) names.push_back(m.name);
    asks = show_macro_properties_body(ui, *dialog, names);
  }
  // ImGui wants an End for each Begin, even when the window is collapsed and its body was skipped.
  ImGui::End();
  // The requests take the dialog by reference, so they have to come before it is moved back into
  // its slot.
  if (asks.picked) load_macro_properties(a.macros, *dialog, *asks.picked);
  if (asks.apply) apply_macro_properties(app, *dialog);
  if (asks.remove) delete_selected_macro(app, *dialog);
  // Closing drops the record along with any typing that was not applied, and the keyboard returns
  // to the editor.
  if (open) a.properties_window = std::move(dialog);
  else app::focus_active_editor(app, ui);
}

// There is no Save button and no working copy: the body edits the stored scripts, and the code
// after End decides when they are written.
void show_scripts_window(app::App& app, brisa::ui::Ui& ui) {
  AutomationState& a = *app.automation;
  auto dialog = take(a.scripts_window);
  if (!dialog) return;
  bool open = true;
  ScriptsAsks asks;
  place_movable(ImVec2(560, 340));
  if (begin_window(ui, "Scripts", &open, resizable_window_flags)) {
    asks = show_scripts_body(ui, a.stored.scripts.scripts, *dialog);
    // A field being edited would hand back the text it had when it took the keyboard: Escape leaves it first.
    if (ImGui::IsAnyItemActive()) ui.window_keeps_escape();
  }
  ImGui::End();
  // Each save is a synced file write on this thread: typing saves once it pauses, not per key.
  const double now = ImGui::GetTime();
  if (asks.typed) {
    // Each change moves the deadline: typing at 10.0 and again at 10.6 seconds makes the save due
    // at 11.6. The repaint request brings a frame about then, even if no input arrives.
    a.scripts_save_due = now + script_typing_save_delay;
    ui.repaint().request_repaint_after(std::chrono::milliseconds(1000));
  }
  // A deadline has to be pending, so leaving an untouched field or closing an unedited window
  // writes nothing. With one pending, either of them saves at once instead of waiting.
  const bool due = a.scripts_save_due && (asks.left || !open || now >= *a.scripts_save_due);
  // One save serves a button change and pending typing alike. Clearing the deadline keeps the same
  // typing from being saved again in the next frame.
  if (asks.changed || due) {
    (void)save_automation_store(app);
    a.scripts_save_due.reset();
  }
  if (asks.action == ScriptsAction::Add) request_add_script(app, ui);
  if (asks.action == ScriptsAction::Run) run_selected_script(app, ui, *dialog);
  if (open) a.scripts_window = std::move(dialog);
  else app::focus_active_editor(app, ui);
}

void show_tool_configuration_window(app::App& app, brisa::ui::Ui& ui) {
  AutomationState& a = *app.automation;
  auto dialog = take(a.tool_config_window);
  if (!dialog) return;
  bool open = true;
  ToolAsks asks;
  place_movable(ImVec2(700, 470));
  const char* title = dialog->project ? "Project Tool Configuration" : "Tool Configuration";
  if (begin_window(ui, title, &open, resizable_window_flags)) {
    asks = show_tool_configuration_body(ui, *dialog);
    // Escape leaves only a window with nothing to lose; the close button drops edits on purpose.
    const auto& saved = dialog->project ? a.project_tools.tools : a.stored.tools.tools;
    // Compared by value in each drawn frame, with the project's list or the general one as the
    // dialog requires. Typing a change and taking it back therefore lets Escape close the window
    // again.
    if (dialog->tools != saved) ui.window_keeps_escape();
  }
  ImGui::End();
  if (asks.browse) request_tool_browse(app, *asks.browse);
  // A successful save returns without putting the record back, which closes the window. A failed
  // one falls through, so the window stays with its edits unless its close button was used too.
  if (asks.save && save_tool_configuration(app, *dialog)) {
    app::focus_active_editor(app, ui);
    return;
  }
  if (open) a.tool_config_window = std::move(dialog);
  else app::focus_active_editor(app, ui);
}

void show_templates_window(app::App& app, brisa::ui::Ui& ui) {
  AutomationState& a = *app.automation;
  auto dialog = take(a.templates_window);
  if (!dialog) return;
  bool open = true;
  bool save = false;
  place_movable(ImVec2(720, 480));
  if (begin_window(ui, "Templates", &open, resizable_window_flags)) {
    save = show_templates_body(ui, *dialog);
    if (dialog->slots != a.templates) ui.window_keeps_escape();
  }
  ImGui::End();
  // The early return leaves the slot empty, so pressing Save also closes the window and ends its
  // working slots.
  if (save) {
    save_templates(app, *dialog);
    app::focus_active_editor(app, ui);
    return;
  }
  if (open) a.templates_window = std::move(dialog);
  else app::focus_active_editor(app, ui);
}

}  // namespace penwright::automation_ui
