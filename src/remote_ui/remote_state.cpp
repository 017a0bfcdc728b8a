// What the remote state answers of itself.
#include "remote_ui/remote_state.hpp"

#include "remote_ui/secret_store.hpp"

namespace penwright::remote_ui {

bool passwords_storable(const RemoteUiState& remote) {
  return secret_tool_available() && !remote.keyring_refusal_reason;
}

void replace_remote_entries(RemoteUiState& remote, std::vector<remote::RemoteEntry> entries) {
  remote.entries = std::move(entries);
  ++remote.entries_generation;
}

}  // namespace penwright::remote_ui
