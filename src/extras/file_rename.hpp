// Renaming a file in its own folder: the typed name checked, then a rename that never replaces what
// appeared at the new path in the meantime. No toolkit.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace penwright::extras {

// The typed name trimmed of white space; "Enter a file name without folders" when that is empty or
// holds "/" or "\".
std::expected<std::string, std::string> checked_file_name(std::string_view typed);

// The system calls the rename goes through; tests replace them to reach each path.
struct RenameCalls {
  // renameat2 with RENAME_NOREPLACE: 0, or -1 with errno set.
  std::function<int(const char* from, const char* to)> rename_noreplace;
  std::function<void()> before_rename;  // runs just before the first call, for tests
};
RenameCalls system_rename_calls();

// Moves `from` to `to` unless something exists there: "{} already exists" with `to`, or "Could not
// rename: {}" with the system's text. Without the flag (EINVAL) a hard link and an unlink of the old
// name do the same; where neither works, a check and a plain rename.
std::expected<void, std::string> rename_without_replacing(const std::filesystem::path& from,
                                                          const std::filesystem::path& to,
                                                          const RenameCalls& calls = system_rename_calls());

}  // namespace penwright::extras
