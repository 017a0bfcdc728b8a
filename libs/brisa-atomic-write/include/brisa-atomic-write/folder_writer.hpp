// Files written below one open folder that never land outside it: every folder on the way is opened
// without following a link, each file is written without a name (or under a temporary name where the
// file system has no unnamed files) and named at the commit: a link, or a rename over what is there
// (a rename replaces a link at the name, never follows it). A file that replaces another has its data
// on the device before the rename, so that a power loss leaves the old file or the new one whole,
// and `finish` flushes the folders of the replacements. A new file is named as soon as it is written,
// as any program writing files names them, and reaches the device when the system writes it back:
// waiting for it is what another program writing without pause to the same device makes slow.
//
// Paths are given as their components (no ".", "..", or empty ones). One thread at a time.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <atomic>
#include <memory>
#include <thread>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/fs.hpp"
#include "platform/io_error.hpp"

namespace brisa::atomic_write {

namespace fs = std::filesystem;
using platform::IoError;

class FolderWriter {
 public:
  // Opens `folder`, made with its parents when missing; it may itself be a link (the caller chose it).
  static std::expected<FolderWriter, IoError> open(const fs::path& folder);
  FolderWriter(FolderWriter&&) noexcept;
  FolderWriter& operator=(FolderWriter&&) = delete;
  // Removes the temporary files never named, and flushes the folders that got names (as `finish`).
  ~FolderWriter();

  enum class Found {
    Nothing,     // no entry at the name (or a folder on the way is missing)
    File,        // a regular file
    Link,        // a symbolic link at the name itself
    Other,       // a folder or another kind of file
    PassesLink,  // a folder on the way is a symbolic link
  };
  std::expected<Found, IoError> look(std::span<const std::string> parts);

  struct StageError {
    bool making_folder = false;  // a folder on the way could not be made or opened
    IoError error;
  };
  // Makes the missing folders on the way and writes `bytes` to a new temporary file beside the name
  // (0666 less the umask); the name itself does not change before the commit. The first time in a
  // folder, the temporary files that killed writers left there are removed.
  std::expected<void, StageError> stage(std::span<const std::string> parts, std::string_view bytes);

  // The same in steps, so that the temporary files may be written on other threads: the folder of the
  // name made (this thread), a temporary file written there (any thread), and the file either staged
  // for the commit or named at once (this thread, in the order wanted).
  struct Slot {
    int folder = -1;  // valid until the next commit or release_folders
    std::string name;
    std::string key;      // the folders on the way, each followed by a slash
    bool unnamed = true;  // whether the folder takes files without a name
  };
  std::expected<Slot, StageError> prepare(std::span<const std::string> parts);
  // A written temporary file, open until it is named or removed (one descriptor each: batches should
  // stay well below the process's limit).
  struct Temp {
    platform::File file;
    std::string name;  // empty while it has none
  };
  static std::expected<Temp, IoError> write_temp(const Slot& slot, std::string_view bytes);
  // Starts writing the files' data to the device (any thread), for files that will replace others:
  // their rename waits for it. Files just written one after another lie side by side there: started
  // together, their writes merge into a few, which matters when another program keeps the device busy.
  static void start_writing(std::span<Temp* const> temps);
  static void remove_temp(const Slot& slot, Temp& temp);
  void add_staged(const Slot& slot, Temp temp, std::size_t bytes);
  std::size_t staged() const { return staged_.size(); }
  std::size_t staged_bytes() const { return staged_bytes_; }
  std::size_t open_folders() const { return folders_.size(); }

  // Names the written file as the commit does: a link, or a rename over what is there once the file's
  // data is on the device. On failure its temporary file is gone. The slot's folder stays open.
  std::expected<void, IoError> name(const Slot& slot, Temp& temp);
  // Closes the folders of the slots handed out (the next prepare opens them again): once each of
  // their files was named or removed. Starts flushing the replacements so far on a thread of its
  // own, so that `finish` has less to wait for.
  void release_folders();

  struct Committed {
    std::size_t renamed = 0;        // the first staged files, named in order
    std::optional<IoError> error;   // why the next one was not; the rest were removed
  };
  // Each staged file, in the order staged: linked at its name, or renamed over what is there once
  // its data is on the device. Waits for these files' data only, never for other writers'.
  Committed commit();
  // Removes the staged temporary files; their names stay as they were.
  void discard();
  // Flushes the folders that got replacements, so that they survive a power loss; an error is the
  // first flush's that failed.
  std::expected<void, IoError> finish();

 private:
  struct Staged {
    Slot slot;
    Temp temp;
  };
  explicit FolderWriter(int root, fs::path root_path) : root_(root), root_path_(std::move(root_path)) {}
  // The open folder of the first `count` parts; created when `make`. Absent when missing (not made).
  std::expected<std::optional<int>, IoError> folder_of(std::span<const std::string> parts, bool make);
  enum class Named { New, Replaced };
  std::expected<Named, IoError> name_temp(const Slot& slot, Temp& temp);

  int root_ = -1;
  fs::path root_path_;
  std::unordered_map<std::string, int> folders_;  // "a/b" -> its descriptor
  std::unordered_map<std::string, int> named_in_;  // the folders that got replacements since `finish`, kept open
  std::optional<IoError> flush_error_;  // a flush made early (too many open folders) that failed
  std::unordered_map<std::string, bool> unnamed_;  // whether each folder takes unnamed files
  std::unordered_set<std::string> noted_;  // the folders listed for keep_temp_records
  std::vector<Staged> staged_;
  std::size_t staged_bytes_ = 0;
  std::unordered_set<std::string> swept_;  // the folders rid of dead writers' temporary files
  // The flush started by release_folders: it has ended when `early_done_` is set.
  std::jthread early_;
  std::shared_ptr<std::atomic<bool>> early_done_;
};

}  // namespace brisa::atomic_write
