// The binding of a document to a remote file: the account and path it came from, the stamp the next
// save expects, and what the status bar shows of the connection.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <penwright-remote/backend.hpp>

namespace penwright::remote_ui {

using RemoteStamp = remote::RemoteStat;
using RemoteCredentials = remote::Credentials;

struct RemoteOrigin {
  std::optional<RemoteStamp> stamp;  // absent: the next save expects nothing
  std::string account_id;
  std::string remote_path;
  std::string account_label;  // account_display_name
  std::string host;           // as stored
  std::string kind_label;     // "FTP", "FTPS", "SFTP", "SSH", "Telnet"
  std::optional<std::filesystem::path> local_path;  // the document's own path when bound
  bool encrypted = false;
  friend bool operator==(const RemoteOrigin&, const RemoteOrigin&) = default;
};

}  // namespace penwright::remote_ui
