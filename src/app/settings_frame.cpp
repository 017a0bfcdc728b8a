// The Settings and About windows, centred and kept inside the application window.
#include "app/settings_frame.hpp"

#include <algorithm>
#include <cfloat>
#include <optional>

#include <imgui.h>

#include "app/app_ops.hpp"
#include "app/command_line.hpp"
#include "app/document_entry.hpp"
#include "app/editor_focus.hpp"
#include "app/shortcuts_frame.hpp"
#include "commands/dispatcher_state.hpp"
#include "find/find_state.hpp"
#include "icons/icon_image.hpp"
#include "settings/settings_window.hpp"
#include "settings/store.hpp"
#include "settings/window_model.hpp"
#include "view/fonts_ui.hpp"
#include "view/theme_ui.hpp"

namespace penwright::app {
namespace {

// Both windows are placed afresh in each frame, so moving them and saving their position would
// have no effect.
constexpr ImGuiWindowFlags fixed_window = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                                          ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;

// Centred; never larger than the application window, so the title bar and its close button stay
// reachable in a window smaller than the dialog (the Settings page then scrolls).
ImVec2 centre_inside_window() {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // The pivot of 0.5 puts the window's own middle on the viewport's centre. ImGui applies this to
  // the next Begin, so call this function right before the window is begun; the size returned is
  // the upper limit for the window.
  ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  return vp->Size;
}

void centred_text(brisa::ui::Ui& ui, std::string_view text, ImFont* font = nullptr,
                  std::optional<std::uint32_t> colour = std::nullopt) {
  // Pushed before the measuring below, as CalcTextSize uses the current font and a width from
  // another one would put the text off centre.
  if (font != nullptr) ImGui::PushFont(font);
  if (colour) ImGui::PushStyleColor(ImGuiCol_Text, *colour);
  // The end pointer is passed because a string_view need not end in a null character.
  const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
  // In a window 380 wide, a text of 200 starts at (380 - 200) / 2 = 90. A text of 400 would give
  // -10, so the maximum keeps the present cursor position and the line starts at the left margin.
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), (ImGui::GetWindowSize().x - size.x) / 2));
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  // These refer to the last item submitted, so they have to follow the text directly.
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ui.describe({0, "label", std::string(text), "", true, {min.x, min.y, max.x, max.y}});
  if (colour) ImGui::PopStyleColor();
  if (font != nullptr) ImGui::PopFont();
}

}  // namespace

// The controls edit `working`, and the store changes only through the commit below. Since the copy
// is made anew in each frame, an edit not committed in its own frame would be lost.
void show_settings_window(App& app, brisa::ui::Ui& ui) {
  settings::Prefs working = settings::settings_clone(app.settings->prefs);
  bool open = true;
  bool shortcuts_request = false;
  const ImVec2 room = centre_inside_window();
  // In an application window of 600 by 400 the dialog is 600 by 400; in a larger one it has its
  // full 720 by 480.
  ImGui::SetNextWindowSize(ImVec2(std::min(settings_window_width, room.x), std::min(settings_window_height, room.y)),
                           ImGuiCond_Always);
  if (ImGui::Begin("Settings###penwright-settings", &open, fixed_window)) {
    describe_floating_window(ui, "Settings");
    settings::settings_window_contents(ui, app.dispatch->preferences_page, working, shortcuts_request);
  }
  // ImGui requires End after Begin even when Begin returned false, so it stands outside the
  // condition.
  ImGui::End();
  // Acted on after End, so the request is handled outside the Settings window.
  if (shortcuts_request) open_shortcuts_dialog(app);

  // Runs whether or not the window was closed in this frame, so an edit made in the closing frame
  // is committed too.
  const settings::SettingsCommit commit = settings::commit_settings_window(*app.settings, working);
  if (commit.changed) {
    // The windows drawn before the change show it in the next frame, which must come at once.
    ui.repaint().request_repaint();
    // The follow-ups read the store's settings, not `working`, so they use what the commit left
    // there.
    if (commit.theme_changed)
      view::set_theme_index(*ImGui::GetCurrentContext(), static_cast<std::uint8_t>(app.settings->prefs.appearance.theme));
    if (commit.search_changed) find::apply_search_defaults(*app.find_bar, app.settings->prefs.search);
    // Documents carry their own copy of this setting, so the open ones have to be updated one by
    // one.
    for (auto& [id, entry] : *app.documents) entry.document.grouped_undo = app.settings->prefs.editor.grouped_undo;
  }
  app.preferences_open = open;
}

void show_about_window(brisa::ui::Ui& ui, bool& open) {
  const ImVec2 room = centre_inside_window();
  const float width = std::min(about_window_width, room.x);
  // Equal minimum and maximum widths fix the width, while the height may range from 0 to the
  // application window's; the auto-resize flag then fits it to the content.
  ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(width, room.y));
  if (ImGui::Begin("About###penwright-about", &open, fixed_window | ImGuiWindowFlags_AlwaysAutoResize)) {
    describe_floating_window(ui, "About");
    about_content(ui);
  }
  ImGui::End();
}

void about_content(brisa::ui::Ui& ui) {
  constexpr float icon_size = 40;
  const icons::IconImage image = icons::icon_image("file-text", icon_size);
  const brisa::ui::Texture& texture = ui.images().load(image.uri, image.png);
  ImGui::SetCursorPosX((ImGui::GetWindowSize().x - icon_size) / 2);
  if (texture.id != nullptr)
    ImGui::Image(texture.id, ImVec2(icon_size, icon_size));
  else
    ImGui::Dummy(ImVec2(icon_size, icon_size));
  centred_text(ui, "Penwright", view::fonts::title());
  // Takes what follows the last space: "App 1.2" has it at 3, so substr(4) gives "1.2". Without a
  // space, npos + 1 wraps to 0 and the whole text is used.
  const std::string_view number = version_text.substr(version_text.rfind(' ') + 1);
  centred_text(ui, "Version " + std::string(number));
  ImGui::Dummy(ImVec2(0, 6));
  centred_text(ui, "A desktop editor for text, source files and binary data.");
  const std::uint32_t weak = view::to_imgui_colour(view::active_palette().weak_text);
  centred_text(ui, "Formerly called Tassa.", view::fonts::note(), weak);
  ImGui::Dummy(ImVec2(0, 6));
  // What the program is built with and ships, nothing else.
  for (const char* line : {"Built with Dear ImGui on SDL2 and the brisa UI libraries:",
                           "ui, keymap, menu, dialogs, settings and atomic-write.",
                           "Icons: Lucide, by Lucide Icons and Contributors (ISC).",
                           "Fallback faces: DejaVu Sans and DejaVu Sans Mono.", "Interface font: Inter (OFL)."})
    centred_text(ui, line, view::fonts::note(), weak);
}

}  // namespace penwright::app
