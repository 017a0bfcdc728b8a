// Operating-system errors as values: a kind callers can test, the errno it came from, and the text users see.
#pragma once

#include <string>

namespace platform {

// Kinds are what callers branch on; raw errno numbers differ between systems, kinds do not.
enum class ErrorKind {
  NotFound,
  PermissionDenied,  // EACCES and EPERM
  ReadOnlyFilesystem,
  AlreadyExists,
  StorageFull,  // ENOSPC and EDQUOT
  CrossesDevices,
  ResourceBusy,
  InvalidInput,
  IsADirectory,
  NotADirectory,
  FilesystemLoop,
  Interrupted,
  WriteZero,  // a write that made no progress
  UnexpectedEof,
  NotRegularFile,  // a pipe, a device or a socket where a file was expected
  TooLarge,        // longer than the bound its reader set
  Other,
};

struct IoError {
  ErrorKind kind = ErrorKind::Other;
  int os_code = 0;  // the errno behind it, 0 when the error did not come from the system
  std::string text;

  friend bool operator==(const IoError&, const IoError&) = default;
};

ErrorKind kind_of_errno(int errnum);

// "{strerror} (os error {errnum})", the form every message of the editor embeds.
std::string os_error_text(int errnum);

// The error for errno `errnum`, with its kind and os_error_text.
IoError os_error(int errnum);

// The error for the current errno.
IoError last_os_error();

// An error of the given kind that did not come from the system.
IoError io_error(ErrorKind kind, std::string text);

// The same error (kind and errno kept) with a new text.
IoError with_text(const IoError& error, std::string text);

}  // namespace platform
