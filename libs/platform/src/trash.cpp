// The freedesktop Trash: choosing the Trash of the file's file system, writing the ".trashinfo"
// record exclusively, and the rename that moves the file. Nothing here ever copies a file.
#include <platform/desktop.hpp>

#include <fcntl.h>
#include <fmt/format.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <platform/app_dirs.hpp>

namespace platform {
namespace fs = std::filesystem;
namespace {

// How many names after the first one a move tries before it gives up.
constexpr int kNameTries = 10'000;

std::string errno_text() { return std::strerror(errno); }

// Empty when `dir` is a folder (not a link) of ours, and with `closed` one others cannot enter;
// else why not.
std::string own_folder_problem(const fs::path& dir, bool closed) {
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) return fmt::format("{}: {}", dir.string(), errno_text());
  if (!S_ISDIR(st.st_mode)) return fmt::format("{} is not a folder", dir.string());
  if (st.st_uid != getuid()) return fmt::format("{} belongs to another user", dir.string());
  if (closed && (st.st_mode & 077) != 0) return fmt::format("other users have access to {}", dir.string());
  return {};
}

// Makes `dir` (0700) when it is missing; then why it cannot be used, or empty.
std::string make_own_folder(const fs::path& dir, bool closed) {
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fmt::format("cannot create {}: {}", dir.string(), errno_text());
  return own_folder_problem(dir, closed);
}

std::optional<fs::path> data_home() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') return fs::path(xdg);
  if (std::optional<fs::path> home = home_dir()) return *home / ".local" / "share";
  return std::nullopt;
}

// The device of `path`, or of its nearest existing folder above it.
std::optional<dev_t> device_at_or_above(fs::path path) {
  for (;;) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) return st.st_dev;
    if (!path.has_relative_path()) return std::nullopt;
    path = path.parent_path();
  }
}

// Makes each missing folder from the root down to `dir`, new ones 0700.
std::string make_folders(const fs::path& dir) {
  fs::path at;
  for (const fs::path& part : dir) {
    at /= part;
    if (mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) return fmt::format("cannot create {}: {}", at.string(), errno_text());
  }
  return {};
}

// The topmost folder above `folder` on device `dev`: the mount point of its file system.
fs::path mount_top(fs::path folder, dev_t dev) {
  while (folder.has_relative_path()) {
    struct stat st {};
    const fs::path up = folder.parent_path();
    if (stat(up.c_str(), &st) != 0 || st.st_dev != dev) break;
    folder = up;
  }
  return folder;
}

struct TrashPlace {
  fs::path trash;   // holds files/ and info/
  fs::path top;     // what a relative Path is relative to; empty for the home Trash (absolute Paths)
};

// The mount's shared ".Trash" (a real folder with the sticky bit) with our own folder in it, else
// our ".Trash-$UID"; why neither serves.
std::expected<TrashPlace, std::string> mount_trash(const fs::path& top) {
  const std::string uid = std::to_string(getuid());
  struct stat st {};
  const fs::path shared = top / ".Trash";
  if (lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0 &&
      make_own_folder(shared / uid, true).empty())
    return TrashPlace{shared / uid, top};
  const fs::path own = top / (".Trash-" + uid);
  if (std::string why = make_own_folder(own, true); !why.empty()) return std::unexpected(std::move(why));
  return TrashPlace{own, top};
}

std::expected<TrashPlace, std::string> trash_for(dev_t dev, const fs::path& folder) {
  if (const std::optional<fs::path> data = data_home()) {
    const fs::path home_trash = *data / "Trash";
    if (device_at_or_above(home_trash) == dev) {
      if (std::string why = make_folders(home_trash); !why.empty()) return std::unexpected(std::move(why));
      return TrashPlace{home_trash, {}};
    }
  }
  return mount_trash(mount_top(folder, dev));
}

// "name", then "name_2", "name_3", … with the number before the extension ("a_2.txt").
std::string name_variant(const std::string& name, int n) {
  if (n == 1) return name;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return fmt::format("{}_{}", name, n);
  return fmt::format("{}_{}{}", name.substr(0, dot), n, name.substr(dot));
}

std::string local_deletion_date() {
  const time_t now = time(nullptr);
  tm local {};
  localtime_r(&now, &local);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::string trash_info_path(std::string_view path) {
  std::string out;
  for (const char c : path) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || c == '/' || c == '-' || c == '_' ||
        c == '.' || c == '~')
      out += c;
    else
      out += fmt::format("%{:02X}", b);
  }
  return out;
}

std::expected<fs::path, std::string> move_to_trash(const fs::path& path) {
  const auto fail = [&](std::string_view why) {
    return std::unexpected(fmt::format("cannot move {} to the Trash: {}", path.string(), why));
  };
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec).lexically_normal();
  if (ec) return fail(ec.message());
  if (!absolute.has_filename()) absolute = absolute.parent_path();
  const std::string name = absolute.filename().string();
  if (!absolute.has_relative_path() || name == "." || name == "..") return fail("it is not a file or folder");
  // The folder is resolved, the file itself is not: a link goes to the Trash as a link.
  const fs::path folder = fs::canonical(absolute.parent_path(), ec);
  if (ec) return fail(ec.message());
  const fs::path source = folder / name;
  struct stat st {};
  if (lstat(source.c_str(), &st) != 0) return fail(errno_text());

  const auto place = trash_for(st.st_dev, folder);
  if (!place) return fail(place.error());
  const fs::path files = place->trash / "files", info = place->trash / "info";
  // On a shared mount these lie in a closed folder of ours; in the home Trash others may have been
  // let in by whatever made it, which is the user's choice.
  for (const fs::path& dir : {files, info})
    if (std::string why = make_own_folder(dir, false); !why.empty()) return fail(why);
  const std::string recorded = place->top.empty() ? source.string() : source.lexically_relative(place->top).string();
  const std::string record = fmt::format("[Trash Info]\nPath={}\nDeletionDate={}\n", trash_info_path(recorded),
                                         local_deletion_date());

  for (int n = 1; n <= kNameTries; ++n) {
    const std::string candidate = name_variant(name, n);
    const fs::path info_file = info / (candidate + ".trashinfo");
    const int fd = open(info_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return fail(fmt::format("{}: {}", info_file.string(), errno_text()));
    const bool written = write_all(fd, record);
    const int write_error = errno;
    ::close(fd);
    if (!written) {
      ::unlink(info_file.c_str());
      return fail(fmt::format("{}: {}", info_file.string(), std::strerror(write_error)));
    }
    const fs::path target = files / candidate;
    int moved = renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    // A file system without RENAME_NOREPLACE: the name is free as far as lstat can tell.
    if (moved != 0 && errno == EINVAL && lstat(target.c_str(), &st) != 0) moved = ::rename(source.c_str(), target.c_str());
    if (moved == 0) return target;
    const int move_error = errno;
    ::unlink(info_file.c_str());
    if (move_error == EEXIST) continue;  // a file without a record holds this name
    return fail(std::strerror(move_error));
  }
  return fail("every name in the Trash is taken");
}

}  // namespace platform
