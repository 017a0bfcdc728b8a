// Remote documents: opening a remote file into a tab, saving a bound document back to its server,
// and what the tabs, the close prompt and the status bar show of the binding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "remote_ui/remote_session.hpp"

namespace penwright::app {
struct App;
struct DocumentEntry;
}  // namespace penwright::app

namespace penwright::remote_ui {

// Brings forward a tab that shows the file, else asks the account's connection for it.
void open_remote_file(app::App& app, const StoredAccount& account, const std::string& path);

enum class RemoteSaveAnswer : std::uint8_t { TakenOver = 0, NotRemote = 2 };
// Called first by every save of a document: a bound document is uploaded instead.
RemoteSaveAnswer upload_saved_remote_document(app::App& app, std::uint64_t document_id);
void upload_active_document(app::App& app, std::uint64_t document_id, const StoredAccount& account,
                            const std::string& remote_path, std::optional<RemoteStamp> expected, bool new_file);
void open_save_to_prompt(app::App& app, std::uint64_t document_id);

// The pump's part for a file read from a server and an upload that ended.
void apply_opened(app::App& app, RemoteEvent::Opened opened);
void apply_saved(app::App& app, std::uint64_t connection_id, RemoteEvent::Saved saved);

// "{host}:{path}" of a bound document: its hover text and its name in the close prompt.
std::optional<std::string> remote_document_name(const app::DocumentEntry& entry);
bool upload_in_flight(const app::App& app, std::uint64_t document_id);

struct RemoteStatusItem {
  std::string text;
  bool problem = false;
  friend bool operator==(const RemoteStatusItem&, const RemoteStatusItem&) = default;
};
std::vector<RemoteStatusItem> remote_status_items(const app::App& app);

// Opens the recent remote file at `index`; false when there is none or its account is gone.
bool open_recent_remote_file(app::App& app, std::size_t index);

// The Recent Remote Files menu: "{path} — {account}", or the path alone when the account is gone.
std::vector<std::string> recent_remote_labels(const RemoteUiState& remote);

}  // namespace penwright::remote_ui
