// Test support: the folder backend on POSIX calls.
#include "penwright-remote/testing/folder_backend.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace penwright::remote::testing {

namespace {

// The chunk of a transfer, as SFTP moves it.
constexpr std::size_t chunk_bytes = 32 * 1024;

// Missing paths and paths that run through a plain file both become NotFound. Any other errno
// becomes a Protocol error whose text joins the path and strerror, so EACCES on "/a" reads "/a:
// Permission denied". Callers pass the remote path as they were given it, which keeps the local
// root out of the message.
RemoteError os_failure(std::string_view path, int error) {
  if (error == ENOENT || error == ENOTDIR) return RemoteError::NotFound{std::string(path)};
  return RemoteError::Protocol{fmt::format("{}: {}", path, std::strerror(error))};
}

EntryKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::File;
  if (S_ISDIR(mode)) return EntryKind::Folder;
  if (S_ISLNK(mode)) return EntryKind::Symlink;
  return EntryKind::Other;
}

// readlink writes no terminating zero, so the string is built from the returned length. A failure,
// such as the link vanishing after its lstat, gives nullopt instead of failing the caller.
std::optional<std::string> link_target(const std::string& path) {
  char target[4096];
  const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
  if (n < 0) return std::nullopt;
  return std::string(target, static_cast<std::size_t>(n));
}

// Reads errno itself, so it has to be called directly on the outcome of a system call, with
// nothing in between that could overwrite the value.
RemoteResult<void> check(bool ok, std::string_view path) {
  if (!ok) return std::unexpected(os_failure(path, errno));
  return {};
}

}  // namespace

FolderBackend::FolderBackend(std::filesystem::path root, FolderBackendOptions options)
    : root_(std::move(root)), options_(options) {}

FolderBackend::~FolderBackend() { close(); }

// Records the call and counts it towards options_.fail_call. The one call whose number matches
// gets " (failed)" added to its record and returns the injected error; later calls go through
// again. Most operations do this before touching the disk, so an injected failure leaves the
// folder as it was; write_file is the exception.
RemoteResult<void> FolderBackend::enter(std::string line) {
  calls_.push_back(std::move(line));
  if (++fallible_calls_ != options_.fail_call) return {};
  calls_.back() += " (failed)";
  return std::unexpected(RemoteError::Protocol{"injected"});
}

// Plain concatenation keeps absolute remote paths under the root: with root "/tmp/r", "/a" becomes
// "/tmp/r/a", whereas the path operator / would drop the root for an absolute right-hand side. An
// empty path stands for the current folder.
std::filesystem::path FolderBackend::local(std::string_view path) const {
  std::string remote(path);
  if (!path.starts_with('/')) remote = path.empty() ? cwd_ : remote_child_path(cwd_, path);
  return root_.string() + remote;
}

RemoteResult<std::string> FolderBackend::current_dir() {
  if (auto ok = enter("current_dir"); !ok) return std::unexpected(std::move(ok.error()));
  return cwd_;
}

// stat follows links, so a link to a folder can be entered. cwd_ changes after both checks have
// passed, and a failed call leaves it alone.
RemoteResult<void> FolderBackend::change_dir(std::string_view path) {
  if (auto ok = enter(fmt::format("change_dir {}", path)); !ok) return ok;
  struct stat st;
  if (::stat(local(path).c_str(), &st) != 0) return std::unexpected(os_failure(path, errno));
  // os_failure turns ENOTDIR into NotFound, so a plain file is reported just like a missing
  // folder.
  if (!S_ISDIR(st.st_mode)) return std::unexpected(os_failure(path, ENOTDIR));
  cwd_ = path.starts_with('/') ? std::string(path) : remote_child_path(cwd_, path);
  return {};
}

RemoteResult<std::vector<RemoteEntry>> FolderBackend::list_dir(std::string_view path) {
  if (auto ok = enter(fmt::format("list_dir {}", path)); !ok) return std::unexpected(std::move(ok.error()));
  const std::string folder = local(path);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return std::unexpected(os_failure(path, errno));
  std::vector<RemoteEntry> entries;
  while (const dirent* d = ::readdir(dir)) {
    const std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    const std::string entry = folder + "/" + name;
    // lstat describes a link itself, not what it points to. An entry that disappears between
    // readdir and here is left out and does not fail the whole listing.
    if (::lstat(entry.c_str(), &st) != 0) continue;
    RemoteEntry e{name, kind_of(st.st_mode), static_cast<std::uint64_t>(st.st_size),
                  RemoteTime(std::chrono::seconds(st.st_mtim.tv_sec)), std::nullopt, std::nullopt};
    if (e.kind == EntryKind::Symlink) e.link_target = link_target(entry);
    entries.push_back(std::move(e));
  }
  ::closedir(dir);
  return entries;
}

// Follows links, unlike list_dir and file_facts: a link reports the size and time of its target,
// and a dangling one is NotFound.
RemoteResult<RemoteStat> FolderBackend::stat(std::string_view path) {
  if (auto ok = enter(fmt::format("stat {}", path)); !ok) return std::unexpected(std::move(ok.error()));
  struct stat st;
  if (::stat(local(path).c_str(), &st) != 0) return std::unexpected(os_failure(path, errno));
  return RemoteStat{static_cast<std::uint64_t>(st.st_size), RemoteTime(std::chrono::seconds(st.st_mtim.tv_sec))};
}

RemoteResult<std::string> FolderBackend::read_file(std::string_view path, const ProgressCallback& progress,
                                                   const CancelFlag& cancel) {
  if (auto ok = enter(fmt::format("read_file {}", path)); !ok) return std::unexpected(std::move(ok.error()));
  const int fd = ::open(local(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(os_failure(path, errno));
  struct stat st;
  ::fstat(fd, &st);
  // The size is taken once, after opening. If the file grows while it is read, the progress count
  // can pass this total.
  const auto total = static_cast<std::uint64_t>(st.st_size);
  std::string bytes;
  for (;;) {
    // Checked before each chunk, so a flag that is already set ends the transfer before the first
    // byte is read.
    if (cancel.load()) {
      ::close(fd);
      return std::unexpected(RemoteError::Cancelled{});
    }
    char chunk[chunk_bytes];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      // Saved before close, which may set errno itself.
      const int error = errno;
      ::close(fd);
      return std::unexpected(os_failure(path, error));
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
    // With full reads, a 70 KiB file reports 32, 64 and then 70 KiB. An empty file ends the loop
    // at once and reports no progress.
    if (progress) progress(TransferProgress{bytes.size(), total});
  }
  ::close(fd);
  return bytes;
}

RemoteResult<void> FolderBackend::write_file(std::string_view path, std::string_view bytes, const ProgressCallback& progress,
                                             const CancelFlag& cancel, std::optional<std::uint32_t> create_mode) {
  // Opening comes before enter, unlike in the other operations, because the record carries the
  // mode the file really has after the umask. An injected failure therefore still leaves the file
  // created or emptied. create_mode matters for a new file; an existing one keeps its mode.
  const int fd = ::open(local(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, create_mode.value_or(0666));
  // Kept because fstat and enter run before the error is reported and may change errno.
  const int open_error = errno;
  // Zeroed so that a failed open is recorded with mode 0000.
  struct stat st{};
  if (fd >= 0) ::fstat(fd, &st);
  if (auto ok = enter(fmt::format("write_file {} {:04o}", path, st.st_mode & 0777)); !ok) {
    if (fd >= 0) ::close(fd);
    return ok;
  }
  if (fd < 0) return std::unexpected(os_failure(path, open_error));
  const auto total = static_cast<std::uint64_t>(bytes.size());
  std::uint64_t done = 0;
  // The body runs at least once, so empty content still honours the cancel flag and reports
  // progress 0 of 0. 70 KiB goes out as 32, 32 and 6 KiB. Cancelling or failing midway leaves the
  // part already written in the file.
  do {
    if (cancel.load()) {
      ::close(fd);
      return std::unexpected(RemoteError::Cancelled{});
    }
    const std::size_t n = std::min(chunk_bytes, bytes.size() - done);
    if (::write(fd, bytes.data() + done, n) != static_cast<ssize_t>(n)) {
      const int error = errno;
      ::close(fd);
      return std::unexpected(RemoteError::Transfer{fmt::format("{}: {}", path, std::strerror(error))});
    }
    done += n;
    if (progress) progress(TransferProgress{done, total});
  } while (done < total);
  ::close(fd);
  return {};
}

RemoteResult<void> FolderBackend::rename(std::string_view from, std::string_view to) {
  if (auto ok = enter(fmt::format("rename {} {}", from, to)); !ok) return ok;
  // RENAME_NOREPLACE has the kernel refuse an existing target in the same step as the rename, with
  // no gap between a check and the move.
  const unsigned flags = options_.rename_replaces ? 0 : RENAME_NOREPLACE;
  // EEXIST is about the target, so the error then names `to`; other failures name `from`.
  if (::renameat2(AT_FDCWD, local(from).c_str(), AT_FDCWD, local(to).c_str(), flags) != 0)
    return std::unexpected(os_failure(errno == EEXIST ? to : from, errno));
  return {};
}

// unlink removes a link itself and leaves its target alone.
RemoteResult<void> FolderBackend::delete_file(std::string_view path) {
  if (auto ok = enter(fmt::format("delete_file {}", path)); !ok) return ok;
  return check(::unlink(local(path).c_str()) == 0, path);
}

RemoteResult<void> FolderBackend::make_dir(std::string_view path) {
  if (auto ok = enter(fmt::format("make_dir {}", path)); !ok) return ok;
  return check(::mkdir(local(path).c_str(), 0777) == 0, path);
}

// rmdir takes empty folders; one with entries fails with a Protocol error.
RemoteResult<void> FolderBackend::remove_dir(std::string_view path) {
  if (auto ok = enter(fmt::format("remove_dir {}", path)); !ok) return ok;
  return check(::rmdir(local(path).c_str()) == 0, path);
}

// Recorded without enter, so it does not shift the count that fail_call refers to.
bool FolderBackend::rename_replaces() const {
  calls_.push_back("rename_replaces");
  return options_.rename_replaces;
}

// The destructor calls this too; the flag keeps "close" from being recorded twice.
void FolderBackend::close() {
  if (closed_) return;
  closed_ = true;
  calls_.push_back("close");
}

RemoteResult<FileFacts> FolderBackend::file_facts(std::string_view path) {
  if (auto ok = enter(fmt::format("file_facts {}", path)); !ok) return std::unexpected(std::move(ok.error()));
  const std::string entry = local(path);
  struct stat st;
  if (::lstat(entry.c_str(), &st) != 0) return std::unexpected(os_failure(path, errno));
  FileFacts facts{kind_of(st.st_mode), static_cast<std::uint32_t>(st.st_mode & 0777), std::nullopt};
  // With hide_link_targets the kind still says Symlink while the target stays empty, so callers
  // can be tested against a link whose target is unknown.
  if (facts.kind == EntryKind::Symlink && !options_.hide_link_targets) facts.link_target = link_target(entry);
  return facts;
}

RemoteResult<void> FolderBackend::set_mode(std::string_view path, std::uint32_t mode) {
  if (auto ok = enter(fmt::format("set_mode {} {:04o}", path, mode)); !ok) return ok;
  // The refusal comes after enter, so the attempt is recorded and counted although the mode stays
  // unchanged.
  if (options_.refuse_set_mode) return std::unexpected(RemoteError::NotSupported{"SITE CHMOD: 550 Permission denied."});
  return check(::chmod(local(path).c_str(), mode) == 0, path);
}

}  // namespace penwright::remote::testing
