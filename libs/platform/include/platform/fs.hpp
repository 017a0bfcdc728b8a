// POSIX file operations as values: an owning descriptor, attributes, links, canonical paths, flushes, renames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "platform/io_error.hpp"

namespace platform {

namespace fs = std::filesystem;

// An open file descriptor, closed when the File goes away. Move-only; -1 means none.
class File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  File(File&& other) noexcept : fd_(other.release()) {}
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  int fd() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  int release();
  // Closes now and reports what close(2) said (a late write error can surface here).
  std::expected<void, IoError> close();

 private:
  int fd_ = -1;
};

// The attributes the editor looks at.
struct FileStat {
  dev_t device = 0;
  ino_t inode = 0;
  mode_t mode = 0;  // file type and permission bits, as st_mode
  uid_t uid = 0;
  gid_t gid = 0;
  nlink_t links = 0;
  std::uint64_t size = 0;
  std::int64_t modified_sec = 0;
  std::int64_t modified_nsec = 0;

  bool is_link() const;
  bool is_directory() const;
  bool is_regular() const;
  // Read-only means no write bit for anyone.
  bool is_read_only() const;
  mode_t permissions() const { return mode & 07777; }
};

std::expected<FileStat, IoError> lstat(const fs::path& path);  // does not follow a final link
std::expected<FileStat, IoError> stat(const fs::path& path);   // follows links
std::expected<FileStat, IoError> fstat(const File& file);

std::expected<fs::path, IoError> read_link(const fs::path& path);
// realpath(3): every link, "." and ".." resolved; the path must exist.
std::expected<fs::path, IoError> real_path(const fs::path& path);
std::expected<fs::path, IoError> current_dir();

// O_CREAT|O_EXCL for writing: fails with AlreadyExists when anything (also a dangling link) is there.
std::expected<File, IoError> create_exclusive(const fs::path& path, mode_t mode);
// A file without a name in `folder` (O_TMPFILE), open for reading and writing, `mode` less the umask:
// nothing of it shows in the folder until link_unnamed names it, and it vanishes with its last
// descriptor, also when the process is killed. Absent where the file system has no such files.
std::expected<std::optional<File>, IoError> create_unnamed(const fs::path& folder, mode_t mode);
// The same in the open folder `folder`.
std::expected<std::optional<File>, IoError> create_unnamed_at(int folder, mode_t mode);
// Gives an unnamed file a name; never replaces a file (AlreadyExists when the name is taken).
std::expected<void, IoError> link_unnamed(const File& file, const fs::path& path);
std::expected<void, IoError> link_unnamed_at(const File& file, int folder, const char* name);

// Whether the readers below follow a final symbolic link.
enum class Links : std::uint8_t { follow, refuse };

// Opens an existing regular file for reading. Nothing else is opened: a pipe, a device or a socket
// at the name is an error of kind NotRegularFile ("not a regular file"), a folder one of kind
// IsADirectory, a link with Links::refuse one of kind FilesystemLoop. The open itself never waits
// (a pipe without a writer, a device), so the check on the open file cannot be raced; the file
// then reads as usual, blocking.
std::expected<File, IoError> open_read(const fs::path& path, Links links = Links::follow);
// Opens an existing file for writing and truncates it; never creates one.
std::expected<File, IoError> open_truncate(const fs::path& path);
// Opens an existing file for writing as it is, neither truncating nor creating it.
std::expected<File, IoError> open_write(const fs::path& path);
// Allocates the blocks for the first `length` bytes without changing the file's size or content, so
// that writing them later cannot run out of space; false when the file system cannot reserve ahead.
std::expected<bool, IoError> reserve_space(const File& file, std::uint64_t length);
std::expected<void, IoError> truncate(const File& file, std::uint64_t length);

// One write(2) or read(2): the count it reports, EINTR included as an error of kind Interrupted.
std::expected<std::size_t, IoError> write_some(const File& file, std::string_view bytes);
std::expected<std::size_t, IoError> read_some(const File& file, char* buffer, std::size_t size);
// Loops over short writes and EINTR; a write that makes no progress is a WriteZero error.
std::expected<void, IoError> write_all(const File& file, std::string_view bytes);
// The whole of a regular file (as open_read takes it) of at most `max_bytes`: a longer one, also one
// that grows past the bound while it is read, is an error of kind TooLarge ("the file is larger than ...").
std::expected<std::string, IoError> read_file(const fs::path& path, std::uint64_t max_bytes,
                                              Links links = Links::follow);

// The errors open_read and read_file give for a file of the wrong kind or size.
IoError not_regular_file_error();
IoError too_large_error(std::uint64_t max_bytes);

std::expected<void, IoError> fsync(const File& file);
std::expected<void, IoError> fdatasync(const File& file);
std::expected<void, IoError> fchmod(const File& file, mode_t mode);
std::expected<void, IoError> fchown(const File& file, uid_t uid, gid_t gid);
// Opens the folder read-only and fsyncs it, so that a rename in it survives a power loss.
std::expected<void, IoError> sync_dir(const fs::path& folder);
// Starts writing the file's data to the device without waiting: fsyncs of many files so started
// then wait for them together rather than one after another. Only a hint; it cannot fail.
void start_writeback(const File& file);

std::expected<void, IoError> rename(const fs::path& from, const fs::path& to);  // replaces `to`
std::expected<void, IoError> hard_link(const fs::path& existing, const fs::path& new_path);
std::expected<void, IoError> remove_file(const fs::path& path);

// The process's file-creation mask, read without changing it (umask(2) can only be read by setting it).
mode_t current_umask();

}  // namespace platform
