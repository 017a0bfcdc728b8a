// The one interface behind which FTP, FTPS and SFTP servers look alike, the records it exchanges,
// and what one connection attempt is given.
//
// Remote paths are UTF-8 texts with "/" as the separator, passed on as the caller gives them: one
// that begins with "/" is absolute, any other is relative to the backend's current folder, and the
// empty path names that folder.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "penwright-remote/error.hpp"

namespace penwright::remote {

// Times read from servers are UTC and hold whole seconds at most.
using RemoteTime = std::chrono::sys_seconds;

enum class EntryKind : std::uint8_t { File, Folder, Symlink, Other };

// One entry of a folder listing.
struct RemoteEntry {
  std::string name;  // inside its folder, without any folder part
  EntryKind kind = EntryKind::File;
  std::optional<std::uint64_t> size;
  std::optional<RemoteTime> modified;
  std::optional<std::string> permissions;  // as the backend builds it from the listing
  std::optional<std::string> link_target;
  friend bool operator==(const RemoteEntry&, const RemoteEntry&) = default;
};

// What stat gives; either part may be missing when the server does not tell it.
struct RemoteStat {
  std::optional<std::uint64_t> size;
  std::optional<RemoteTime> modified;
  friend bool operator==(const RemoteStat&, const RemoteStat&) = default;
};

// An entry itself, a link not followed: its kind, its permission bits (0o777) when the server
// shows them, and a link's target as stored (relative or absolute) when it can be read.
struct FileFacts {
  EntryKind kind = EntryKind::File;
  std::optional<std::uint32_t> mode;
  std::optional<std::string> link_target;
  friend bool operator==(const FileFacts&, const FileFacts&) = default;
};

// What a transfer has moved in this call, and what it will have moved when it ends, when known.
struct TransferProgress {
  std::uint64_t done = 0;
  std::optional<std::uint64_t> total;
  friend bool operator==(const TransferProgress&, const TransferProgress&) = default;
};

// Called synchronously on the calling thread after each chunk (once with 0 of 0 for an empty
// upload); it must be cheap and must not fail.
using ProgressCallback = std::function<void(const TransferProgress&)>;
// Handed a downloaded file's bytes in order as they arrive, each byte once, on the calling thread;
// the view lasts for the call only.
using ReceivedBytes = std::function<void(std::string_view piece)>;
// Set by another thread to stop a transfer; the library only reads it, between chunks.
using CancelFlag = std::atomic<bool>;

// What the user supplied for one connection attempt.
struct Credentials {
  std::optional<std::string> password;
  std::optional<std::string> passphrase;            // of the account's key file
  std::optional<std::string> accepted_fingerprint;  // a host key accepted after UnknownHostKey
};

// The trust settings of an FTPS connection: extra roots in DER form and whether they alone count.
struct TlsTrust {
  std::vector<std::string> extra_roots;
  bool only_extra_roots = false;
};

struct Encryption {
  bool control = false;
  bool data = false;
  friend bool operator==(const Encryption&, const Encryption&) = default;
};

// A connected FTP, FTPS or SFTP session, used by one thread at a time. Every operation that can fail
// returns a RemoteError and leaves the backend usable unless its connection is gone.
//
// A base destructor cannot reach an override, so each backend's own destructor calls its close().
class RemoteBackend {
public:
  virtual ~RemoteBackend() = default;

  virtual RemoteResult<std::string> current_dir() = 0;
  virtual RemoteResult<void> change_dir(std::string_view path) = 0;
  virtual RemoteResult<std::vector<RemoteEntry>> list_dir(std::string_view path) = 0;
  // Size and time of a file.
  virtual RemoteResult<RemoteStat> stat(std::string_view path) = 0;
  // The whole file; `cancel` is read before the first chunk and after each.
  virtual RemoteResult<std::string> read_file(std::string_view path, const ProgressCallback& progress,
                                              const CancelFlag& cancel) = 0;
  // The whole file handed to `received` as it arrives and kept nowhere else, so that the caller can
  // work on the bytes during the transfer without holding the file twice. A backend that cannot
  // hand out pieces hands the whole file at once at the end.
  virtual RemoteResult<void> read_file_to(std::string_view path, const ProgressCallback& progress,
                                          const CancelFlag& cancel, const ReceivedBytes& received);
  // Creates the file or replaces its content; `cancel` is read before each chunk. `create_mode`
  // gives a new file its permission bits from the start, where the protocol allows it.
  virtual RemoteResult<void> write_file(std::string_view path, std::string_view bytes, const ProgressCallback& progress,
                                        const CancelFlag& cancel,
                                        std::optional<std::uint32_t> create_mode = std::nullopt) = 0;
  virtual RemoteResult<void> rename(std::string_view from, std::string_view to) = 0;
  virtual RemoteResult<void> delete_file(std::string_view path) = 0;
  virtual RemoteResult<void> make_dir(std::string_view path) = 0;
  virtual RemoteResult<void> remove_dir(std::string_view path) = 0;
  virtual Encryption encryption() const = 0;
  // Whether rename onto an existing name replaces that file.
  virtual bool rename_replaces() const = 0;
  // Ends the session; never fails, and a second call is harmless.
  virtual void close() = 0;
  // Asks the server for an answer that changes nothing, so that an idle session whose server side
  // went away is found before the next real request: ConnectionLost then.
  virtual RemoteResult<void> keep_alive() = 0;

  // The entry itself (NotFound when absent), so that a save can keep a link and a mode.
  virtual RemoteResult<FileFacts> file_facts(std::string_view path) = 0;
  // Sets the permission bits (0o777) of an entry.
  virtual RemoteResult<void> set_mode(std::string_view path, std::uint32_t mode) = 0;
};

// `folder` and `name` joined by one "/" unless `folder` is empty or ends with one; nothing is
// normalised.
std::string remote_child_path(std::string_view folder, std::string_view name);

}  // namespace penwright::remote
