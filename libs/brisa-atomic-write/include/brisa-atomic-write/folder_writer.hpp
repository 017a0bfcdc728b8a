// Files written below one open folder that never land outside it: every folder on the way is opened
// without following a link, each file is created new beside its name, and a rename puts it in place
// (a rename replaces a link at the name, never follows it). Many files share one flush of the file
// system before their renames.
//
// Paths are given as their components (no ".", "..", or empty ones). One thread at a time.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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
  // Removes the temporary files never renamed.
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

  // The same in three steps, so that the temporary files may be written on other threads: the folder
  // of the name made (this thread), a temporary file written there (any thread), and the file staged
  // for the commit (this thread, in the order of the commit).
  struct Slot {
    int folder = -1;  // valid until the next commit
    std::string name;
  };
  std::expected<Slot, StageError> prepare(std::span<const std::string> parts);
  // The temporary file's name.
  static std::expected<std::string, IoError> write_temp(const Slot& slot, std::string_view bytes);
  static void remove_temp(const Slot& slot, const std::string& temp);
  void add_staged(const Slot& slot, std::string temp, std::size_t bytes);
  std::size_t staged() const { return staged_.size(); }
  std::size_t staged_bytes() const { return staged_bytes_; }
  std::size_t open_folders() const { return folders_.size(); }

  struct Committed {
    std::size_t renamed = 0;        // the first staged files, renamed in order
    std::optional<IoError> error;   // why the next one was not; the rest were removed
  };
  // One flush of the file system, then each staged file renamed over its name in the order staged.
  Committed commit();
  // Removes the staged temporary files; their names stay as they were.
  void discard();

 private:
  struct Staged {
    int folder;
    std::string temp;
    std::string name;
  };
  explicit FolderWriter(int root) : root_(root) {}
  // The open folder of the first `count` parts; created when `make`. Absent when missing (not made).
  std::expected<std::optional<int>, IoError> folder_of(std::span<const std::string> parts, bool make);
  void close_folders();

  int root_ = -1;
  std::unordered_map<std::string, int> folders_;  // "a/b" -> its descriptor
  std::vector<Staged> staged_;
  std::size_t staged_bytes_ = 0;
  std::unordered_set<std::string> swept_;  // the folders rid of dead writers' temporary files
};

}  // namespace brisa::atomic_write
