// The Remote Files panel's drawing, apart from carrying out what it records.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <brisa-ui/ui.hpp>

#include "remote_ui/remote_panel.hpp"
#include "remote_ui/remote_state.hpp"
#include "view/theme.hpp"

namespace penwright::remote_ui {

// What the panel reads of the Browser connection and the chosen account, once per frame.
struct PanelFrame {
  bool connected = false;
  bool connecting = false;
  std::optional<StoredAccount> account;
};

// A recent remote file whose account still exists.
struct RecentRow {
  std::string account_id;
  std::string path;
  std::string account_name;
};

// Eight turning dots after the last item; asks for frames while drawn.
void spinner(brisa::ui::Ui& ui);
// A line in the note font.
void small_line(brisa::ui::Ui& ui, std::string_view text, view::Rgba colour);

PanelFrame panel_frame(const RemoteUiState& remote);
// The height kept under the listing for the running transfers and the Recent Remote Files.
float listing_room(std::size_t running_transfers, bool recent_expanded, std::size_t recent_rows);
// (name, folder-like) of each selected name still in the listing, in the selection's order.
std::vector<std::pair<std::string, bool>> selected_listing_entries(RemoteUiState& remote);
std::vector<RecentRow> recent_remote_rows(const RemoteUiState& remote);
void draw_remote_panel(brisa::ui::Ui& ui, RemoteUiState& remote, const PanelFrame& frame, BrowserPanelIntents& intents);

}  // namespace penwright::remote_ui
