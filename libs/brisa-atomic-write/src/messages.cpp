// The sentences that replace the system's error texts, chosen by the error's kind.
#include <fmt/format.h>

#include "brisa-atomic-write/atomic_write.hpp"

namespace brisa::atomic_write {

using platform::ErrorKind;

namespace {
// Rewords a failed step as "cannot save", the path and a reason chosen by the error's kind,
// usually with the system's text in parentheses. save_error_for blames the folder or the disk,
// replace_error_for the move onto the target. Both take `existed` from the caller unchecked, and
// it alone decides whether the sentence ends by saying that the original was not changed.
const char* suffix(bool existed) { return existed ? "; the original file was not changed" : ""; }
}  // namespace

IoError save_error_for(const IoError& error, const fs::path& path, const fs::path& folder, bool existed) {
  const std::string p = path.string();
  switch (error.kind) {
    case ErrorKind::NotFound:
      // A folder that is there can still refuse the name with "not found" (/proc, /sys).
      if (const auto st = platform::stat(folder); st && st->is_directory())
        return with_text(error, fmt::format("cannot save {}: the folder {} does not take new files ({}){}", p,
                                            folder.string(), error.text, suffix(existed)));
      // Reached when the folder cannot be examined or is not a directory.
      return with_text(error, fmt::format("cannot save {}: the folder {} does not exist ({}){}", p, folder.string(),
                                          error.text, suffix(existed)));
    // Both kinds share one sentence; the system's text in parentheses tells them apart.
    case ErrorKind::PermissionDenied:
    case ErrorKind::ReadOnlyFilesystem:
      return with_text(error, fmt::format("cannot save {}: the folder {} is not writable ({}){}", p, folder.string(),
                                          error.text, suffix(existed)));
    case ErrorKind::AlreadyExists:
      // The system's text would only repeat the sentence, so it is left out.
      return with_text(error, fmt::format("cannot save {}: the file already exists{}", p, suffix(existed)));
    case ErrorKind::StorageFull:
      return with_text(error, fmt::format("cannot save {}: the disk is full ({}){}", p, error.text, suffix(existed)));
    default: return with_text(error, fmt::format("cannot save {}: {}{}", p, error.text, suffix(existed)));
  }
}

IoError replace_error_for(const IoError& error, const fs::path& path, bool existed) {
  const std::string p = path.string();
  switch (error.kind) {
    // A rename works only within one file system.
    case ErrorKind::CrossesDevices:
      return with_text(error, fmt::format("cannot save {}: the temporary file is on a different volume than the "
                                          "destination ({}){}",
                                          p, error.text, suffix(existed)));
    // Here the refusal is put down to the file, not to its folder as in save_error_for.
    case ErrorKind::PermissionDenied:
      return with_text(
          error, fmt::format("cannot save {}: the file is locked or read-only ({}){}", p, error.text, suffix(existed)));
    default: return with_text(error, fmt::format("cannot save {}: {}{}", p, error.text, suffix(existed)));
  }
}

}  // namespace brisa::atomic_write
