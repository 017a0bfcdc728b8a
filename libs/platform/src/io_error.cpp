// errno to error kind and "(os error N)" text.
#include "platform/io_error.hpp"

#include <cerrno>
#include <cstring>
#include <fmt/format.h>

namespace platform {

// Several codes may share a kind, and unlisted ones become Other; os_error keeps the number beside
// the kind, so the exact cause is not lost.
ErrorKind kind_of_errno(int errnum) {
  switch (errnum) {
    case ENOENT: return ErrorKind::NotFound;
    case EACCES:
    case EPERM: return ErrorKind::PermissionDenied;
    case EROFS: return ErrorKind::ReadOnlyFilesystem;
    case EEXIST: return ErrorKind::AlreadyExists;
    case ENOSPC:
    case EDQUOT: return ErrorKind::StorageFull;
    case EXDEV: return ErrorKind::CrossesDevices;
    case EBUSY: return ErrorKind::ResourceBusy;
    case EINVAL: return ErrorKind::InvalidInput;
    case EISDIR: return ErrorKind::IsADirectory;
    case ENOTDIR: return ErrorKind::NotADirectory;
    case ELOOP: return ErrorKind::FilesystemLoop;
    case EINTR: return ErrorKind::Interrupted;
    default: return ErrorKind::Other;
  }
}

// ENOENT, for example, gives "No such file or directory (os error 2)" in the C locale.
std::string os_error_text(int errnum) {
  char buffer[256];
  // The GNU strerror_r returns its text, which may or may not be the buffer.
  const char* text = strerror_r(errnum, buffer, sizeof buffer);
  return fmt::format("{} (os error {})", text, errnum);
}

IoError os_error(int errnum) { return IoError{kind_of_errno(errnum), errnum, os_error_text(errnum)}; }

IoError last_os_error() { return os_error(errno); }

// For failures found by the program itself: the code 0 says that no errno lies behind them.
IoError io_error(ErrorKind kind, std::string text) { return IoError{kind, 0, std::move(text)}; }

// Changes only the wording, so callers that test the kind or code still get the same answer.
IoError with_text(const IoError& error, std::string text) {
  return IoError{error.kind, error.os_code, std::move(text)};
}

}  // namespace platform
