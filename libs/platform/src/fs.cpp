// POSIX file operations: each system call's failure becomes an IoError carrying its errno.
#include "platform/fs.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/format.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Takes errno as the failed call left it, so it must run straight after that call, before anything
// else can overwrite the value.
std::unexpected<IoError> fail() { return std::unexpected(last_os_error()); }

FileStat from_stat(const struct ::stat& st) {
  FileStat out;
  out.device = st.st_dev;
  out.inode = st.st_ino;
  out.mode = st.st_mode;
  out.uid = st.st_uid;
  out.gid = st.st_gid;
  out.links = st.st_nlink;
  out.size = static_cast<std::uint64_t>(st.st_size);
  out.modified_sec = st.st_mtim.tv_sec;
  out.modified_nsec = st.st_mtim.tv_nsec;
  return out;
}

// Retries when a signal interrupts the open. O_CLOEXEC is set in the same call, so no program
// started from another thread can inherit the descriptor in between. The mode counts only when the
// flags create a file, and the umask is taken off it.
std::expected<File, IoError> open_file(const fs::path& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail();
  return File(fd);
}

// For calls that return 0 on success. Nothing is retried here: an interrupted call comes back as
// an error of kind Interrupted.
std::expected<void, IoError> check(int rc) {
  if (rc != 0) return fail();
  return {};
}

}  // namespace

File& File::operator=(File&& other) noexcept {
  // Without this test a self-move would close the descriptor and then keep its stale number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

// A failed close goes unreported here; callers that need to know must call close() first.
File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

// The caller now owns the descriptor. The -1 left behind tells the destructor and close() that
// there is nothing to close.
int File::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

// Closing an empty or already closed File succeeds and does nothing.
std::expected<void, IoError> File::close() {
  if (fd_ < 0) return {};
  // Linux releases the descriptor even when close reports EINTR: never close it twice.
  return check(::close(release()));
}

bool FileStat::is_link() const { return S_ISLNK(mode); }
bool FileStat::is_directory() const { return S_ISDIR(mode); }
bool FileStat::is_regular() const { return S_ISREG(mode); }
// Looks only at the write bits of owner, group and others: 0444 is read-only, 0644 is not.
bool FileStat::is_read_only() const { return (mode & 0222) == 0; }

// Describes a symbolic link itself, where stat describes what the link leads to.
std::expected<FileStat, IoError> lstat(const fs::path& path) {
  struct ::stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fail();
  return from_stat(st);
}

std::expected<FileStat, IoError> stat(const fs::path& path) {
  struct ::stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail();
  return from_stat(st);
}

std::expected<FileStat, IoError> fstat(const File& file) {
  struct ::stat st {};
  if (::fstat(file.fd(), &st) != 0) return fail();
  return from_stat(st);
}

std::expected<fs::path, IoError> read_link(const fs::path& path) {
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return fail();
    // readlink neither ends the text with a null nor reports truncation, so a completely filled
    // buffer may hold a cut target. A target of exactly 256 bytes therefore goes round again with
    // 512.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      return fs::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::expected<fs::path, IoError> real_path(const fs::path& path) {
  // Given a null buffer, realpath allocates the result with malloc, so it has to go back through
  // free.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return fail();
  return fs::path(resolved.get());
}

std::expected<fs::path, IoError> current_dir() {
  std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
  if (!cwd) return fail();
  return fs::path(cwd.get());
}

// O_EXCL makes an existing name fail with EEXIST, even when it is a dangling symbolic link, so a
// success means this call made the file.
std::expected<File, IoError> create_exclusive(const fs::path& path, mode_t mode) {
  return open_file(path, O_WRONLY | O_CREAT | O_EXCL, mode);
}

// Three outcomes: an open file that has no name and vanishes on close unless it is linked, nullopt
// where such files are not supported so the caller can take another way, or an error.
std::expected<std::optional<File>, IoError> create_unnamed_at(int folder, mode_t mode) {
  int fd;
  do {
    fd = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) return File(fd);
  // Kernels without O_TMPFILE see a plain O_DIRECTORY open for writing (EISDIR); file systems
  // without it say EOPNOTSUPP.
  if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return std::nullopt;
  return fail();
}

std::expected<std::optional<File>, IoError> create_unnamed(const fs::path& folder, mode_t mode) {
  auto dir = open_file(folder, O_RDONLY | O_DIRECTORY);
  if (!dir) return std::unexpected(dir.error());
  // The folder's descriptor closes on return; the new file does not depend on it.
  return create_unnamed_at(dir->fd(), mode);
}

// Gives the unnamed file its name. An existing name is not replaced: linkat fails with EEXIST.
std::expected<void, IoError> link_unnamed_at(const File& file, int folder, const char* name) {
  if (::linkat(file.fd(), "", folder, name, AT_EMPTY_PATH) == 0) return {};
  // Older kernels let only privileged callers link by descriptor, and say ENOENT: the name in /proc
  // needs no privilege.
  if (errno != ENOENT && errno != EPERM) return fail();
  char proc[40];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", file.fd());
  // The /proc entry is itself a symbolic link, so AT_SYMLINK_FOLLOW is needed to link the open
  // file rather than that entry.
  return check(::linkat(AT_FDCWD, proc, folder, name, AT_SYMLINK_FOLLOW));
}

std::expected<void, IoError> link_unnamed(const File& file, const fs::path& path) {
  return link_unnamed_at(file, AT_FDCWD, path.c_str());
}

IoError not_regular_file_error() { return io_error(ErrorKind::NotRegularFile, "not a regular file"); }

IoError too_large_error(std::uint64_t max_bytes) {
  constexpr std::uint64_t mib = std::uint64_t{1} << 20;
  // Whole mebibytes read better: 8388608 gives "8 MiB", while 1572864 is not a multiple and is
  // given in bytes.
  if (max_bytes >= mib && max_bytes % mib == 0)
    return io_error(ErrorKind::TooLarge, fmt::format("the file is larger than {} MiB", max_bytes / mib));
  return io_error(ErrorKind::TooLarge, fmt::format("the file is larger than {} bytes", max_bytes));
}

namespace {

// The kinds open_read refuses, from the attributes of the name or of the open file.
std::optional<IoError> refused_kind(const FileStat& st, Links links) {
  if (st.is_regular()) return std::nullopt;
  if (st.is_directory()) return os_error(EISDIR);
  if (st.is_link() && links == Links::refuse) return os_error(ELOOP);
  return not_regular_file_error();
}

}  // namespace

std::expected<File, IoError> open_read(const fs::path& path, Links links) {
  // Looked at first, so that a device is not even opened (opening some has effects of its own).
  auto named = links == Links::follow ? stat(path) : lstat(path);
  if (!named) return std::unexpected(named.error());
  if (auto refused = refused_kind(*named, links)) return std::unexpected(*refused);
  const int nofollow = links == Links::refuse ? O_NOFOLLOW : 0;
  // If a FIFO took the name after the look, O_NONBLOCK keeps the open from waiting for a writer.
  // O_NOCTTY keeps a terminal from becoming the controlling one.
  auto file = open_file(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | nofollow);
  if (!file) return file;
  // What was opened, which may have taken the name since the look.
  auto opened = fstat(*file);
  if (!opened) return std::unexpected(opened.error());
  if (auto refused = refused_kind(*opened, links)) return std::unexpected(*refused);
  // O_NONBLOCK was wanted only for the open, so it is cleared while the other status flags stay as
  // they are.
  const int flags = ::fcntl(file->fd(), F_GETFL);
  if (flags < 0 || ::fcntl(file->fd(), F_SETFL, flags & ~O_NONBLOCK) != 0) return fail();
  return file;
}

// Does not create a missing file, which fails with ENOENT. The old contents are gone once this
// succeeds.
std::expected<File, IoError> open_truncate(const fs::path& path) { return open_file(path, O_WRONLY | O_TRUNC); }

// Keeps the contents: writing starts at offset 0 and overwrites in place.
std::expected<File, IoError> open_write(const fs::path& path) { return open_file(path, O_WRONLY); }

// Sets disk blocks aside without changing the file's size. False means the file system or kernel
// cannot do it, which is no failure; a full disk is an error. Zero returns early because fallocate
// rejects an empty range.
std::expected<bool, IoError> reserve_space(const File& file, std::uint64_t length) {
  if (length == 0) return true;
  int rc;
  do {
    rc = ::fallocate(file.fd(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length));
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return true;
  if (errno == EOPNOTSUPP || errno == ENOSYS) return false;
  return fail();
}

std::expected<void, IoError> truncate(const File& file, std::uint64_t length) {
  return check(::ftruncate(file.fd(), static_cast<off_t>(length)));
}

// May take fewer bytes than given; write_all is the loop that finishes the job.
std::expected<std::size_t, IoError> write_some(const File& file, std::string_view bytes) {
  ssize_t n = ::write(file.fd(), bytes.data(), bytes.size());
  if (n < 0) return fail();
  return static_cast<std::size_t>(n);
}

// Zero means end of file when size is not zero. The buffer is not null-terminated.
std::expected<std::size_t, IoError> read_some(const File& file, char* buffer, std::size_t size) {
  ssize_t n = ::read(file.fd(), buffer, size);
  if (n < 0) return fail();
  return static_cast<std::size_t>(n);
}

// After an error some of the bytes may already be in the file, and the count is not reported.
std::expected<void, IoError> write_all(const File& file, std::string_view bytes) {
  while (!bytes.empty()) {
    auto n = write_some(file, bytes);
    if (!n) {
      if (n.error().kind == ErrorKind::Interrupted) continue;
      return std::unexpected(n.error());
    }
    // Without this a write that takes nothing would repeat forever.
    if (*n == 0) return std::unexpected(io_error(ErrorKind::WriteZero, "failed to write whole buffer"));
    bytes.remove_prefix(*n);
  }
  return {};
}

std::expected<std::string, IoError> read_file(const fs::path& path, std::uint64_t max_bytes, Links links) {
  auto file = open_read(path, links);
  if (!file) return std::unexpected(file.error());
  std::string out;
  // The size is only a hint for an early refusal and for reserving memory. Files in /proc report 0
  // yet have contents, and a file can grow meanwhile, so the loop below decides.
  if (auto st = fstat(*file); st && st->size > 0) {
    if (st->size > max_bytes) return std::unexpected(too_large_error(max_bytes));
    out.reserve(static_cast<std::size_t>(st->size));
  }
  char buffer[65536];
  for (;;) {
    // One byte past the bound at most, which is enough to tell a file that is too long.
    const std::uint64_t room = max_bytes - std::min<std::uint64_t>(out.size(), max_bytes) + 1;
    auto n = read_some(*file, buffer, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, room)));
    if (!n) {
      if (n.error().kind == ErrorKind::Interrupted) continue;
      return std::unexpected(n.error());
    }
    if (*n == 0) return out;
    out.append(buffer, *n);
    if (out.size() > max_bytes) return std::unexpected(too_large_error(max_bytes));
  }
}

std::expected<void, IoError> fsync(const File& file) { return check(::fsync(file.fd())); }

std::expected<void, IoError> fdatasync(const File& file) { return check(::fdatasync(file.fd())); }

std::expected<void, IoError> fchmod(const File& file, mode_t mode) { return check(::fchmod(file.fd(), mode)); }

std::expected<void, IoError> fchown(const File& file, uid_t uid, gid_t gid) {
  return check(::fchown(file.fd(), uid, gid));
}

// Makes changes to the folder's entries durable, such as a new or renamed file; syncing the file
// alone need not cover its name.
std::expected<void, IoError> sync_dir(const fs::path& folder) {
  auto dir = open_file(folder, O_RDONLY | O_DIRECTORY);
  if (!dir) return std::unexpected(dir.error());
  return fsync(*dir);
}

// Starts writing dirty pages from offset 0 to the end and gives no durability: fsync or fdatasync
// is still needed. The result is dropped because this only spreads the work.
void start_writeback(const File& file) { (void)::sync_file_range(file.fd(), 0, 0, SYNC_FILE_RANGE_WRITE); }

// Replaces an existing target file in one step. Between file systems it fails with EXDEV, which
// becomes CrossesDevices.
std::expected<void, IoError> rename(const fs::path& from, const fs::path& to) {
  return check(std::rename(from.c_str(), to.c_str()));
}

std::expected<void, IoError> hard_link(const fs::path& existing, const fs::path& new_path) {
  return check(::link(existing.c_str(), new_path.c_str()));
}

// Removes the name only; the data lives on while another link or an open descriptor holds it.
std::expected<void, IoError> remove_file(const fs::path& path) { return check(::unlink(path.c_str())); }

mode_t current_umask() {
  // Linux 4.7 and later show the mask in /proc; setting it to read it back races with other threads.
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask);
  }
  // umask can be read only by setting it, so 022 stands in until the next line restores the old
  // mask.
  mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

}  // namespace platform
