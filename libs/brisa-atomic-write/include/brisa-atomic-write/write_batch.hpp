// Many whole-file writes made durable together. Each new content goes to a temporary sibling of its
// target at once and starts on its way to the device; the commit waits for all of them, then moves
// each file onto its target. Written one after another, each file would wait for its own flush.
#pragma once

#include <set>
#include <vector>

#include "brisa-atomic-write/atomic_write.hpp"

namespace brisa::atomic_write {

// Writes a batch staged, taken out of it so that their commit may run on another thread while the
// batch stages more.
class StagedWrites {
 public:
  StagedWrites(const FsOps& ops, RetryPolicy retry) : ops_(&ops), retry_(std::move(retry)) {}
  StagedWrites(StagedWrites&&) noexcept = default;
  StagedWrites& operator=(StagedWrites&&) = delete;
  // The temporary files of writes never committed are removed: their targets stay as they were.
  ~StagedWrites();

  std::size_t size() const { return staged_.size(); }

  // Flushes the staged files, moves each onto its target in the order staged, and makes the moves
  // durable. One result per write, in that order; a failed one left its target as it was.
  std::vector<std::expected<Written, IoError>> commit();

 private:
  friend class WriteBatch;
  struct Staged {
    fs::path temp;  // empty while the file has no name
    platform::File file;
    fs::path target, folder;
    std::string name;  // the target's, as text
    fs::path path;  // as the caller named it, for the messages
    bool existed = false;
    bool owner_kept = true;
    std::optional<platform::FileStat> written;
  };

  const FsOps* ops_;
  RetryPolicy retry_;
  std::vector<Staged> staged_;
};

class WriteBatch {
 public:
  explicit WriteBatch(const FsOps& ops, RetryPolicy retry = {});
  WriteBatch(const WriteBatch&) = delete;
  WriteBatch& operator=(const WriteBatch&) = delete;

  // Writes the content beside its target, which does not change yet; `like` as for
  // atomic_write_chunks. The number of the write for `commit`'s results, or the error of
  // atomic_write_chunks for this target. Each staged write holds a file open until the commit.
  std::expected<std::size_t, IoError> stage(const fs::path& path, const ChunkProducer& content,
                                            const std::optional<Ownership>& like = std::nullopt);
  std::size_t staged() const { return staged_.size(); }

  // The writes staged since the last take or commit; numbering starts again at 0.
  StagedWrites take_staged();

  // take_staged().commit().
  std::vector<std::expected<Written, IoError>> commit() { return take_staged().commit(); }

 private:
  const FsOps& ops_;
  RetryPolicy retry_;
  StagedWrites staged_;
  std::set<fs::path> cleaned_;  // the folders whose stale temporary files were removed
};

}  // namespace brisa::atomic_write
