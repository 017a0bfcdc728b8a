// Record Macro, Macro Recorded, Play Macro and Edit Macro.
#include "automation_ui/windows/macro_dialogs.hpp"

#include <algorithm>
#include <cfloat>

#include <brisa-ui/ui.hpp>
#include <fmt/format.h>
#include <imgui.h>

#include "app/app.hpp"
#include "app/app_ops.hpp"
#include "app/editor_focus.hpp"
#include "automation_ui/automation_state.hpp"
#include "automation_ui/windows/automation_widgets.hpp"
#include "automation_ui/windows/macro_form.hpp"
#include "automation_ui/commands/macro_ops.hpp"
#include "automation_ui/runs/macro_runs.hpp"
#include "penwright-automation/macro_text.hpp"
#include "view/fonts_ui.hpp"
#include "view/theme.hpp"
#include "view/theme_ui.hpp"

namespace penwright::automation_ui {
namespace {

using automation::Macro;

// Success is silent, as the run itself is what the user sees; only a refusal to start reaches the
// status line.
void report_start(app::App& app, const std::expected<void, std::string>& started) {
  if (!started) app::set_status(app, started.error(), app::StatusKind::Problem);
}

// The Macro Recorded text, made when the window's steps are first seen: they never change while it is open.
struct RecordedText {
  // Kept beside the text as the cache key: the text is valid for exactly these steps.
  automation::MacroSteps steps;
  std::string text;
};

// The entry lives in the Ui's memory under a fixed ID, not in the dialog, so it can still hold an
// earlier recording. Comparing the steps catches that and formats anew; otherwise the saved text
// is returned without formatting on each frame.
const std::string& recorded_text(brisa::ui::Ui& ui, const automation::MacroSteps& steps) {
  RecordedText& cached = ui.memory().get_or_insert<RecordedText>(brisa::ui::stable_id("macro-recorded-text"));
  if (cached.steps != steps || (cached.text.empty() && !steps.empty())) {
    cached.steps = steps;
    cached.text = automation::format_macro(steps, 0);
  }
  return cached.text;
}

}  // namespace

// Start hands the settings to begin_recording and leaves the slot empty, which closes the window.
// Closing it drops what was typed.
void show_record_macro_window(app::App& app, brisa::ui::Ui& ui) {
  auto& slot = app.automation->record_dialog;
  if (!slot) return;
  RecordMacroDialog d = std::move(*slot);
  slot.reset();
  bool open = true;
  bool start = false;
  place_movable();
  if (begin_window(ui, "Record Macro", &open, fixed_window_flags)) {
    if (ImGui::IsWindowAppearing()) app::take_keyboard_here(ui);
    // Taken before the form is drawn, so the hint and the button follow an edit made this frame
    // one frame later. Trimming here makes a name of blanks count as no name.
    const std::string name = trimmed_text(d.name);
    macro_form(ui, {"record-grid", "record-fail", "e.g. Ctrl+Alt+1 (optional)"}, d.name, d.shortcut,
               d.continue_on_failure);
    if (automation::find_macro(app.automation->macros, name) != nullptr)
      hint_label(ui, "A macro with this name exists; the recording replaces it.");
    ImGui::Dummy(ImVec2(0, 8));
    start = action_button(ui, "Start Recording", !name.empty());
    const app::WindowKey key = app::window_key();
    // The name test is repeated for the key because Enter does not pass through the button, whose
    // disabled state would otherwise be bypassed.
    start |= key == app::WindowKey::enter && !name.empty();
  }
  ImGui::End();
  if (start) {
    // Start is tested before the close state. A shortcut of nothing but blanks is passed on as
    // none, not as an empty string.
    begin_recording(app, trimmed_text(d.name), optional_text(d.shortcut), failure_choice(d.continue_on_failure));
  } else if (open) {
    slot = std::move(d);
  }
}

// The record goes back into its slot on every frame that ends without Save or Discard, so the
// recording waits for one of the two.
void show_macro_recorded_window(app::App& app, brisa::ui::Ui& ui) {
  auto& slot = app.automation->recorded_dialog;
  if (!slot) return;
  MacroRecordedDialog d = std::move(*slot);
  slot.reset();
  bool save = false;
  bool discard = false;
  place_centred();
  if (begin_window(ui, "Macro Recorded", nullptr, centred_window_flags)) {
    plain_label(ui, fmt::format("{} steps recorded.", d.steps.size()));
    if (ImGui::IsWindowAppearing()) app::take_keyboard_here(ui);
    macro_form(ui, {"post-grid", "post-fail", "optional"}, d.name, d.shortcut, d.continue_on_failure);
    const std::string& text = recorded_text(ui, d.steps);
    ImFont* mono = view::fonts::monospace();
    // CalcTextSize measures with the current font, so the monospace font must be pushed around it
    // to match the font the text is drawn in.
    ImGui::PushFont(mono);
    const std::string_view shown = text.empty() ? std::string_view("(empty)") : std::string_view(text);
    const ImVec2 extent = ImGui::CalcTextSize(shown.data(), shown.data() + shown.size());
    // Text height plus padding above and below and 2 more, capped at 160. With a padding of 8,
    // text 52 high gives 52 + 16 + 2 = 70, while text 200 high would give 218 and is cut to 160,
    // where the child scrolls.
    const float height = std::min(160.0f, extent.y + 2 * ImGui::GetStyle().WindowPadding.y + 2);
    ImGui::PopFont();
    if (ImGui::BeginChild("recorded-text", ImVec2(0, height), true, ImGuiWindowFlags_HorizontalScrollbar))
      plain_label(ui, shown, mono);
    ImGui::EndChild();
    ImGui::Dummy(ImVec2(0, 8));
    const bool named = !trimmed_text(d.name).empty();
    save = action_button(ui, "Save Macro", named);
    // Escape does not discard: the window has no close button, and a recording is lost only on purpose.
    save |= named && app::window_key() == app::WindowKey::enter;
    ImGui::SameLine();
    discard = plain_button(ui, "Discard");
  }
  ImGui::End();
  if (save) {
    // The steps can be moved out because the dialog is not put back after a save.
    store_macro(app, Macro{trimmed_text(d.name), std::move(d.steps), optional_text(d.shortcut),
                           failure_choice(d.continue_on_failure)});
  } else if (!discard) {
    slot = std::move(d);
  }
}

// Playing closes the window even if the run is refused, in which case the status line tells why.
// Otherwise the record goes back with the chosen macro and repeat settings.
void show_play_macro_window(app::App& app, brisa::ui::Ui& ui) {
  auto& slot = app.automation->play_dialog;
  if (!slot) return;
  PlayMacroDialog d = std::move(*slot);
  slot.reset();
  const std::vector<Macro>& macros = app.automation->macros;
  bool open = true;
  bool play = false;
  place_movable();
  if (begin_window(ui, "Play Macro", &open, fixed_window_flags)) {
    if (begin_form_grid("play-grid")) {
      form_label(ui, "Macro");
      if (auto chosen = macro_name_combo(ui, "##play-macro", 240, d.macro_name, d.macro_name, macros, false))
        d.macro_name = std::move(*chosen);
      form_label(ui, "Repeat");
      // ImGui hides everything from ## on, so this radio button has no visible text; the count
      // field beside it serves as its label, and the description below supplies the name.
      if (ImGui::RadioButton("##repeat-count", !d.to_end_of_file)) d.to_end_of_file = false;
      // Described after the click has been applied, so the reported state is the new one.
      describe_last_item(ui, "radio", "Repeat count", d.to_end_of_file ? "" : "selected");
      ImGui::SameLine();
      ImGui::BeginDisabled(d.to_end_of_file);
      if (ImGui::IsWindowAppearing() && !d.to_end_of_file) app::take_keyboard_here(ui);
      count_field(ui, "##play-count", d.count);
      ImGui::EndDisabled();
      ImGui::SameLine();
      ImGui::TextUnformatted("times");
      ImGui::SameLine();
      if (ImGui::RadioButton("To the end of the file", d.to_end_of_file)) d.to_end_of_file = true;
      describe_last_item(ui, "radio", "To the end of the file", d.to_end_of_file ? "selected" : "");
      end_form_grid();
    }
    hint_label(ui, "Escape or Stop ends playback.");
    ImGui::Dummy(ImVec2(0, 8));
    // Looked up each frame, since the name kept in the dialog may be empty or no longer belong to
    // a loaded macro.
    const bool playable = automation::find_macro(macros, d.macro_name) != nullptr;
    play = action_button(ui, "Play", playable);
    const app::WindowKey key = app::window_key();
    play |= key == app::WindowKey::enter && playable;
  }
  ImGui::End();
  if (play) {
    // The count is raised to at least 1 here because count_field clamps only what is edited: a
    // record that arrives with 0 and is never touched would still hold 0.
    report_start(app, start_macro_run(app, ui, MacroByName{d.macro_name}, d.to_end_of_file, std::max(d.count, 1u), 0,
                                      MacroRunKind::Normal));
  } else if (open) {
    slot = std::move(d);
  }
}

// The window stays open after Save and Play, so the record is put back at the end. A close comes
// first and drops the edits; a pick from the combo comes next and replaces the whole record.
void show_edit_macro_window(app::App& app, brisa::ui::Ui& ui) {
  auto& slot = app.automation->edit_dialog;
  if (!slot) return;
  EditMacroDialog d = std::move(*slot);
  slot.reset();
  const std::vector<Macro>& macros = app.automation->macros;
  bool open = true;
  bool save = false;
  bool play = false;
  std::optional<std::string> pick;
  place_movable(ImVec2(560, 460));
  if (begin_window(ui, "Edit Macro", &open, resizable_window_flags)) {
    ImGui::AlignTextToFramePadding();
    plain_label(ui, "Macro");
    ImGui::SameLine();
    // An empty target means the text does not belong to a stored macro yet. The combo then shows
    // "(new macro)", and the missing mark makes it highlight that entry.
    const std::string face = d.target.empty() ? std::string(new_macro_entry) : d.target;
    const auto marked = d.target.empty() ? std::nullopt : std::optional<std::string_view>(d.target);
    pick = macro_name_combo(ui, "##edit-macro-pick", 220, face, marked, macros, true);
    macro_form(ui, {"edit-grid", "edit-fail", "optional"}, d.name, d.shortcut, d.continue_on_failure);
    ImGui::Dummy(ImVec2(0, 4));
    // The code is what the window is for; a text area takes the keyboard with its text unselected.
    if (code_editor(ui, "##edit-macro-text", d.text, ImGui::IsWindowAppearing())) parse_into(d);
    // Escape leaves a field first, keeping its text (the code); from the other controls it closes the window.
    if (ImGui::IsAnyItemActive()) ui.window_keeps_escape();
    if (!d.parse_error) {
      hint_label(ui, "One instruction per line; a line starting with a quote inserts its text.");
    } else {
      plain_label(ui, fmt::format("Line {}: {}", d.parse_error->first, d.parse_error->second),
                  view::fonts::small_label(), view::to_imgui_colour(view::active_palette().error_text));
    }
    ImGui::Dummy(ImVec2(0, 6));
    // Uses the error left by the latest parse, which an edit made this frame has already refreshed
    // above.
    const bool ready = !d.parse_error && !trimmed_text(d.name).empty();
    save = action_button(ui, "Save", ready);
    ImGui::SameLine();
    play = action_button(ui, "Play", ready && !app.automation->macro_run);
    // ImGui reports a disabled item as not hovered by default; the flag lets the tooltip show
    // while Play is greyed out too.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("Play the edited text once");
  }
  ImGui::End();
  if (!open) return;
  if (pick) {
    // An empty pick stands for "(new macro)" and becomes none here. The old record is not put
    // back, so edits that were not saved are lost on switching.
    slot = edit_dialog_for(macros, pick->empty() ? std::nullopt : std::optional(*pick));
    return;
  }
  if (save || play) {
    // Parsed again because the dialog keeps the text and the error but not the steps. If it fails,
    // the error is stored and the window stays as it was.
    if (auto steps = parse_into(d)) {
      Macro macro{trimmed_text(d.name), std::move(*steps), optional_text(d.shortcut), failure_choice(d.continue_on_failure)};
      if (save) {
        // The target is passed as the previous name, and then takes the new one, so a second save
        // refers to the macro just stored. With target "a" and the name " b ", the macro is stored
        // as "b" along with "a", and the target becomes "b".
        store_macro(app, std::move(macro), d.target.empty() ? std::nullopt : std::optional(d.target));
        d.target = trimmed_text(d.name);
      } else {
        // The edited macro itself is handed over, not its name, so unsaved text can be tried
        // without changing the loaded macros.
        report_start(app, start_macro_run(app, ui, std::move(macro), false, 1, 0, MacroRunKind::Normal));
      }
    }
  }
  slot = std::move(d);
}

}  // namespace penwright::automation_ui
