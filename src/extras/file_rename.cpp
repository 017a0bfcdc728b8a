/*
 * Checks a typed file name and moves a file to a new path without overwriting what is there. The
 * rename tries three ways in turn: the system's no-replace rename, a hard link followed by an
 * unlink, then an existence check with a plain rename. It moves on only when a way is unavailable,
 * and an existing target ends it at once.
 */
#include "extras/file_rename.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "lang/chars.hpp"

namespace penwright::extras {

namespace {

std::string already_exists(const std::filesystem::path& to) { return fmt::format("{} already exists", to.string()); }
std::string could_not_rename(int error) { return fmt::format("Could not rename: {}", std::strerror(error)); }

}  // namespace

std::expected<std::string, std::string> checked_file_name(std::string_view typed) {
  const std::string_view name = lang::trim(typed);
  // Tested after trimming, so a name of blanks alone is refused as empty.
  if (name.empty() || name.find_first_of("/\\") != std::string_view::npos)
    return std::unexpected("Enter a file name without folders");
  return std::string(name);
}

RenameCalls system_rename_calls() {
  return {[](const char* from, const char* to) { return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE); },
          {}};
}

std::expected<void, std::string> rename_without_replacing(const std::filesystem::path& from,
                                                          const std::filesystem::path& to, const RenameCalls& calls) {
  if (calls.before_rename) calls.before_rename();
  if (calls.rename_noreplace(from.c_str(), to.c_str()) == 0) return {};
  if (errno == EEXIST) return std::unexpected(already_exists(to));
  // These two codes mean the call or its flag is not supported; any other error is final.
  if (errno != EINVAL && errno != ENOSYS) return std::unexpected(could_not_rename(errno));
  // The file system refuses the flag: a new link fails on an existing name just as well.
  if (::link(from.c_str(), to.c_str()) == 0) {
    if (::unlink(from.c_str()) == 0) return {};
    // Saved first, because the unlink that takes the new link back may overwrite errno.
    const int error = errno;
    ::unlink(to.c_str());
    return std::unexpected(could_not_rename(error));
  }
  if (errno == EEXIST) return std::unexpected(already_exists(to));
  // No hard links here either (a FAT disk): the check and the rename are all there is.
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link also counts as existing.
  if (std::filesystem::exists(std::filesystem::symlink_status(to, ec))) return std::unexpected(already_exists(to));
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(could_not_rename(errno));
  return {};
}

}  // namespace penwright::extras
