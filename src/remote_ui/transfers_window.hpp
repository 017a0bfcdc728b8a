// The Uploads/Downloads window and the progress bar it shares with the Remote Files panel.
#pragma once

#include <cstdint>
#include <string>

#include "remote_ui/remote_state.hpp"

namespace brisa::ui {
class Ui;
}

namespace penwright::remote_ui {

// Drawn while `transfers_window_open`; its Cancel, Clear Finished and close are carried out after.
void show_transfers_window(brisa::ui::Ui& ui, RemoteUiState& remote);
// done ÷ total when the total is known and not 0; else an empty bar with a moving band, repainted
// every 50 ms while it is drawn.
void transfer_bar(brisa::ui::Ui& ui, const TransferRow& row, float width, const std::string& text);
// Sets the row's cancel flag; the row stays running until the worker reports. Unknown ids: nothing.
void cancel_transfer(RemoteUiState& remote, std::uint64_t transfer_id);
// Drops done, failed and cancelled rows, keeping the running ones in order.
void clear_finished_transfers(RemoteUiState& remote);

}  // namespace penwright::remote_ui
