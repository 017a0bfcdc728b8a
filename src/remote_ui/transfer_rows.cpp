// The transfer rows' ends.
#include "remote_ui/transfer_rows.hpp"

#include <algorithm>

#include "remote_ui/account_rules.hpp"

namespace penwright::remote_ui {

namespace {

// Records how a transfer ended by overwriting the state of its row, which is looked up by id in
// `remote.transfers`. An unknown id changes nothing. The pointer refers into that container, so
// use it before rows are added or removed.
TransferRow* find_row(RemoteUiState& remote, std::uint64_t transfer_id) {
  auto it = std::ranges::find(remote.transfers, transfer_id, &TransferRow::id);
  return it == remote.transfers.end() ? nullptr : &*it;
}

}  // namespace

const TransferRow* finish_transfer_row(RemoteUiState& remote, std::uint64_t transfer_id,
                                       const std::expected<void, remote::RemoteError>& result) {
  TransferRow* row = find_row(remote, transfer_id);
  if (!row) return nullptr;
  // Cancellation arrives as an error too, so it is tested before the general failure; otherwise a
  // cancelled transfer would show as failed.
  if (result)
    row->state = TransferState{TransferState::Done{}};
  else if (result.error().is<remote::RemoteError::Cancelled>())
    row->state = TransferState{TransferState::Cancelled{}};
  else
    row->state = TransferState{TransferState::Failed{remote_error_kind_label(result.error())}};
  return row;
}

void fail_transfer_row(RemoteUiState& remote, std::uint64_t transfer_id, std::string message) {
  if (TransferRow* row = find_row(remote, transfer_id)) row->state = TransferState{TransferState::Failed{std::move(message)}};
}

std::string_view mode_note(bool mode_kept) { return mode_kept ? std::string_view() : "; its mode could not be kept"; }

}  // namespace penwright::remote_ui
