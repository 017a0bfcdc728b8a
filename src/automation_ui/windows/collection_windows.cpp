// Macros for File Load and Save, Set Auto Load and Unsaved Macros.
#include <brisa-ui/ui.hpp>
#include <imgui.h>

#include "app/app.hpp"
#include "app/editor_focus.hpp"
#include "automation_ui/automation_state.hpp"
#include "automation_ui/windows/automation_widgets.hpp"
#include "automation_ui/windows/macro_dialogs.hpp"
#include "automation_ui/commands/macro_file_picks.hpp"
#include "automation_ui/windows/macro_form.hpp"
#include "automation_ui/commands/macro_ops.hpp"
#include "automation_ui/store.hpp"

namespace penwright::automation_ui {

// The dialog record is moved out of the App and its slot is emptied before anything is drawn, so
// the window exists next frame only if the record is put back. Edits collect in the local copy and
// reach the stored hooks on OK alone; closing the window drops them.
void show_hooks_window(app::App& app, brisa::ui::Ui& ui) {
  auto& slot = app.automation->hooks_window;
  if (!slot) return;
  HookDialog d = std::move(*slot);
  slot.reset();
  bool open = true;
  bool ok = false;
  place_movable();
  if (begin_window(ui, "Macros for File Load and Save", &open, fixed_window_flags)) {
    if (begin_form_grid("hooks-grid")) {
      form_label(ui, "After a file opens");
      macro_picker(ui, "##hook-load", d.load_macro, app.automation->macros);
      form_label(ui, "Before a file is saved");
      macro_picker(ui, "##hook-save", d.save_macro, app.automation->macros);
      end_form_grid();
    }
    hint_label(ui, "The macro runs on the document that triggered the event and never re-runs itself.\n"
                   "If the save macro fails or is stopped, the document is not saved.");
    ImGui::Dummy(ImVec2(0, 8));
    ok = action_button(ui, "OK");
    const app::WindowKey key = app::window_key();
    // Combined with |= so that a click on OK in the same frame is not overwritten by the key test.
    ok |= key == app::WindowKey::enter;
  }
  // Runs whether or not begin_window returned true, because ImGui wants an End for every Begin.
  ImGui::End();
  // OK is tested before the close state, so confirming wins. The slot stays empty on both OK and
  // close, which is what ends the window.
  if (ok) {
    app.automation->stored.load_hook = std::move(d.load_macro);
    app.automation->stored.save_hook = std::move(d.save_macro);
    (void)save_automation_store(app);
  } else if (open) {
    slot = std::move(d);
  }
}

// A plain flag keeps this prompt alive, as there are no edits to carry between frames. Each button
// is a complete answer and closes it.
void show_auto_load_window(app::App& app, brisa::ui::Ui& ui) {
  if (!app.automation->auto_load_prompt) return;
  const auto auto_load = app.automation->stored.auto_load;
  const auto macro_file = app.automation->stored.macro_file;
  bool open = true;
  bool use_current = false, choose = false, none = false;
  place_movable();
  if (begin_window(ui, "Set Auto Load", &open, fixed_window_flags)) {
    plain_label(ui, auto_load ? "Loaded at startup: " + auto_load->string() : "No macro collection loads at startup.");
    ImGui::Dummy(ImVec2(0, 8));
    if (macro_file) {
      use_current = plain_button(ui, "Use Current Collection");
      // IsItemHovered asks about the item drawn last, so this must stay directly after the button
      // and before SameLine leads on to the next one.
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", macro_file->string().c_str());
      ImGui::SameLine();
    }
    choose = plain_button(ui, "Choose File…");
    ImGui::SameLine();
    none = plain_button(ui, "Don't Auto Load", auto_load.has_value());
    if (!macro_file) hint_label(ui, "Save the macros to a file (Macro › Save All) to auto-load them.");
  }
  ImGui::End();
  if (use_current || none) {
    // use_current can be true only when macro_file holds a path, since its button is drawn only
    // then. The other way into this branch is Don't Auto Load, which stores no path.
    app.automation->stored.auto_load = use_current ? macro_file : std::nullopt;
    (void)save_automation_store(app);
  } else if (choose) {
    request_macro_file_dialog(app, FilePickKind::AutoLoadMacros);
  }
  // Closing the window clears the flag without touching the stored setting. Choose File also ends
  // the prompt here, as the request made above takes over.
  app.automation->auto_load_prompt = open && !use_current && !choose && !none;
}

void show_unsaved_macros_window(app::App& app, brisa::ui::Ui& ui) {
  auto& slot = app.automation->unsaved_macros_prompt;
  if (!slot) return;
  // Copied out because the slot is reset before the purpose is used.
  const UnsavedMacrosPurpose purpose = slot->purpose;
  bool save_first = false, discard = false, cancel = false;
  place_centred();
  if (begin_window(ui, "Unsaved Macros", nullptr, centred_window_flags)) {
    plain_label(ui, "The loaded macros have changes that are not saved to a collection file.");
    ImGui::Dummy(ImVec2(0, 8));
    save_first = plain_button(ui, "Save First…");
    ImGui::SameLine();
    discard = plain_button(ui, "Discard Changes");
    ImGui::SameLine();
    cancel = plain_button(ui, "Cancel");
    cancel |= app::window_key() == app::WindowKey::escape;
  }
  ImGui::End();
  // Without an answer the slot is left filled, so the same prompt is drawn again next frame.
  if (!save_first && !discard && !cancel) return;
  slot.reset();
  if (save_first) {
    request_macro_file_dialog(app, FilePickKind::SaveAllMacros);
  } else if (discard) {
    // The purpose decides only what discarding leads to: picking a collection to load, or
    // unloading the macros at once.
    if (purpose == UnsavedMacrosPurpose::BeforeLoad)
      request_macro_file_dialog(app, FilePickKind::LoadMacros);
    else
      unload_all_macros(app);
  }
}

}  // namespace penwright::automation_ui
