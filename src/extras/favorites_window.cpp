// The Favorite Files window: its requests of a frame are carried out after it in the order add,
// remove, open, and it stays open.
#include "extras/favorites_window.hpp"

#include <imgui.h>

#include <algorithm>
#include <optional>
#include <string>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/editor_focus.hpp"
#include "extras/extras_state.hpp"
#include "extras/extras_windows.hpp"
#include "settings/changes.hpp"
#include "settings/store.hpp"
#include "view/fonts_ui.hpp"
#include "view/theme.hpp"
#include "view/theme_ui.hpp"

namespace penwright::extras {

namespace {

struct FavoriteRequests {
  bool add = false;
  std::optional<std::size_t> remove;
  std::optional<std::string> open;
};

FavoriteRequests favorites_body(const std::vector<std::string>& favorites, const std::string& active_path,
                                bool take_focus, bool enter, brisa::ui::Ui& ui) {
  FavoriteRequests requests;
  // Enter presses the focused item as a click does.
  const auto pressed = [enter](bool clicked) { return clicked || (enter && ImGui::IsItemFocused()); };
  const bool can_add = !active_path.empty() && std::ranges::find(favorites, active_path) == favorites.end();
  if (take_focus) app::take_keyboard_here(ui);
  ImGui::BeginDisabled(!can_add);
  // A disabled button keeps the keyboard focus: Enter on it must not add a repeat.
  if (pressed(ImGui::Button("Add the active file")) && can_add) requests.add = true;
  ImGui::EndDisabled();
  ImGui::Separator();
  if (favorites.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, view::to_imgui_colour(view::active_palette().weak_text));
    ImGui::TextUnformatted("No favorites yet.");
    ImGui::PopStyleColor();
  }
  for (std::size_t i = 0; i < favorites.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    const float remove_width = ImGui::CalcTextSize("Remove").x + 2 * ImGui::GetStyle().FramePadding.x;
    const float row_end = ImGui::GetContentRegionMax().x;
    ImGui::PushFont(view::fonts::monospace());
    const float label_width = row_end - remove_width - ImGui::GetStyle().ItemSpacing.x - ImGui::GetCursorPosX();
    if (pressed(ImGui::Selectable(favorites[i].c_str(), false, ImGuiSelectableFlags_None,
                                  ImVec2(std::max(1.0f, label_width), 0))))
      requests.open = favorites[i];
    ImGui::PopFont();
    ImGui::SameLine(std::max(row_end - remove_width, ImGui::GetCursorPosX()));
    if (pressed(ImGui::SmallButton("Remove"))) requests.remove = i;
    ImGui::PopID();
  }
  return requests;
}

}  // namespace

void open_favorites_window(app::App& app) {
  app.extras->favorites_open = true;
  app.extras->favorites_focus = true;
}

void show_favorites_window(app::App& app, brisa::ui::Ui& ui) {
  ExtrasState& state = *app.extras;
  if (!state.favorites_open) return;
  const app::DocumentEntry* active = app::active_document(app);
  const std::string active_path = active != nullptr && active->document.path ? active->document.path->string() : "";
  FavoriteRequests requests;
  bool open = true;
  if (begin_extras_window(ExtrasWindow::FavoriteFiles, &open)) {
    app::describe_floating_window(ui, extras_window_options(ExtrasWindow::FavoriteFiles).title);
    const app::WindowKey key = app::window_key();
    const std::vector<std::string>& favorites = app.settings->prefs.session.favorites;
    // Opened, or a row more or fewer, the height fits the list again (the width stays the user's): a
    // new favorite would otherwise hide under a scroll bar. The toolkit fits it in the next frame.
    if (state.favorites_fitted != favorites.size()) {
      ImGui::SetWindowSize(ImVec2(ImGui::GetWindowWidth(), 0));
      ui.repaint().request_repaint();
    }
    state.favorites_fitted = favorites.size();
    requests = favorites_body(favorites, active_path, state.favorites_focus, key == app::WindowKey::enter, ui);
    state.favorites_focus = false;
  }
  ImGui::End();
  if (requests.add) settings::add_favorite(*app.settings, active_path);
  if (requests.remove) settings::remove_favorite(*app.settings, *requests.remove);
  if (requests.open) open_listed_file(app, *requests.open);
  if (!open) {
    state.favorites_open = false;
    state.favorites_fitted.reset();
    app::focus_active_editor(app, ui);
  }
}

}  // namespace penwright::extras
