// Per-user folders, with the ownership checks that make a shared /tmp safe to use.
#include <platform/user_dirs.hpp>

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include <platform/app_dirs.hpp>

namespace platform {
namespace {

// Empty when the folder is ours alone, else why not.
std::string private_folder_problem(const std::filesystem::path& dir) {
  struct stat st {};
  // lstat looks at the name itself, so a symlink fails the next check as "not a folder" even when
  // it leads to a private one.
  if (lstat(dir.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "it is not a folder";
  if (st.st_uid != getuid()) return "it belongs to another user";
  // 077 covers every group and other bit: 0700 passes, while 0750 leaves 050 and is refused.
  if ((st.st_mode & 077) != 0) return "other users have access to it";
  return {};
}

}  // namespace

std::filesystem::path temp_dir() {
  const char* t = std::getenv("TMPDIR");
  return t != nullptr && *t != '\0' ? std::filesystem::path(t) : std::filesystem::path("/tmp");
}

std::expected<std::filesystem::path, std::string> private_runtime_dir() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  // An unset, relative or non-private XDG folder is no error here; it only leads on to the
  // per-user folder under /tmp.
  if (xdg != nullptr && *xdg == '/' && private_folder_problem(xdg).empty()) return std::filesystem::path(xdg);
  std::filesystem::path dir = fmt::format("/tmp/penwright-{}", getuid());
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected(fmt::format("cannot create {}: {}", dir.string(), std::strerror(errno)));
  // mkdir lets an existing name through as EEXIST, so this check has to come after it and decides
  // whether that folder may be used.
  if (std::string why = private_folder_problem(dir); !why.empty())
    return std::unexpected(fmt::format("cannot use {}: {}", dir.string(), why));
  return dir;
}

std::expected<std::filesystem::path, std::string> private_cache_dir(std::string_view name) {
  // The name must stay one component: with operator/=, "/x" would replace the whole path and ".."
  // would climb out of it.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
    return std::unexpected(fmt::format("\"{}\" is not a plain folder name", name));
  std::filesystem::path base;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && *xdg == '/') {
    base = xdg;
  } else if (std::optional<std::filesystem::path> home = home_dir()) {
    base = *home / ".cache";
  } else {
    return std::unexpected(std::string("no home folder is known"));
  }
  std::filesystem::path dir;
  // Iterating "/home/u/.cache" gives "/", "home", "u", ".cache", so each parent is made before its
  // child. These levels are not checked for privacy, since folders such as /home belong to others.
  for (const std::filesystem::path& part : base) {
    dir /= part;
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
      return std::unexpected(fmt::format("cannot create {}: {}", dir.string(), std::strerror(errno)));
  }
  // From here on each level must be ours alone, and is checked before anything is made inside it.
  for (const std::string_view part : {std::string_view("penwright"), name}) {
    dir /= part;
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
      return std::unexpected(fmt::format("cannot create {}: {}", dir.string(), std::strerror(errno)));
    if (std::string why = private_folder_problem(dir); !why.empty())
      return std::unexpected(fmt::format("cannot use {}: {}", dir.string(), why));
  }
  return dir;
}

std::expected<void, IoError> make_private_folders(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> missing;
  // Climbs from the deepest folder to the first that exists. For /a/b/c with only /a there,
  // missing becomes /a/b/c, /a/b.
  for (std::filesystem::path at = dir; !at.empty(); at = at.parent_path()) {
    struct stat st {};
    if (stat(at.c_str(), &st) == 0) break;
    if (errno != ENOENT) return std::unexpected(last_os_error());
    missing.push_back(at);
    // The root is its own parent and would loop for ever; a relative path ends at the empty path
    // instead.
    if (at == at.parent_path()) break;
  }
  // Backwards, so parents come first. EEXIST means that someone else made the folder since the
  // stat.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    if (mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(last_os_error());
  return {};
}

}  // namespace platform
