// Saving a document to a server without ever leaving a half-written file under its name, without
// overwriting a file that changed since it was opened, and keeping its links and mode.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "penwright-remote/backend.hpp"

namespace penwright::remote {

// The names beside a target into which its bytes are written first, and its old content is moved
// when a rename cannot replace it: ".{name}.penwright-upload" and ".{name}.penwright-old".
std::string upload_temporary_path(std::string_view path);
std::string upload_backup_path(std::string_view path);

struct SafeUploadResult {
  RemoteStat stat;  // of the saved file, as stat reports it afterwards
  // False when the file had a mode that the new content could not be given (the server refused
  // to set it); true too when there was no mode to keep.
  bool mode_kept = true;
  friend bool operator==(const SafeUploadResult&, const SafeUploadResult&) = default;
};

// Saves `bytes` at `path` through `backend`, which this call uses alone. A symbolic link is followed
// (at most 40 of them) and its file gets the bytes; the bytes go to a temporary beside that file
// with its mode, which is then renamed into place (the old file moved to a backup first when a
// rename does not replace). `seen` is what stat said when the document was opened: a file whose
// size or time differs fails with ChangedOnServer and nothing is written. Only write_file sees
// `progress` and `cancel`. Clean-up after a failure never replaces the error reported.
RemoteResult<SafeUploadResult> safe_upload(RemoteBackend& backend, std::string_view path, std::string_view bytes,
                                           const std::optional<RemoteStat>& seen, const ProgressCallback& progress,
                                           const CancelFlag& cancel);

}  // namespace penwright::remote
