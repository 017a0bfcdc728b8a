// Whole-file writes that never leave a half-written target: a temporary sibling, a flush, one rename.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "platform/fs.hpp"
#include "platform/io_error.hpp"

namespace brisa::atomic_write {

namespace fs = std::filesystem;
using platform::IoError;

// Every error of this library is an IoError of the underlying failure's kind whose text is a full
// sentence: "cannot save {path}: ..." and, when a file was there before, "; the original file was
// not changed". Callers may branch on the kind (saving falls back to an in-place write on
// PermissionDenied). Every function may be called from any thread; there is no lock, so of two
// writers of one target the later rename wins.

// The file-system operations the writer calls. The defaults are the POSIX calls; tests derive from
// this class to inject faults. It holds no state, so one object may serve any number of threads.
class FsOps {
 public:
  virtual ~FsOps() = default;

  // Creates a file without a name in `folder`, mode 0600, open for reading and writing: a writer killed
  // meanwhile leaves nothing. Absent where the file system has no such files; the writer then names
  // its temporary file from the start (create_temp).
  virtual std::expected<std::optional<platform::File>, IoError> create_unnamed(const fs::path& folder) const;
  // Gives the file create_unnamed made a name; AlreadyExists when the name is taken.
  virtual std::expected<void, IoError> link_unnamed(const platform::File& file, const fs::path& path) const;
  // Creates the file for writing, exclusively (AlreadyExists when anything is at the path), mode 0600.
  // `new_file` tells that the target did not exist; the default ignores it.
  virtual std::expected<platform::File, IoError> create_temp(const fs::path& path, bool new_file) const;
  // Flushes the file's data and metadata to the device.
  virtual std::expected<void, IoError> sync(const platform::File& file) const;
  // Renames `from` onto `to`, replacing it.
  virtual std::expected<void, IoError> replace(const fs::path& from, const fs::path& to) const;
  virtual std::expected<void, IoError> link(const fs::path& existing, const fs::path& new_path) const;
  virtual std::expected<void, IoError> remove(const fs::path& path) const;
  // Makes a rename in the folder durable; the writer ignores its result.
  virtual std::expected<void, IoError> sync_dir(const fs::path& folder) const;
  // Sets the file's permission bits (the attributes of this platform); the writer does not call it.
  virtual std::expected<void, IoError> set_file_info(const platform::File& file, mode_t attributes) const;
  // One write: the count written (possibly short).
  virtual std::expected<std::size_t, IoError> write(const platform::File& file, std::string_view bytes) const;
  virtual std::expected<void, IoError> chmod(const platform::File& file, mode_t mode) const;
  virtual std::expected<void, IoError> chown(const platform::File& file, uid_t uid, gid_t gid) const;
};

// How the final rename is retried while another program holds the target: waits of `first_delay_ms`,
// doubling, each at most 200 ms, for at most `retries` retries.
struct RetryPolicy {
  std::uint32_t first_delay_ms = 10;
  std::uint32_t retries = 7;
  // How to wait; empty means sleeping the calling thread. Tests record the waits instead.
  std::function<void(std::chrono::milliseconds)> sleep;
};

inline constexpr std::chrono::milliseconds max_retry_delay{200};

// Permissions and owner the written file gets, in place of those of the file it replaces.
struct Ownership {
  mode_t mode = 0;  // permission bits
  uid_t uid = 0;
  gid_t gid = 0;
};

struct Written {
  // False when the replaced file's owner or group could not be given to the new file (then set-id
  // bits are dropped too, so that the new owner does not gain them).
  bool owner_kept = true;
  // The new file as this write left it. Read from the written descriptor, so that another program
  // writing the path right after the rename shows as a change against it.
  std::optional<platform::FileStat> file;
};

// Takes the content's next piece; returns false to stop the producer (the write failed).
using ChunkSink = std::function<bool(std::string_view)>;
// Hands the whole content to the sink piece by piece, in order, and stops early when the sink
// returns false. Pieces may be of any size; the writer gathers small ones into larger writes. It may
// be called more than once and gives the same bytes each time.
using ChunkProducer = std::function<void(const ChunkSink&)>;

// A producer of the one piece `bytes`, which must outlive it.
ChunkProducer bytes_producer(std::string_view bytes);

// A path (or the end of its links) that holds a pipe, a device or a socket is never replaced: every
// write to it fails with an error of kind NotRegularFile and leaves it as it is.

// Writes `bytes` as the whole new content of the file at `path`, with the default FsOps and retries.
std::expected<void, IoError> atomic_write(const fs::path& path, std::string_view bytes);

// The general form. `create_temp` gets `new_file` and-ed with whether the target does not exist yet.
// The new file gets `like` when given; else the mode, owner and group of the target it replaces;
// else 0666 less the umask.
std::expected<Written, IoError> atomic_write_bytes(bool new_file, const FsOps& ops, const RetryPolicy& retry,
                                                   const fs::path& path, std::string_view bytes,
                                                   const std::optional<Ownership>& like = std::nullopt);

// The same with the content made piece by piece while it is written, so that it is never held whole.
std::expected<Written, IoError> atomic_write_chunks(bool new_file, const FsOps& ops, const RetryPolicy& retry,
                                                    const fs::path& path, const ChunkProducer& content,
                                                    const std::optional<Ownership>& like = std::nullopt);

// Writes the producer's content to `file` in writes of up to 1 MiB.
std::expected<void, IoError> write_chunks(const FsOps& ops, const platform::File& file, const ChunkProducer& content);

// Writes a file that must not exist yet; never replaces one, also not one created meanwhile.
std::expected<void, IoError> atomic_create_new(const fs::path& path, std::string_view bytes);
std::expected<void, IoError> atomic_create_new(const FsOps& ops, const fs::path& path, std::string_view bytes);

// A producer whose content can prove bad while it is made (a read error, a failed check): its error
// ends the write. When the sink returns false it may return anything: the write's own error counts.
using CheckedProducer = std::function<std::expected<void, IoError>(const ChunkSink&)>;

// Why a checked write failed: the producer's error unchanged, or the write's own sentence.
struct CheckedWriteError {
  IoError error;
  bool from_producer = false;
  bool no_unnamed = false;  // a named temporary file was refused and the file system has no other
};

// What a checked write does with a file already at the path: replace it, or keep it and fail as
// atomic_create_new does (also when one appears while the content is made).
enum class Existing : bool { replace, keep };

// Whether the content may go to a temporary file with a name (a killed writer leaves that file, and
// whatever of the content was made). `unnamed_only` fails, before the producer is called, where the
// file system has only named ones.
enum class TempName : bool { allowed, unnamed_only };

// The chunked write with a producer that can fail; on any failure the temporary file is removed and
// the target is as it was. A replaced file's mode, owner and group carry over; a new file gets
// `new_mode`. The producer is called once.
std::expected<Written, CheckedWriteError> atomic_write_checked(const FsOps& ops, const RetryPolicy& retry,
                                                               const fs::path& path, const CheckedProducer& content,
                                                               Existing existing, mode_t new_mode,
                                                               TempName temp_name = TempName::allowed);

// The steps, for other writers that follow the same rules.

// Follows a chain of symbolic links at `path` (at most 40) to the file to write; the path itself
// when it is no link or cannot be examined.
std::expected<fs::path, IoError> resolve_target_path(const fs::path& path);

struct TargetParts {
  fs::path folder;   // the parent, or "." when there is none
  std::string name;  // the file name as UTF-8 text, invalid sequences replaced by U+FFFD
};
std::expected<TargetParts, IoError> split_target_path(const fs::path& resolved);

// ".{name}.{pid}-{counter}.brisa_tmp" with the first 64 characters of `name`, at most 215 bytes of
// them, so that the result fits a 255-byte file name. Advances the process-wide counter.
std::string temp_file_name(std::string_view name);

// Removes the temporary files that earlier writers of the target left when they were killed: those
// whose process is gone, or whose process id now belongs to a process started after the file was last
// modified (this process too). Never one of a writer that still runs. Called before each write.
void remove_stale_temp_files(const FsOps& ops, const TargetParts& parts);
// The same for the temporary files of every target in the folder: one look at a folder for a batch
// of writes into it.
void remove_stale_temp_files_in(const FsOps& ops, const fs::path& folder);
// The same in the open folder `folder`, never through a path.
void remove_stale_temp_files_at(int folder);

// A temporary file that has a name outlives a writer that is killed. This process lists the folders
// in which it names one in a file of its own below `records` (made when missing), before it names
// one there; first this removes, in the folders listed by writers that are gone, the temporary files
// of gone writers, and those lists. A list is read only when it is a regular file no longer than a
// list grows; anything else at a list's name is removed unread. Called once at start, before any
// write; without it nothing is listed.
void keep_temp_records(const fs::path& records);

// The create-and-write sentence for `error`'s kind.
IoError save_error_for(const IoError& error, const fs::path& path, const fs::path& folder, bool existed);
// The rename sentence for `error`'s kind.
IoError replace_error_for(const IoError& error, const fs::path& path, bool existed);

}  // namespace brisa::atomic_write
