// The File View panel: header, tabs, the filter, and the current tab's rows (only those in view for
// the Explorer, whose listing comes from a job).
#include "workspace/file_view_ui.hpp"

#include <algorithm>
#include <string>

#include <brisa-ui/font_install.hpp>
#include <brisa-ui/ui.hpp>
#include <fmt/format.h>
#include <imgui.h>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/editor_focus.hpp"
#include "app/texts.hpp"
#include "doc/utf8_text.hpp"
#include "editor/tab.hpp"
#include "icons/buttons.hpp"
#include "settings/listing_order.hpp"
#include "settings/widgets_ui.hpp"
#include "view/fonts_ui.hpp"
#include "view/theme.hpp"
#include "view/theme_ui.hpp"
#include "workspace/name_filter.hpp"
#include "workspace/project_tree.hpp"
#include "workspace/workspace_state.hpp"

namespace penwright::workspace {
namespace {

namespace fs = std::filesystem;

// What buttons and rows ask for while the panel is drawn. show_file_view acts on it afterwards, so
// the tabs and documents do not change while the rows are still going through them.
struct FileViewRequests {
  bool hide = false;
  std::optional<std::size_t> activate_tab;
  std::optional<fs::path> open;
};

// A grip along the panel's right edge: dragging it right makes the panel wider.
void resize_grip(WorkspaceState& w) {
  // The grip is placed out of the normal flow, at the window's right edge, so the cursor is put
  // back at the end for the header to start where it would have.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowWidth() - 4, ImGui::GetWindowPos().y));
  ImGui::PushAllowKeyboardFocus(false);  // the pointer's only: Tab passes it
  ImGui::InvisibleButton("###file-view-grip", ImVec2(4, ImGui::GetWindowHeight()));
  ImGui::PopAllowKeyboardFocus();
  if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  // The button stays active while the mouse button is held, even when the pointer leaves the
  // 4-unit strip. Each frame adds its own movement: from 410, a move of 20 stops at the maximum,
  // 420.
  if (ImGui::IsItemActive())
    w.file_view_width =
        std::clamp(w.file_view_width + ImGui::GetIO().MouseDelta.x, file_view_min_width, file_view_max_width);
  ImGui::SetCursorScreenPos(at);
}

void coloured_text(std::string_view text, ImFont* font, view::Rgba colour) {
  ImGui::PushFont(font);
  ImGui::PushStyleColor(ImGuiCol_Text, view::to_imgui_colour(colour));
  // The end is passed because a string_view need not end in a NUL.
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  brisa::ui::note_missing_glyphs(text);
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

void header(brisa::ui::Ui& ui, FileViewRequests& requests) {
  app::section_heading("File View");
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - 22));
  icons::panel_close_button(ui, requests.hide);
}

void tab_row(brisa::ui::Ui& ui, WorkspaceState& w) {
  constexpr std::pair<const char*, FileViewTab> tabs[] = {
      {"Project", FileViewTab::Project}, {"Explorer", FileViewTab::Explorer}, {"Open", FileViewTab::Open}};
  for (const auto& [label, tab] : tabs) {
    if (tab != FileViewTab::Project) ImGui::SameLine();
    // Sized to its text, since a Selectable otherwise takes the rest of the line and leaves no
    // room for the next tab.
    if (ImGui::Selectable(label, w.file_view_tab == tab, 0, ImGui::CalcTextSize(label))) w.file_view_tab = tab;
    // Compared again after the click was handled, so a tab just chosen is described as selected in
    // the same frame.
    settings::describe_item(ui, "tab", label, w.file_view_tab == tab ? "selected" : "");
  }
}

void filter_field(brisa::ui::Ui& ui, WorkspaceState& w) {
  if (w.file_view_focus_filter) {
    // This acts on the next widget, so it has to come before the field. The flag is cleared at
    // once; left set, it would pull the keyboard back to the filter every frame.
    ImGui::SetKeyboardFocusHere();
    w.file_view_focus_filter = false;
  }
  settings::string_field("##file-view-filter", "Filter", -FLT_MIN, w.view_filter);
  settings::describe_item(ui, "text-field", "Filter", w.view_filter);
}

void project_tab(brisa::ui::Ui& ui, WorkspaceState& w, std::string_view lowered, FileViewRequests& requests) {
  const view::ThemePalette& palette = view::active_palette();
  if (!w.project) {
    coloured_text("No project is open.", view::fonts::proportional(), palette.weak_text);
    coloured_text("Project \u203a New or Open Project/Workspace", view::fonts::note(), palette.faint_text);
    return;
  }
  ImGui::PushFont(view::fonts::strong());
  ImGui::TextUnformatted(w.project->name.c_str());
  ImGui::PopFont();
  // Set before the first member is shown and kept from then on.
  if (!w.file_view_tree.repaint) w.file_view_tree.repaint = w.repaint;
  for (const Member& member : w.project->members)
    show_member_tree(ui, *w.project, member, lowered, requests.open, 0, w.file_view_tree);
}

// Works out the folder, has update_explorer_view bring the listing and rows up to date, then draws
// the rows in view. A folder chosen here, by "Up" or from a row, takes effect in the next frame,
// because `shown` is already fixed for this one.
void explorer_tab(app::App& app, brisa::ui::Ui& ui, WorkspaceState& w, std::string_view lowered,
                  FileViewRequests& requests) {
  const app::DocumentEntry* active = app::active_document(app);
  const auto shown = explorer_folder_shown(w.explorer_folder, active ? active->document.path : std::nullopt);
  if (!shown) return;
  if (ImGui::Button("Up###explorer-up")) w.explorer_folder = explorer_folder_up(*shown);
  settings::describe_item(ui, "button", "Up", "");
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  coloured_text(doc::lossy_utf8(shown->native()), view::fonts::caption(), view::active_palette().weak_text);

  update_explorer_view(w.explorer_view, *shown, lowered, w.repaint);
  // Until the first listing of a newly chosen folder arrives, only the button and the path are
  // drawn.
  if (!w.explorer_view.listing) return;
  const std::vector<ExplorerEntry>& entries = w.explorer_view.listing->entries;
  std::string label;
  std::optional<fs::path> enter;
  ImGuiListClipper clipper;
  // The clipper works out which rows are in view from this one height, so every row has to be as
  // high as a text line with its spacing.
  clipper.Begin(static_cast<int>(w.explorer_view.shown.size()), ImGui::GetTextLineHeightWithSpacing());
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      // Row numbers and entry numbers differ under a filter: `shown` maps the i-th visible row to
      // its entry in the listing.
      const std::uint32_t index = w.explorer_view.shown[static_cast<std::size_t>(i)];
      const ExplorerEntry& entry = entries[index];
      label = entry.is_folder ? fmt::format("\u25b8 {}/", entry.name) : fmt::format("   {}", entry.name);
      // The entry's number, not the row's, so that a row keeps its ID when the filter moves it up
      // or down.
      ImGui::PushID(static_cast<int>(index));
      const bool clicked = plain_row(ui, label, entry.name, entry.is_folder ? "folder-item" : "file-item");
      const bool double_clicked = ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
      // Enter or Space on a row is no mouse click: on a folder it enters it.
      const bool by_keys = clicked && !ImGui::IsMouseReleased(ImGuiMouseButton_Left);
      if (entry.is_folder && (double_clicked || by_keys)) enter = entry.path;
      // A file opens at a single click, while a folder waits for a double click or a key.
      if (!entry.is_folder && (clicked || double_clicked)) requests.open = entry.path;
      ImGui::PopID();
    }
  }
  if (enter) w.explorer_folder = std::move(enter);
}

void open_tab(app::App& app, brisa::ui::Ui& ui, std::string_view lowered, FileViewRequests& requests) {
  std::string label;
  for (std::size_t i = 0; i < app.tabs->size(); ++i) {
    const auto entry = app.documents->find((*app.tabs)[i].document_id);
    // A tab whose document is not in the map gets no row.
    if (entry == app.documents->end()) continue;
    const std::string title = doc::document_title(entry->second.document);
    if (!name_matches_filter(lowered, title)) continue;
    label = title;
    // Added after the filter was tested, so the filter sees the title alone.
    if (app::document_is_modified(entry->second)) label += " \u2022";
    ImGui::PushID(static_cast<int>(i));
    // ImGui takes the ID from "###" onwards, so the row stays the same item when the modified mark
    // comes or goes. The pushed tab number keeps rows with equal titles apart.
    if (ImGui::Selectable(fmt::format("{}###open-tab", label).c_str(), i == app.active_tab)) requests.activate_tab = i;
    settings::describe_item(ui, "open-item", label, i == app.active_tab ? "selected" : "");
    ImGui::PopID();
  }
}

// Draws the fixed parts first and then the current tab's rows in a scrolling child, so the tabs
// and the filter stay in place while the rows scroll.
void panel_body(app::App& app, brisa::ui::Ui& ui, FileViewRequests& requests) {
  WorkspaceState& w = *app.workspace;
  resize_grip(w);
  header(ui, requests);
  tab_row(ui, w);
  filter_field(ui, w);
  ImGui::Separator();
  // Lower-cased after the field was drawn, so what was typed in this frame already narrows the
  // rows.
  const std::string lowered = settings::lower_cased(w.view_filter);
  // Flattened: Tab goes from the filter to the rows one by one.
  if (ImGui::BeginChild("###file-view-rows", ImVec2(0, 0), false,
                        ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NavFlattened)) {
    switch (w.file_view_tab) {
      case FileViewTab::Project: project_tab(ui, w, lowered, requests); break;
      case FileViewTab::Explorer: explorer_tab(app, ui, w, lowered, requests); break;
      case FileViewTab::Open: open_tab(app, ui, lowered, requests); break;
    }
  }
  // ImGui wants EndChild even when BeginChild returned false, so it stands outside the condition.
  ImGui::EndChild();
}

}  // namespace

void show_file_view(app::App& app, brisa::ui::Ui& ui, const FileViewFrame& frame) {
  WorkspaceState& w = *app.workspace;
  if (!w.file_view_visible) {
    // A hidden panel lists nothing: its jobs end.
    w.explorer_view = {};
    w.file_view_tree.nodes.clear();
    return;
  }
  FileViewRequests requests;
  // The body fills `requests` by reference while the frame runs it; the lines below act on the
  // result.
  frame(w.file_view_width, [&] { panel_body(app, ui, requests); });
  // The jobs end in the next frame, when the hidden branch above is taken.
  if (requests.hide) w.file_view_visible = false;
  if (requests.activate_tab) app.active_tab = *requests.activate_tab;
  if (requests.open) {
    app::open_path_or_report(app, requests.open->string(), std::nullopt, true);
    // Follows the opening, so that the keyboard goes to the editor that is active by then.
    app::focus_active_editor(app, ui);
  }
}

}  // namespace penwright::workspace
