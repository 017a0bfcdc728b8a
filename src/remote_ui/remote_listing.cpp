// The remote listing's rows: labels, sizes, hover lines, clicks and the row menu.
#include "remote_ui/remote_listing.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <brisa-ui/font_install.hpp>

#include <algorithm>
#include <cfloat>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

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

// A key pressed this frame without Ctrl or Alt, with Shift as given.
bool key_pressed(const brisa::ui::Ui& ui, brisa::ui::ToolkitKey key, bool shift = false) {
  return std::ranges::any_of(ui.input().events, [&](const brisa::ui::Event& e) {
    const auto* k = std::get_if<brisa::ui::KeyEvent>(&e);
    return k != nullptr && k->pressed && k->key == key && k->modifiers.shift == shift && !k->modifiers.ctrl &&
           !k->modifiers.alt;
  });
}

void open_entry(RemoteUiState& remote, const remote::RemoteEntry& entry, BrowserPanelIntents& intents) {
  if (is_folder_like(entry) || (entry.kind == remote::EntryKind::Symlink && !entry.size))
    intents.folder_to_list = join_remote_path(remote.current_folder, entry.name);
  else
    intents.file_to_open = entry.name;
}

// The row's menu; true once it is done with (an item picked, or Escape). Opened by the keyboard
// (`by_keys`), its item under `menu_choice` is highlighted and the list's keys move it or pick it.
bool row_menu(RemoteUiState& remote, const remote::RemoteEntry& entry, bool by_keys, BrowserPanelIntents& intents) {
  const bool folder = is_folder_like(entry);
  struct Item {
    const char* label;
    const char* key;
    std::function<void()> act;
  };
  std::vector<Item> items;
  if (folder) {
    items.push_back({"Open Folder", "", [&] { intents.folder_to_list = join_remote_path(remote.current_folder, entry.name); }});
  } else {
    items.push_back({"Open", "", [&] { intents.file_to_open = entry.name; }});
    items.push_back({"Download\u2026", "", [&] { intents.names_to_download = std::vector<std::string>{entry.name}; }});
  }
  items.push_back({"Rename\u2026", "F2", [&] { intents.name_to_rename = entry.name; }});
  items.push_back({"Delete\u2026", "Delete", [&] {
                     intents.entries_to_delete = std::vector<std::pair<std::string, bool>>{{entry.name, folder}};
                   }});
  if (by_keys && remote.menu_choice && *remote.menu_choice >= items.size()) remote.menu_choice = items.size() - 1;
  bool done = by_keys && remote.menu_close;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const bool chosen = by_keys && remote.menu_choice == i;
    bool clicked = false;
    if (by_keys) {
      clicked = ImGui::Selectable(items[i].label, chosen);
      if (*items[i].key != '\0') {
        ImGui::SameLine(110);
        ImGui::TextDisabled("%s", items[i].key);
      }
    } else {
      clicked = ImGui::MenuItem(items[i].label, items[i].key);
    }
    if (clicked || (chosen && remote.menu_pick)) {
      items[i].act();
      done = true;
    }
  }
  if (by_keys) remote.menu_pick = remote.menu_close = false;
  return done;
}

// A folder's "▸", drawn as the shape itself: the glyph is not in the atlas until the system fonts
// have been asked for it, and the first frame of a listing would show the font's "?" instead.
void folder_arrow(ImDrawList& list, ImVec2 at, float size, ImU32 colour) {
  const float half = size * 0.2f, mid = at.y + size * 0.55f, left = at.x + size * 0.08f;
  list.AddTriangleFilled(ImVec2(left, mid - half), ImVec2(left + size * 0.34f, mid), ImVec2(left, mid + half), colour);
}

// `cursor`: the row the keyboard is on.
void show_row(brisa::ui::Ui& ui, RemoteUiState& remote, const remote::RemoteEntry& entry, bool cursor,
              BrowserPanelIntents& intents) {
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
  if (cursor && remote.scroll_to_keyboard_row) {
    ImGui::SetScrollHereY();
    remote.scroll_to_keyboard_row = false;
  }
  const float text_y = at.y + (LISTING_ROW_HEIGHT - label_size) / 2;
  ImDrawList& draw = *ImGui::GetWindowDrawList();
  const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
  // The arrow is drawn as a shape, the rest as text from where the arrow and its space end.
  const std::string_view arrow = "\u25B8 ";
  std::string_view text = label;
  float text_x = at.x;
  if (folder) {
    ImFont& font = *view::fonts::proportional();
    folder_arrow(draw, ImVec2(at.x, text_y), label_size, colour);
    text_x += font.CalcTextSizeA(label_size, FLT_MAX, 0, " ").x + label_size * 0.5f;
    text.remove_prefix(arrow.size());
  }
  // Drawn past the widgets: names in scripts the font lacks are noted for the system fonts.
  brisa::ui::note_missing_glyphs(text, view::fonts::proportional());
  draw.AddText(view::fonts::proportional(), label_size, ImVec2(text_x, text_y), colour, text.data(), text.data() + text.size());
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ui.note_last_item();
  ui.describe({id, "list-item", label, selected ? "selected" : "", true, {min.x, min.y, max.x, max.y}});

  if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
    open_entry(remote, entry, intents);
  } else if (clicked) {
    remote.keyboard_row = entry.name;
    if (ImGui::GetIO().KeyCtrl) {
      if (!remote.selection.erase(entry.name)) remote.selection.insert(entry.name);
    } else {
      remote.selection = {entry.name};
    }
  }
  if (hovered) {
    if (const std::string text = hover_text(entry); !text.empty()) ImGui::SetTooltip("%s", text.c_str());
  }
  if (cursor && remote.menu_choice) {
    // Opened by the keyboard: a window that takes no focus, so that the keyboard stays in the list
    // (a popup's focus, once it closed, would hand the keyboard to the text).
    ImGui::SetNextWindowPos(ImVec2(at.x + 24, at.y + LISTING_ROW_HEIGHT));
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                       ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                                       ImGuiWindowFlags_NoSavedSettings;
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::GetStyleColorVec4(ImGuiCol_PopupBg));
    if (ImGui::Begin("###remote-row-keys-menu", nullptr, flags)) {
      ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
      if (row_menu(remote, entry, true, intents)) remote.menu_choice.reset();
    }
    ImGui::End();
    ImGui::PopStyleColor();
  } else if (ImGui::BeginPopupContextItem("row-menu")) {
    if (row_menu(remote, entry, false, intents)) ImGui::CloseCurrentPopup();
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

// The keys of the focused list: Up, Down, Home, End, Page Up and Page Down move its row (the
// selection follows), Enter opens it, F2 renames, Delete deletes, the menu key or Shift+F10 opens
// its menu, Tab and Shift+Tab leave the list for the panel's first control.
void listing_keys(brisa::ui::Ui& ui, RemoteUiState& remote, std::span<const std::size_t> rows,
                  brisa::ui::WidgetId list_id, std::size_t& cursor, BrowserPanelIntents& intents) {
  using brisa::ui::ToolkitKey;
  ui.keep_navigation_keys(list_id, {ToolkitKey::Tab, ToolkitKey::ArrowUp, ToolkitKey::ArrowDown, ToolkitKey::Enter, ToolkitKey::Space});
  if (remote.menu_choice) {
    // The row's menu is open: the keys are its.
    if (key_pressed(ui, ToolkitKey::ArrowDown)) ++*remote.menu_choice;
    if (key_pressed(ui, ToolkitKey::ArrowUp) && *remote.menu_choice > 0) --*remote.menu_choice;
    remote.menu_pick = key_pressed(ui, ToolkitKey::Enter);
    remote.menu_close = key_pressed(ui, ToolkitKey::Escape);
    return;
  }
  const std::size_t last = rows.size() - 1, page = 10;
  const std::size_t before = cursor;
  if (key_pressed(ui, ToolkitKey::ArrowDown)) cursor = std::min(cursor + 1, last);
  if (key_pressed(ui, ToolkitKey::ArrowUp)) cursor = cursor > 0 ? cursor - 1 : 0;
  if (key_pressed(ui, ToolkitKey::PageDown)) cursor = std::min(cursor + page, last);
  if (key_pressed(ui, ToolkitKey::PageUp)) cursor = cursor > page ? cursor - page : 0;
  if (key_pressed(ui, ToolkitKey::Home)) cursor = 0;
  if (key_pressed(ui, ToolkitKey::End)) cursor = last;
  const remote::RemoteEntry& entry = remote.entries[rows[cursor]];
  if (cursor != before || !remote.keyboard_row) {
    remote.keyboard_row = entry.name;
    remote.selection = {entry.name};
    remote.scroll_to_keyboard_row = true;
  }
  if (key_pressed(ui, ToolkitKey::Enter)) {
    open_entry(remote, entry, intents);
    // A folder entered keeps the keyboard in its list.
    remote.focus_listing = intents.folder_to_list.has_value();
  }
  if (key_pressed(ui, ToolkitKey::F2)) intents.name_to_rename = entry.name;
  if (key_pressed(ui, ToolkitKey::Delete))
    intents.entries_to_delete = std::vector<std::pair<std::string, bool>>{{entry.name, is_folder_like(entry)}};
  if (key_pressed(ui, ToolkitKey::Menu) || key_pressed(ui, ToolkitKey::F10, true)) remote.menu_choice = 0;
  // Tab and Shift+Tab go on round the panel's controls, never to the text.
  if (key_pressed(ui, ToolkitKey::Tab) || key_pressed(ui, ToolkitKey::Tab, true)) {
    ui.surrender_focus(list_id);
    intents.leave_listing = key_pressed(ui, ToolkitKey::Tab) ? 1 : -1;
  }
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
  // The list is one keyboard widget: Tab reaches no row, the arrows move the keyboard's row.
  const brisa::ui::WidgetId list_id = brisa::ui::stable_id("remote-listing");
  const ImVec2 top = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
  ui.note_widget(list_id, {top.x, top.y, top.x + size.x, top.y + size.y});
  if (std::exchange(remote.focus_listing, false)) {
    ui.request_focus(list_id);
    intents.listing_took_keyboard = true;
  }
  std::size_t cursor = 0;
  if (remote.keyboard_row) {
    const auto named = std::ranges::find_if(rows, [&](std::size_t row) { return remote.entries[row].name == *remote.keyboard_row; });
    if (named != rows.end()) cursor = static_cast<std::size_t>(named - rows.begin());
  }
  if (ui.has_focus(list_id)) listing_keys(ui, remote, rows, list_id, cursor, intents);
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(rows.size()), LISTING_ROW_HEIGHT + ImGui::GetStyle().ItemSpacing.y);
  // The keyboard's row is drawn even when scrolled away: it scrolls into view, its menu opens.
  clipper.ForceDisplayRangeByIndices(static_cast<int>(cursor), static_cast<int>(cursor) + 1);
  while (clipper.Step())
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
      show_row(ui, remote, remote.entries[rows[static_cast<std::size_t>(i)]], static_cast<std::size_t>(i) == cursor, intents);
  // A row clicked takes the keyboard too, as the File View's rows do.
  // A row pressed is the active item by now: the window counts as hovered all the same.
  if (ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) && ImGui::IsMouseClicked(ImGuiMouseButton_Left))
    ui.request_focus(list_id);
  // A file opened takes the keyboard to its text.
  if (intents.file_to_open) ui.surrender_focus(list_id);
}

}  // namespace penwright::remote_ui
