// The Remote Files panel as drawn: header, account row, status, folder and filter fields, the listing.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include <brisa-ui/string_field.hpp>
#include <fmt/format.h>

#include "app/app.hpp"
#include "app/texts.hpp"
#include "icons/buttons.hpp"
#include "remote_ui/account_manager.hpp"
#include "remote_ui/account_rules.hpp"
#include "remote_ui/remote_listing.hpp"
#include "remote_ui/remote_panel.hpp"
#include "remote_ui/remote_panel_view.hpp"
#include "remote_ui/transfers_window.hpp"
#include "remote_ui/unicode_text.hpp"
#include "view/fonts_ui.hpp"
#include "view/theme_ui.hpp"

namespace penwright::remote_ui {
namespace {

// Draws the Remote Files panel from top to bottom and turns clicks into entries in `intents`,
// which the caller acts on once drawing is over. panel_frame takes the snapshot of connection and
// account that draw_remote_panel and its helpers work from. Connecting, listing, transfers and
// prompts are only recorded, while the folder text, the filter and the recent-files toggle change
// in RemoteUiState at once. Running transfers and recent files are gathered before the listing is
// drawn, because its height is what their rows leave over.
constexpr float glyph_size = 22;

}  // namespace

// Eight dots, one brighter each 50 ms; repaints only while it is drawn.
void spinner(brisa::ui::Ui& ui) {
  ImGui::SameLine();
  const float size = ImGui::GetTextLineHeight();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Draw-list circles take no room in the layout, so the Dummy reserves the square they are
  // painted in.
  ImGui::Dummy(ImVec2(size, size));
  // One step lasts 0.05 s and a full turn 0.4 s: at 1.23 s the quotient is 24, and 24 % 8 lights
  // dot 0.
  const auto step = static_cast<int>(ImGui::GetTime() / 0.05) % 8;
  const ImVec2 centre(at.x + size / 2, at.y + size / 2);
  for (int i = 0; i < 8; ++i) {
    // 0.785398 is an eighth of a turn in radians. Screen y grows downwards, so the bright dot runs
    // clockwise.
    const float angle = static_cast<float>(i) * 0.785398f;
    const ImVec2 dot(centre.x + std::cos(angle) * size * 0.35f, centre.y + std::sin(angle) * size * 0.35f);
    ImGui::GetWindowDrawList()->AddCircleFilled(dot, 1.5f, ImGui::GetColorU32(ImGuiCol_Text, i == step ? 1.0f : 0.3f));
  }
  // Matches the step length above; a longer wait would make the bright dot skip places.
  ui.repaint().request_repaint_after(std::chrono::milliseconds(50));
}

void small_line(brisa::ui::Ui& ui, std::string_view text, view::Rgba colour) {
  ImGui::PushFont(view::fonts::note());
  coloured_text(ui, text, colour);
  ImGui::PopFont();
}

namespace {

// Both buttons are placed from the right edge of the content. With that edge at 292 and a spacing
// of 8, Close starts at 270 and Account Manager at 292 - 44 - 8 = 240.
void header(brisa::ui::Ui& ui, BrowserPanelIntents& intents) {
  app::section_heading("Remote Files");
  const float right = ImGui::GetWindowContentRegionMax().x;
  ImGui::SameLine(right - glyph_size);
  if (icons::glyph_button(ui, "x", "Close").clicked) intents.close = true;
  ImGui::SameLine(right - 2 * glyph_size - ImGui::GetStyle().ItemSpacing.x);
  if (icons::glyph_button(ui, "settings", "Account Manager").clicked) intents.open_manager = true;
}

// The choice of account, with Connect or Disconnect beside it. Console accounts are not offered,
// and a chosen id that is missing or names one shows "Choose an account".
void account_row(brisa::ui::Ui& ui, const RemoteUiState& remote, BrowserPanelIntents& intents) {
  const auto& accounts = remote.account_file.accounts;
  const StoredAccount* chosen = remote.browser_account_id ? find_stored_account(accounts, *remote.browser_account_id) : nullptr;
  const std::string shown = chosen && !chosen->console ? account_display_name(chosen->account) : "Choose an account";
  bool any = false;
  // Keeps 96 for the button on the same line, but the combo never gets narrower than 80.
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 96, 80.0f));
  // Taken under the same ID stack as BeginCombo, so it equals the combo's own id, which
  // ui.describe needs below.
  const ImGuiID combo_id = ImGui::GetID("##remote-account");
  if (ImGui::BeginCombo("##remote-account", shown.c_str())) {
    for (const StoredAccount& stored : accounts) {
      if (stored.console) continue;
      // The account id keeps two accounts with the same display name apart.
      ImGui::PushID(stored.account.id.c_str());
      const bool selected = remote.browser_account_id == stored.account.id;
      const std::string name = account_display_name(stored.account);
      // Picking the current account again is recorded too; carry_out ignores an id equal to
      // browser_account_id.
      if (ImGui::Selectable(name.c_str(), selected)) intents.chosen_account = stored.account.id;
      describe_last(ui, "option", name, selected ? "selected" : "", true);
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ui.note_last_item();
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ui.describe({combo_id, "combo", "remote-account", shown, true, {min.x, min.y, max.x, max.y}});
  ImGui::SameLine();
  // The connection id exists before the connection is up, so Disconnect also serves to give up an
  // attempt still under way.
  if (remote.browser_connection) {
    if (ImGui::Button("Disconnect")) intents.disconnect = true;
    describe_last(ui, "button", "Disconnect", "", true);
  } else {
    ImGui::BeginDisabled(!remote.browser_account_id);
    if (ImGui::Button("Connect")) intents.connect = true;
    ImGui::EndDisabled();
    describe_last(ui, "button", "Connect", "", remote.browser_account_id.has_value());
  }
  // Counts only file-transfer accounts: a store holding nothing but console accounts still gets
  // the link to add one.
  for (const StoredAccount& stored : accounts) any |= !stored.console;
  if (!any) {
    // The explicit size keeps the clickable area to the text; a Selectable would otherwise span
    // the whole row.
    if (ImGui::Selectable("Add an account\u2026", false, 0, ImGui::CalcTextSize("Add an account\u2026"))) intents.open_manager = true;
    describe_last(ui, "link", "Add an account\u2026", "", true);
  }
}

void status_lines(brisa::ui::Ui& ui, const RemoteUiState& remote, const PanelFrame& frame) {
  const view::ThemePalette& palette = view::active_palette();
  if (frame.account) {
    const char* state = frame.connected ? "Connected" : frame.connecting ? "Connecting\u2026" : "Not connected";
    small_line(ui, fmt::format("{} \u00B7 {} \u00B7 {}", state, short_kind_label(*frame.account), frame.account->account.host),
               palette.weak_text);
    if (frame.connecting) spinner(ui);
    // Judged by the account's kind alone, so the warning is there before connecting as well.
    if (!kind_is_encrypted(*frame.account)) {
      small_line(ui, "\u26A0 Unencrypted: the password and files cross the network in clear text", palette.error_text);
    } else if (remote.browser_encryption) {
      // Success colour needs both channels encrypted: control true with data false gives the
      // warning colour.
      const auto [control, data] = *remote.browser_encryption;
      small_line(ui, encryption_label(control, data), control && data ? palette.success_text : palette.warning_text);
    }
  }
  // Outside the account block, since an error such as "Choose an account" comes up when there is
  // no account.
  if (remote.panel_error) small_line(ui, *remote.panel_error, palette.error_text);
}

// ImGui edits the string's own buffer; the + 1 counts the terminating null. When the text outgrows
// the capacity, the resize callback gets `&text` to enlarge it, so the string must outlive the
// call.
bool string_field(const char* id, const char* hint, std::string& text) {
  return ImGui::InputTextWithHint(id, hint, text.data(), text.capacity() + 1, ImGuiInputTextFlags_CallbackResize,
                                  brisa::ui::grow_string, &text);
}

void folder_rows(brisa::ui::Ui& ui, RemoteUiState& remote, BrowserPanelIntents& intents) {
  // Starts from the folder being listed, not from what is typed in the field.
  if (icons::glyph_button(ui, "arrow-left", "Up").clicked) intents.folder_to_list = parent_remote_folder(remote.current_folder);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 30, 60.0f));
  string_field("##remote-folder", "Remote folder", remote.folder_input);
  describe_last(ui, "text-field", "Remote folder", remote.folder_input, true);
  const auto pressed = [](ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false); };
  // Enter ends editing, and so does Tab or a click elsewhere. Testing for the key in the same
  // frame makes only Enter list the typed folder.
  if (ImGui::IsItemDeactivated() && (pressed(ImGuiKey_Enter) || pressed(ImGuiKey_KeyPadEnter)))
    intents.folder_to_list = std::string(trimmed(remote.folder_input));
  ImGui::SameLine();
  if (icons::glyph_button(ui, "redo-2", "Refresh").clicked) intents.folder_to_list = remote.current_folder;
  ImGui::SetNextItemWidth(-FLT_MIN);
  string_field("##remote-filter", "Filter: text or *.ext; *.txt", remote.filter);
  describe_last(ui, "text-field", "Filter", remote.filter, true);
}

// A button of the action row, on the same line as the one before when it still fits there.
bool row_button(brisa::ui::Ui& ui, const char* label, bool first, bool enabled = true) {
  // The width is worked out as the button will have it, so style changes must be pushed before
  // this call.
  const ImGuiStyle& style = ImGui::GetStyle();
  const float width = ImGui::CalcTextSize(label).x + 2 * style.FramePadding.x;
  if (!first) {
    // Item rectangles are in screen coordinates, hence the window position added to the content
    // edge below. With the last button ending at 200, a spacing of 4 and a width of 70, the end is
    // 274: it fits an edge at 290, but not one at 270, where the button starts a new line.
    const float end = ImGui::GetItemRectMax().x + style.ItemSpacing.x + width;
    if (end <= ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x) ImGui::SameLine();
  }
  ImGui::BeginDisabled(!enabled);
  const bool clicked = ImGui::Button(label);
  ImGui::EndDisabled();
  describe_last(ui, "button", label, "", enabled);
  return clicked;
}

void action_row(brisa::ui::Ui& ui, RemoteUiState& remote, BrowserPanelIntents& intents) {
  // Folders stay in `entries` for Delete but are left out of `files`. With folder "a" and file
  // "b.txt" selected, Download takes only "b.txt" and Delete takes both; with "a" alone, Download
  // is disabled.
  const auto entries = selected_listing_entries(remote);
  std::vector<std::string> files;
  for (const auto& [name, folder] : entries)
    if (!folder) files.push_back(name);
  // Compact, so that the four fit one row of the panel's first width.
  const ImGuiStyle& style = ImGui::GetStyle();
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(5, style.FramePadding.y));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, style.ItemSpacing.y));
  if (row_button(ui, "Upload\u2026", true)) intents.upload = true;
  if (row_button(ui, "New Folder\u2026", false)) intents.new_folder = true;
  if (row_button(ui, "Download\u2026", false, !files.empty())) intents.names_to_download = std::move(files);
  if (row_button(ui, "Delete\u2026", false, !entries.empty())) intents.entries_to_delete = entries;
  ImGui::PopStyleVar(2);
  if (remote.listing_pending) spinner(ui);
}

// The pointers lead into remote.transfers, so rows must not be added or removed there while the
// result is in use.
std::vector<const TransferRow*> running_transfer_rows(const RemoteUiState& remote) {
  std::vector<const TransferRow*> rows;
  for (const TransferRow& row : remote.transfers)
    if (std::holds_alternative<TransferState::Running>(row.state.kind)) rows.push_back(&row);
  return rows;
}

void transfer_rows(brisa::ui::Ui& ui, const std::vector<const TransferRow*>& rows, BrowserPanelIntents& intents) {
  // At most four rows, the same limit as in listing_room; change both together.
  for (std::size_t i = 0; i < rows.size() && i < 4; ++i) {
    const TransferRow& row = *rows[i];
    // Each row has a Cancel button with the same label, so the transfer id tells them apart.
    ImGui::PushID(static_cast<int>(row.id));
    const std::string text = row.total_known
                                 ? fmt::format("{} \u00B7 {} / {}", row.name, format_byte_size(row.done), format_byte_size(row.total))
                                 : fmt::format("{} \u00B7 {}", row.name, format_byte_size(row.done));
    transfer_bar(ui, row, std::max(ImGui::GetContentRegionAvail().x - 30, 40.0f), text);
    ImGui::SameLine();
    if (icons::glyph_button(ui, "x", "Cancel").clicked) intents.transfer_to_cancel = row.id;
    ImGui::PopID();
  }
}

// The toggle acts at once on the rows below, but the listing above was already sized with the old
// value and follows in the next frame.
void recent_section(brisa::ui::Ui& ui, RemoteUiState& remote, const std::vector<RecentRow>& rows, BrowserPanelIntents& intents) {
  if (ImGui::Selectable("Recent Remote Files", remote.recent_expanded, 0, ImGui::CalcTextSize("Recent Remote Files")))
    remote.recent_expanded = !remote.recent_expanded;
  describe_last(ui, "toggle", "Recent Remote Files", remote.recent_expanded ? "on" : "", true);
  ImGui::SameLine();
  if (ImGui::Selectable("Uploads/Downloads", false, 0, ImGui::CalcTextSize("Uploads/Downloads")))
    intents.toggle_transfers_window = true;
  describe_last(ui, "button", "Uploads/Downloads", "", true);
  if (!remote.recent_expanded) return;
  if (rows.empty()) return muted_text(ui, "No recent remote files");
  ImGui::PushFont(view::fonts::note());
  // The limit of eight is also the one listing_room reckons with.
  for (std::size_t i = 0; i < rows.size() && i < 8; ++i) {
    const RecentRow& row = rows[i];
    // File and account names can repeat, so the index keeps the rows' ids distinct.
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::Selectable(fmt::format("{} \u2014 {}", remote_file_name(row.path), row.account_name).c_str()))
      intents.recent_to_open = std::pair{row.account_id, row.path};
    // The path goes through "%s" because a percent sign in it would otherwise be read as a format.
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", row.path.c_str());
    ImGui::PopID();
  }
  ImGui::PopFont();
}

}  // namespace

// `connected` and `connecting` are never both true, and both are false without a connection id.
// The account is a copy, so it stays usable while carry_out changes the state.
PanelFrame panel_frame(const RemoteUiState& remote) {
  PanelFrame frame;
  if (remote.browser_connection) {
    const auto it = remote.connections.find(*remote.browser_connection);
    // An id with no entry in `connections` counts as still connecting.
    frame.connected = it != remote.connections.end() && it->second.connected;
    frame.connecting = !frame.connected;
  }
  if (remote.browser_account_id)
    if (const StoredAccount* found = find_stored_account(remote.account_file.accounts, *remote.browser_account_id))
      frame.account = *found;
  return frame;
}

void draw_remote_panel(brisa::ui::Ui& ui, RemoteUiState& remote, const PanelFrame& frame, BrowserPanelIntents& intents) {
  header(ui, intents);
  account_row(ui, remote, intents);
  status_lines(ui, remote, frame);
  // Only the folder, filter and action rows are disabled; the header and account row stay live, or
  // nobody could press Connect.
  ImGui::BeginDisabled(!frame.connected);
  folder_rows(ui, remote, intents);
  action_row(ui, remote, intents);
  ImGui::EndDisabled();
  ImGui::Separator();
  const auto running = running_transfer_rows(remote);
  const auto recent = recent_remote_rows(remote);
  // With 600 available, two running transfers and three recent files shown, listing_room gives 48
  // + 60 + 30 = 138, leaving 600 - 138 - 12 = 450. In a low window the list keeps 80.
  const float height = std::max(ImGui::GetContentRegionAvail().y - listing_room(running.size(), remote.recent_expanded, recent.size()) - 12, 80.0f);
  // The area is no stop of Tab either: the list is reached past the panel's last control, where it
  // takes its own keys.
  ImGui::PushItemFlag(ImGuiItemFlags_NoNav | ImGuiItemFlags_NoTabStop, true);
  if (ImGui::BeginChild("remote-list", ImVec2(0, height))) show_remote_listing(ui, remote, frame.connected, frame.connecting, intents);
  // Needed even when BeginChild returns false, as ImGui requires the pair to match.
  ImGui::EndChild();
  ImGui::PopItemFlag();
  ImGui::Separator();
  transfer_rows(ui, running, intents);
  recent_section(ui, remote, recent, intents);
}

// Counts are capped as the drawing loops cap them. Six transfers count as four, 96; collapsed that
// makes 126, and expanded with ten recent files 96 + 160 + 30 = 286. An empty expanded section
// takes 50, for its heading and the line saying there are none.
float listing_room(std::size_t running_transfers, bool recent_expanded, std::size_t recent_rows) {
  const float transfers = 24.0f * static_cast<float>(std::min<std::size_t>(running_transfers, 4));
  if (!recent_expanded) return transfers + 30;
  if (recent_rows == 0) return transfers + 50;
  return transfers + 20.0f * static_cast<float>(std::min<std::size_t>(recent_rows, 8)) + 30;
}

// A name without an entry is passed over but stays in the selection, so the result can be empty
// while the selection is not.
std::vector<std::pair<std::string, bool>> selected_listing_entries(RemoteUiState& remote) {
  std::vector<std::pair<std::string, bool>> entries;
  for (const std::string& name : remote.selection)
    if (const auto* entry = find_listed_entry(remote.listing_rows, remote.entries, remote.entries_generation, name))
      entries.emplace_back(name, is_folder_like(*entry));
  return entries;
}

// Entries whose account is gone are skipped here yet stay in the account file. Names are looked up
// on each call, so a renamed account shows its new name.
std::vector<RecentRow> recent_remote_rows(const RemoteUiState& remote) {
  std::vector<RecentRow> rows;
  for (const RecentRemote& recent : remote.account_file.recent)
    if (const StoredAccount* account = find_stored_account(remote.account_file.accounts, recent.account_id))
      rows.push_back({recent.account_id, recent.path, account_display_name(account->account)});
  return rows;
}

}  // namespace penwright::remote_ui
