// The transfer rows' ends: the state a finished transfer leaves in its row.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "remote_ui/remote_state.hpp"

namespace penwright::remote_ui {

// Done, cancelled or failed with the error line; the row, or none when no row has the id.
const TransferRow* finish_transfer_row(RemoteUiState& remote, std::uint64_t transfer_id,
                                       const std::expected<void, remote::RemoteError>& result);
void fail_transfer_row(RemoteUiState& remote, std::uint64_t transfer_id, std::string message);
// "; its mode could not be kept" after an upload that lost the file's mode, else nothing.
std::string_view mode_note(bool mode_kept);

}  // namespace penwright::remote_ui
