// The writer below an open folder: descriptors of the folders on the way, unnamed files written,
// names given in order, a replacement's data waited for before its rename, the folders that got
// replacements flushed at the end.
#include "brisa-atomic-write/folder_writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include <fmt/format.h>

#include "brisa-atomic-write/atomic_write.hpp"
#include "temp_steps.hpp"

namespace brisa::atomic_write {

namespace {

// Writes many files below one root folder, reaching each through folder descriptors. Staging
// writes the bytes to a temporary file; a commit then gives the staged files their names in order,
// and finish flushes the folders in which something was replaced. Slots hold plain descriptor
// numbers owned by folders_, so staged files must be named or discarded before release_folders
// closes them. named_in_ keeps duplicates, which outlive a commit until finish closes them.
constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int max_temp_names = 8;
// Folders kept open for the flush at the end; past this many they are flushed at a commit.
constexpr std::size_t most_named_folders = 256;

// Asks about the name itself, not what it points to. The call may overwrite errno, so callers save
// theirs first.
bool is_link_at(int folder, const std::string& name) {
  struct stat st;
  return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// One write may take only part: of 10 bytes with 6 taken, the next round offers the last 4. An
// interrupted call is repeated with the same bytes.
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

// Waits for the file's data to reach the device (its writing started when it was written).
std::expected<void, IoError> wait_for_data(const platform::File& file) {
  constexpr unsigned all = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
  // Offset 0 with length 0 covers the file to its end. The flags wait for pages already being
  // written, write those still dirty, and wait for these too.
  if (::sync_file_range(file.fd(), 0, 0, all) != 0) return std::unexpected(platform::last_os_error());
  return {};
}

}  // namespace

std::expected<FolderWriter, IoError> FolderWriter::open(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected(platform::os_error(error.value()));
  // The root may itself be a link; O_NOFOLLOW applies only to the folders below it.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(platform::last_os_error());
  return FolderWriter(fd, fs::absolute(folder, error));
}

FolderWriter::FolderWriter(FolderWriter&& other) noexcept
    : root_(std::exchange(other.root_, -1)),
      root_path_(std::move(other.root_path_)),
      folders_(std::move(other.folders_)),
      named_in_(std::move(other.named_in_)),
      flush_error_(std::move(other.flush_error_)),
      unnamed_(std::move(other.unnamed_)),
      noted_(std::move(other.noted_)),
      staged_(std::move(other.staged_)),
      staged_bytes_(std::exchange(other.staged_bytes_, 0)),
      swept_(std::move(other.swept_)),
      early_(std::move(other.early_)),
      early_done_(std::move(other.early_done_)) {
  // A moved-from container has no guaranteed content, and the other's destructor would close or
  // unlink whatever was left in it.
  other.folders_.clear();
  other.named_in_.clear();
  other.staged_.clear();
}

// Files staged but not committed are dropped. They go first because unlinking a named one needs
// its folder's descriptor; finish then joins the background flush and closes the duplicates.
FolderWriter::~FolderWriter() {
  discard();
  release_folders();
  (void)finish();
  if (root_ >= 0) ::close(root_);
}

void FolderWriter::release_folders() {
  for (const auto& [key, fd] : folders_) ::close(fd);
  folders_.clear();
  // A journaling file system commits every replacement so far with one folder's flush; the flushes
  // of `finish` then wait for the last ones only. One at a time.
  if (named_in_.empty() || (early_done_ && !early_done_->load())) return;
  // The flag says the last flush is done, so this join hardly waits.
  if (early_.joinable()) early_.join();
  early_done_ = std::make_shared<std::atomic<bool>>(false);
  // The thread owns a duplicate and shares the flag, touching nothing of the writer, which may be
  // moved or may close its own descriptors meanwhile.
  early_ = std::jthread([fd = ::dup(named_in_.begin()->second), done = early_done_] {
    ::fsync(fd);
    ::close(fd);
    done->store(true);
  });
}

// Walks from the root one part at a time, so O_NOFOLLOW refuses a link at every level. Opened
// folders are cached by their joined path: for {"a", "b"} the keys are "a" and "a/b". Without
// `make`, a missing folder gives an empty optional instead of an error.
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
      // Another process may have made the folder since the failed open; the second open still
      // checks that it is a folder.
      if (::mkdirat(folder, part.c_str(), 0777) != 0 && errno != EEXIST)
        return std::unexpected(platform::last_os_error());
      fd = ::openat(folder, part.c_str(), folder_flags);
    }
    if (fd < 0) {
      const int error = errno;
      // A link can show up as either error, so both become ELOOP, which look reports as
      // PassesLink.
      if ((error == ELOOP || error == ENOTDIR) && is_link_at(folder, part))
        return std::unexpected(platform::os_error(ELOOP));
      // A plain file in the folder's place means nothing can exist below it; only when folders are
      // to be made is that an error.
      if (error == ENOTDIR && !make) return std::nullopt;
      return std::unexpected(platform::os_error(error));
    }
    folders_.emplace(key, fd);
    folder = fd;
  }
  return folder;
}

// Needs at least one part. Creates nothing, and tells a link on the way (PassesLink) from a link
// at the last part (Link).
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
  std::string key;
  // Unlike the keys of folder_of, this one ends in a slash: {"a", "b", "f"} gives "a/b/".
  for (const std::string& part : on_the_way) (key += part) += '/';
  // A killed writer's temporaries, full-size copies of what it wrote, would stay hidden for good.
  if (!swept_.contains(key)) {
    remove_stale_temp_files_at(**folder);
    swept_.insert(key);
  }
  auto unnamed = unnamed_.find(key);
  if (unnamed == unnamed_.end()) {
    // Tries out once per folder whether unnamed files work there; the probe file is dropped at
    // once, and an error counts as no.
    auto probe = platform::create_unnamed_at(**folder, 0600);
    unnamed = unnamed_.emplace(key, probe && *probe).first;
    // Listed before the first named temporary file exists, so a kill right after its creation is
    // covered.
    if (!unnamed->second) detail::note_named_temp(root_path_ / key);
  }
  return Slot{**folder, parts.back(), std::move(key), unnamed->second};
}

std::expected<FolderWriter::Temp, IoError> FolderWriter::write_temp(const Slot& slot, std::string_view bytes) {
  Temp temp;
  if (slot.unnamed) {
    auto file = platform::create_unnamed_at(slot.folder, 0666);
    if (!file) return std::unexpected(file.error());
    if (!*file) return std::unexpected(platform::os_error(EOPNOTSUPP));
    temp.file = std::move(**file);
  } else {
    temp.name = temp_file_name(slot.name);
    // O_EXCL makes a name that is already taken an error, so no existing file is opened or
    // overwritten.
    const int fd =
        ::openat(slot.folder, temp.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(platform::last_os_error());
    temp.file = platform::File(fd);
  }
  auto written = write_all(temp.file.fd(), bytes);
  if (!written) {
    remove_temp(slot, temp);
    return std::unexpected(written.error());
  }
  return temp;
}

void FolderWriter::start_writing(std::span<Temp* const> temps) {
  for (Temp* temp : temps) platform::start_writeback(temp->file);
}

// An unnamed file vanishes when closed; a named one must also be unlinked. Clearing the name makes
// a second call harmless, which discard relies on after a commit.
void FolderWriter::remove_temp(const Slot& slot, Temp& temp) {
  temp.file = platform::File();
  if (!temp.name.empty()) ::unlinkat(slot.folder, temp.name.c_str(), 0);
  temp.name.clear();
}

void FolderWriter::add_staged(const Slot& slot, Temp temp, std::size_t bytes) {
  staged_.push_back({slot, std::move(temp)});
  staged_bytes_ += bytes;
}

std::expected<void, FolderWriter::StageError> FolderWriter::stage(std::span<const std::string> parts,
                                                                  std::string_view bytes) {
  auto slot = prepare(parts);
  if (!slot) return std::unexpected(slot.error());
  auto temp = write_temp(*slot, bytes);
  if (!temp) return std::unexpected(StageError{false, temp.error()});
  // Started now so that the wait before a replacing rename has less left to do.
  platform::start_writeback(temp->file);
  add_staged(*slot, std::move(*temp), bytes.size());
  return {};
}

std::expected<void, IoError> FolderWriter::name(const Slot& slot, Temp& temp) {
  auto named = name_temp(slot, temp);
  if (!named) {
    remove_temp(slot, temp);
    return std::unexpected(named.error());
  }
  temp.file = platform::File();
  // slot.folder is closed at the end of the commit, so the later flush needs its own duplicate.
  if (*named == Named::Replaced && !named_in_.contains(slot.key)) named_in_.emplace(slot.key, ::dup(slot.folder));
  // finish returns an error kept earlier and clears it, so it is stored again here: the first
  // failure survives until the caller's own finish.
  if (named_in_.size() > most_named_folders)
    if (auto flushed = finish(); !flushed && !flush_error_) flush_error_ = flushed.error();
  return {};
}

std::expected<FolderWriter::Named, IoError> FolderWriter::name_temp(const Slot& slot, Temp& temp) {
  if (temp.name.empty()) {
    // Nothing there: the link names the file at once. A link cannot replace: the rename below does.
    auto linked = platform::link_unnamed_at(temp.file, slot.folder, slot.name.c_str());
    if (linked) return Named::New;
    if (linked.error().kind != platform::ErrorKind::AlreadyExists) return std::unexpected(linked.error());
    if (noted_.insert(slot.key).second) detail::note_named_temp(root_path_ / slot.key);
    // A taken name is tried again with a fresh one; another error ends the attempts. Once set,
    // temp.name also lets remove_temp unlink the file if a later step fails.
    for (int attempt = 0; attempt < max_temp_names && temp.name.empty(); ++attempt) {
      std::string name = temp_file_name(slot.name);
      linked = platform::link_unnamed_at(temp.file, slot.folder, name.c_str());
      if (linked)
        temp.name = std::move(name);
      else if (linked.error().kind != platform::ErrorKind::AlreadyExists)
        return std::unexpected(linked.error());
    }
    if (temp.name.empty()) return std::unexpected(linked.error());
  } else if (::renameat2(slot.folder, temp.name.c_str(), slot.folder, slot.name.c_str(), RENAME_NOREPLACE) == 0) {
    temp.name.clear();
    return Named::New;
  }
  // What the rename replaces is gone from the device once the rename is: the new data goes first.
  if (auto waited = wait_for_data(temp.file); !waited) return std::unexpected(waited.error());
  // Any failure of the no-replace rename leads here, not just a taken name, so the error reported
  // is this rename's.
  if (::renameat(slot.folder, temp.name.c_str(), slot.folder, slot.name.c_str()) != 0)
    return std::unexpected(platform::last_os_error());
  temp.name.clear();
  return Named::Replaced;
}

// Stops at the first failure and keeps the files already named. With three staged and the second
// failing, renamed is 1 and the third is discarded.
FolderWriter::Committed FolderWriter::commit() {
  Committed committed;
  for (Staged& s : staged_) {
    if (auto named = name(s.slot, s.temp); !named) {
      committed.error = named.error();
      break;
    }
    ++committed.renamed;
  }
  // Committed entries hold no file or name any more, so this removes only the rest, and must come
  // before their folders are closed.
  discard();
  release_folders();
  return committed;
}

void FolderWriter::discard() {
  for (Staged& s : staged_) remove_temp(s.slot, s.temp);
  staged_.clear();
  staged_bytes_ = 0;
}

std::expected<void, IoError> FolderWriter::finish() {
  if (early_.joinable()) early_.join();
  std::expected<void, IoError> flushed;
  if (flush_error_) flushed = std::unexpected(*std::exchange(flush_error_, std::nullopt));
  for (const auto& [key, fd] : named_in_) {
    // Every folder is still flushed and closed after a failure; only the first error is returned.
    if (::fsync(fd) != 0 && flushed) {
      IoError error = platform::last_os_error();
      // The key's trailing slash makes parent_path yield the folder itself: "/r/a/b/" becomes
      // "/r/a/b".
      error.text = fmt::format("{}: {}", (root_path_ / key).parent_path().string(), error.text);
      flushed = std::unexpected(std::move(error));
    }
    ::close(fd);
  }
  named_in_.clear();
  return flushed;
}

}  // namespace brisa::atomic_write
