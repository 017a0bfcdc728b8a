// The remote listing's rows: labels, sizes, hover lines, clicks and the row menu.
#include "remote_ui/remote_listing.hpp"

#include <imgui.h>

#include <brisa-ui/font_install.hpp>

#include <algorithm>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "remote_ui/account_rules.hpp"
#include "remote_ui/listing_rows.hpp"
#include "view/fonts_ui.hpp"
#include "view/theme.hpp"
#include "view/theme_ui.hpp"

namespace penwright::remote_ui {
namespace {

constexpr float label_size = 12.5f;

// A name may be empty or hold "##": the id comes from its bytes, never from a label.
void push_id(std::string_view bytes) {
  const char* begin = bytes.empty() ? "" : bytes.data();
  ImGui::PushID(begin, begin + bytes.size());
}

std::string hover_text(const remote::RemoteEntry& entry) {
  std::string text;
  const auto line = [&](std::string_view piece) {
    if (!text.empty()) text += '\n';
    text += piece;
  };
  if (entry.modified) line(fmt::format("Modified {} UTC", format_remote_time(*entry.modified)));
  if (entry.permissions) line(*entry.permissions);
  if (entry.link_target) line(fmt::format("\u2192 {}", *entry.link_target));
  return text;
}

void show_row(brisa::ui::Ui& ui, RemoteUiState& remote, const remote::RemoteEntry& entry, BrowserPanelIntents& intents) {
  const bool folder = is_folder_like(entry);
  const std::string label = folder ? fmt::format("\u25B8 {}/", entry.name) : fmt::format("   {}", entry.name);
  const bool selected = remote.selection.contains(entry.name);
  push_id(entry.name);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = std::max(ImGui::GetContentRegionAvail().x - 70, 60.0f);
  const ImGuiID id = ImGui::GetID("##row");
  const bool clicked = ImGui::Selectable("##row", selected, ImGuiSelectableFlags_AllowDoubleClick,
                                         ImVec2(width, LISTING_ROW_HEIGHT));
  const bool hovered = ImGui::IsItemHovered();
  const float text_y = at.y + (LISTING_ROW_HEIGHT - label_size) / 2;
  // Drawn past the widgets: names in scripts the font lacks, and the arrow, are noted for the system fonts.
  brisa::ui::note_missing_glyphs(label, view::fonts::proportional());
  ImGui::GetWindowDrawList()->AddText(view::fonts::proportional(), label_size, ImVec2(at.x, text_y),
                                      ImGui::GetColorU32(ImGuiCol_Text), label.data(), label.data() + label.size());
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ui.note_last_item();
  ui.describe({id, "list-item", label, selected ? "selected" : "", true, {min.x, min.y, max.x, max.y}});

  if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
    if (folder || (entry.kind == remote::EntryKind::Symlink && !entry.size))
      intents.folder_to_list = join_remote_path(remote.current_folder, entry.name);
    else
      intents.file_to_open = entry.name;
  } else if (clicked) {
    if (ImGui::GetIO().KeyCtrl) {
      if (!remote.selection.erase(entry.name)) remote.selection.insert(entry.name);
    } else {
      remote.selection = {entry.name};
    }
  }
  if (hovered) {
    if (const std::string text = hover_text(entry); !text.empty()) ImGui::SetTooltip("%s", text.c_str());
  }
  if (ImGui::BeginPopupContextItem("row-menu")) {
    if (folder) {
      if (ImGui::MenuItem("Open Folder")) intents.folder_to_list = join_remote_path(remote.current_folder, entry.name);
    } else {
      if (ImGui::MenuItem("Open")) intents.file_to_open = entry.name;
      if (ImGui::MenuItem("Download\u2026")) intents.names_to_download = std::vector<std::string>{entry.name};
    }
    if (ImGui::MenuItem("Rename\u2026")) intents.name_to_rename = entry.name;
    if (ImGui::MenuItem("Delete\u2026"))
      intents.entries_to_delete = std::vector<std::pair<std::string, bool>>{{entry.name, folder}};
    ImGui::EndPopup();
  }
  if (!folder && entry.size) {
    ImGui::SameLine();
    ImGui::PushFont(view::fonts::caption());
    muted_text(ui, format_byte_size(*entry.size));
    ImGui::PopFont();
  }
  ImGui::PopID();
}

}  // namespace

void coloured_text(brisa::ui::Ui& ui, std::string_view text, view::Rgba colour) {
  ImGui::PushStyleColor(ImGuiCol_Text, view::to_imgui_colour(colour));
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ui.describe({0, "text", std::string(text), "", true, {min.x, min.y, max.x, max.y}});
}

void muted_text(brisa::ui::Ui& ui, std::string_view text) { coloured_text(ui, text, view::active_palette().weak_text); }

void show_remote_listing(brisa::ui::Ui& ui, RemoteUiState& remote, bool connected, bool connecting,
                         BrowserPanelIntents& intents) {
  if (!connected) {
    muted_text(ui, connecting ? "Connecting\u2026" : "Connect to browse remote files.");
    return;
  }
  const auto rows = remote_listing_rows(remote.listing_rows, remote.entries, remote.entries_generation, remote.filter);
  if (rows.empty()) {
    muted_text(ui, remote.listing_pending ? "Listing\u2026" : "No entries");
    return;
  }
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(rows.size()), LISTING_ROW_HEIGHT + ImGui::GetStyle().ItemSpacing.y);
  while (clipper.Step())
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
      show_row(ui, remote, remote.entries[rows[static_cast<std::size_t>(i)]], intents);
}

}  // namespace penwright::remote_ui
