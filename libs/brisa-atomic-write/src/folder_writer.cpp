// The writer below an open folder: descriptors of the folders on the way, created files, one syncfs.
#include "brisa-atomic-write/folder_writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "brisa-atomic-write/atomic_write.hpp"

namespace brisa::atomic_write {

namespace {

constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool is_link_at(int folder, const std::string& name) {
  struct stat st;
  return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

std::expected<void, IoError> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(platform::last_os_error());
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

std::expected<FolderWriter, IoError> FolderWriter::open(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected(platform::os_error(error.value()));
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(platform::last_os_error());
  return FolderWriter(fd);
}

FolderWriter::FolderWriter(FolderWriter&& other) noexcept
    : root_(std::exchange(other.root_, -1)),
      folders_(std::move(other.folders_)),
      staged_(std::move(other.staged_)),
      staged_bytes_(std::exchange(other.staged_bytes_, 0)),
      swept_(std::move(other.swept_)) {
  other.folders_.clear();
  other.staged_.clear();
}

FolderWriter::~FolderWriter() {
  discard();
  close_folders();
  if (root_ >= 0) ::close(root_);
}

void FolderWriter::close_folders() {
  for (const auto& [key, fd] : folders_) ::close(fd);
  folders_.clear();
}

std::expected<std::optional<int>, IoError> FolderWriter::folder_of(std::span<const std::string> parts, bool make) {
  int folder = root_;
  std::string key;
  for (const std::string& part : parts) {
    if (!key.empty()) key += '/';
    key += part;
    if (const auto found = folders_.find(key); found != folders_.end()) {
      folder = found->second;
      continue;
    }
    int fd = ::openat(folder, part.c_str(), folder_flags);
    if (fd < 0 && errno == ENOENT) {
      if (!make) return std::nullopt;
      if (::mkdirat(folder, part.c_str(), 0777) != 0 && errno != EEXIST)
        return std::unexpected(platform::last_os_error());
      fd = ::openat(folder, part.c_str(), folder_flags);
    }
    if (fd < 0) {
      const int error = errno;
      if ((error == ELOOP || error == ENOTDIR) && is_link_at(folder, part))
        return std::unexpected(platform::os_error(ELOOP));
      if (error == ENOTDIR && !make) return std::nullopt;
      return std::unexpected(platform::os_error(error));
    }
    folders_.emplace(key, fd);
    folder = fd;
  }
  return folder;
}

std::expected<FolderWriter::Found, IoError> FolderWriter::look(std::span<const std::string> parts) {
  auto folder = folder_of(parts.first(parts.size() - 1), false);
  if (!folder) {
    if (folder.error().kind == platform::ErrorKind::FilesystemLoop) return Found::PassesLink;
    return std::unexpected(folder.error());
  }
  if (!*folder) return Found::Nothing;
  struct stat st;
  if (::fstatat(**folder, parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return Found::Nothing;
    return std::unexpected(platform::last_os_error());
  }
  if (S_ISLNK(st.st_mode)) return Found::Link;
  return S_ISREG(st.st_mode) ? Found::File : Found::Other;
}

std::expected<FolderWriter::Slot, FolderWriter::StageError> FolderWriter::prepare(std::span<const std::string> parts) {
  const auto on_the_way = parts.first(parts.size() - 1);
  auto folder = folder_of(on_the_way, true);
  if (!folder) return std::unexpected(StageError{true, folder.error()});
  // A killed writer's temporaries, full-size copies of what it wrote, would stay hidden for good.
  std::string key;
  for (const std::string& part : on_the_way) (key += part) += '/';
  if (swept_.insert(std::move(key)).second) remove_stale_temp_files_at(**folder);
  return Slot{**folder, parts.back()};
}

std::expected<std::string, IoError> FolderWriter::write_temp(const Slot& slot, std::string_view bytes) {
  std::string temp = temp_file_name(slot.name);
  const int fd = ::openat(slot.folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(platform::last_os_error());
  auto written = write_all(fd, bytes);
  if (::close(fd) != 0 && written) written = std::unexpected(platform::last_os_error());
  if (!written) {
    remove_temp(slot, temp);
    return std::unexpected(written.error());
  }
  return temp;
}

void FolderWriter::remove_temp(const Slot& slot, const std::string& temp) { ::unlinkat(slot.folder, temp.c_str(), 0); }

void FolderWriter::add_staged(const Slot& slot, std::string temp, std::size_t bytes) {
  staged_.push_back({slot.folder, std::move(temp), slot.name});
  staged_bytes_ += bytes;
}

std::expected<void, FolderWriter::StageError> FolderWriter::stage(std::span<const std::string> parts,
                                                                  std::string_view bytes) {
  auto slot = prepare(parts);
  if (!slot) return std::unexpected(slot.error());
  auto temp = write_temp(*slot, bytes);
  if (!temp) return std::unexpected(StageError{false, temp.error()});
  add_staged(*slot, std::move(*temp), bytes.size());
  return {};
}

FolderWriter::Committed FolderWriter::commit() {
  Committed committed;
  if (!staged_.empty() && ::syncfs(root_) != 0) committed.error = platform::last_os_error();
  for (; !committed.error && committed.renamed < staged_.size(); ++committed.renamed) {
    const Staged& s = staged_[committed.renamed];
    if (::renameat(s.folder, s.temp.c_str(), s.folder, s.name.c_str()) != 0) {
      committed.error = platform::last_os_error();
      break;
    }
  }
  staged_.erase(staged_.begin(), staged_.begin() + static_cast<std::ptrdiff_t>(committed.renamed));
  discard();
  close_folders();
  return committed;
}

void FolderWriter::discard() {
  for (const Staged& s : staged_) ::unlinkat(s.folder, s.temp.c_str(), 0);
  staged_.clear();
  staged_bytes_ = 0;
}

}  // namespace brisa::atomic_write
