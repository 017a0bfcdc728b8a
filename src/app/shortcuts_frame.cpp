/*
 * Keeps one shortcuts dialog in an optional of the App, draws it frame by frame and acts on its
 * outcomes. Opening fills the optional, and drawing does nothing while it is empty. The dialog's
 * phase decides whether a second opening brings it to the front or replaces it. Applied shortcuts
 * go from the keymap into the settings store.
 */
#include "app/shortcuts_frame.hpp"

#include <brisa-keymap/dialog_state.hpp>
#include <brisa-keymap/shortcuts_window.hpp>
#include <imgui.h>

#include "app/app_ops.hpp"
#include "app/editor_focus.hpp"
#include "app/texts.hpp"
#include "settings/changes.hpp"
#include "settings/store.hpp"

namespace penwright::app {
namespace {

// ImGui takes the window's identity from "###" onwards, so the title before it can be translated
// freely. This part has to equal the id the library uses, or Begin would open a second window.
constexpr const char* window_id = "###brisa_keymap.shortcuts";

struct OutcomeActions {
  App& app;
  void operator()(const brisa::keymap::Applied&) const {
    settings::set_shortcut_overrides(*app.settings, app.keymap->saved);
  }
  void operator()(const brisa::keymap::Cancelled&) const {}
  void operator()(const brisa::keymap::Changed&) const {}
  void operator()(const brisa::keymap::ImportChoices&) const {}
  // Catches the outcomes not named above; the exact overloads win over this template.
  void operator()(const auto&) const { information(app, std::string(shortcut_sets_unavailable)); }
};

}  // namespace

void open_shortcuts_dialog(App& app) {
  auto& dialog = *app.shortcuts_dialog;
  if (dialog && dialog->phase != brisa::keymap::DialogPhase::Finished) {
    app.shortcuts_to_front = true;
    return;
  }
  // Also replaces a finished dialog that was kept because it had changes.
  dialog.emplace();
}

bool shortcuts_dialog_unfinished(const App& app) {
  return app.shortcuts_dialog->has_value() && (*app.shortcuts_dialog)->phase != brisa::keymap::DialogPhase::Finished;
}

void show_shortcuts_window(App& app, brisa::ui::Ui& ui) {
  auto& dialog = *app.shortcuts_dialog;
  if (!dialog) return;
  const AppKeymapTexts texts;
  const brisa::keymap::ShortcutsHost host{*app.keymap, nullptr, texts, nullptr};
  // std::exchange clears the request as it is read, so the window is brought forward once and not
  // in each later frame.
  const auto outcome = brisa::keymap::show_shortcuts_dialog(ui, host, *dialog, std::exchange(app.shortcuts_to_front, false));
  if (dialog->phase != brisa::keymap::DialogPhase::Finished) {
    // The library drew the window; appending to it describes it.
    const std::string title = texts.text("Keyboard Shortcuts");
    if (ImGui::Begin((title + window_id).c_str(), nullptr, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings))
      describe_floating_window(ui, title);
    ImGui::End();
  }
  if (outcome) std::visit(OutcomeActions{app}, *outcome);
  // A finished dialog with `changed` set is left in place; without it the optional is emptied and
  // drawing stops.
  if (dialog->phase == brisa::keymap::DialogPhase::Finished && !dialog->changed) dialog.reset();
}

}  // namespace penwright::app
