// The program's folders on Linux: XDG for the roaming root, /proc for the program file.
#include <platform/app_dirs.hpp>

#include <fmt/format.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace platform {
namespace fs = std::filesystem;

// Works out where the settings folder lies and carries a folder over from its former name.
// config_dir goes through its sources in order: a "portable" file beside the executable,
// PENWRIGHT_CONFIG_DIR, the roaming root, and at last a relative path. The roaming root itself
// falls back from XDG_CONFIG_HOME to the home folder. The lookups answer nullopt instead of
// throwing for a missing value, so each caller simply moves on to its next source.
std::optional<fs::path> program_path() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  if (ec || p.empty()) return std::nullopt;
  // Once the running file was replaced (an update, a rebuild) the link names the old inode with
  // " (deleted)" appended; the plain path is the file that now stands there.
  constexpr std::string_view deleted = " (deleted)";
  if (const std::string& text = p.native(); text.ends_with(deleted)) {
    fs::path plain = text.substr(0, text.size() - deleted.size());
    if (fs::exists(plain, ec)) return plain;
  }
  return p;
}

// An unset, empty or relative HOME sends the lookup to the password database. The entry getpwuid
// returns is shared static storage, so the path is copied out before returning.
std::optional<fs::path> home_dir() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home != '/') {
    const passwd* pw = getpwuid(getuid());
    home = pw != nullptr ? pw->pw_dir : nullptr;
  }
  if (home == nullptr || *home != '/') return std::nullopt;
  return fs::path(home);
}

std::optional<fs::path> roaming_dir() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') return fs::path(xdg);
  if (std::optional<fs::path> home = home_dir()) return *home / ".config";
  return std::nullopt;
}

// The portable file outranks the environment: with /opt/pw/portable present, a program in /opt/pw
// gets /opt/pw/config. The folder returned is neither checked nor created here.
fs::path config_dir() {
  if (std::optional<fs::path> program = program_path(); program && program->has_parent_path()) {
    std::error_code ec;
    const fs::path folder = program->parent_path();
    if (fs::is_regular_file(folder / "portable", ec)) return folder / "config";
  }
  if (const char* dir = std::getenv("PENWRIGHT_CONFIG_DIR"); dir != nullptr && *dir != '\0') return fs::path(dir);
  if (std::optional<fs::path> roaming = roaming_dir()) return *roaming / "penwright";
  return fs::path("penwright");
}

void migrate_former_config_dir() {
  if (std::getenv("PENWRIGHT_CONFIG_DIR") != nullptr) return;
  const std::optional<fs::path> roaming = roaming_dir();
  if (!roaming) return;
  const fs::path former = *roaming / "tassa";
  const fs::path current = *roaming / "penwright";
  std::error_code ec;
  if (!fs::is_directory(former, ec)) return;
  // Anything under the new name, a dangling link included, means there is nothing to migrate.
  if (fs::symlink_status(current, ec).type() != fs::file_type::not_found) return;
  // A rename fails across file systems, for example; the copy then takes over and leaves the
  // former folder in place.
  fs::rename(former, current, ec);
  if (ec) (void)copy_folder_tree(former, current);
}

std::expected<void, std::string> copy_folder_tree(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) return std::unexpected(fmt::format("cannot create {}: {}", to.string(), ec.message()));
  fs::directory_iterator it(from, ec);
  if (ec) return std::unexpected(fmt::format("cannot list {}: {}", from.string(), ec.message()));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path target = to / it->path().filename();
    // The entry's own status is used, so a link to a folder is not descended into and a cycle of
    // links cannot recurse.
    const fs::file_status own = it->symlink_status(ec);
    if (!ec && fs::is_directory(own)) {
      if (auto r = copy_folder_tree(it->path(), target); !r) return r;
      continue;
    }
    if (!ec) fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, ec);
    if (ec) return std::unexpected(fmt::format("cannot copy {}: {}", it->path().string(), ec.message()));
  }
  // A failed increment turns the iterator into the end iterator, so a listing error leaves the
  // loop quietly and shows up here.
  if (ec) return std::unexpected(fmt::format("cannot list {}: {}", from.string(), ec.message()));
  return {};
}

}  // namespace platform
