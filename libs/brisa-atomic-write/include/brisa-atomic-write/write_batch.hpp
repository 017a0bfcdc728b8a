// Many whole-file writes made durable together. Each new content goes to a temporary sibling of its
// target at once and starts on its way to the device; the commit waits for all of them, then moves
// each file onto its target. Written one after another, each file would wait for its own flush.
#pragma once

#include <set>
#include <vector>

#include "brisa-atomic-write/atomic_write.hpp"

namespace brisa::atomic_write {

class WriteBatch {
 public:
  explicit WriteBatch(const FsOps& ops, RetryPolicy retry = {});
  WriteBatch(const WriteBatch&) = delete;
  WriteBatch& operator=(const WriteBatch&) = delete;
  // The temporary files of writes never committed are removed: their targets stay as they were.
  ~WriteBatch();

  // Writes the content beside its target, which does not change yet; `like` as for
  // atomic_write_chunks. The number of the write for `commit`'s results, or the error of
  // atomic_write_chunks for this target. Each staged write holds a file open until the commit.
  std::expected<std::size_t, IoError> stage(const fs::path& path, const ChunkProducer& content,
                                            const std::optional<Ownership>& like = std::nullopt);
  std::size_t staged() const { return staged_.size(); }

  // Flushes the staged files, moves each onto its target in the order staged, and makes the moves
  // durable. One result per write staged since the last commit, in that order; a failed one left its
  // target as it was.
  std::vector<std::expected<Written, IoError>> commit();

 private:
  struct Staged {
    fs::path temp;
    platform::File file;
    fs::path target, folder;
    fs::path path;  // as the caller named it, for the messages
    bool existed = false;
    bool owner_kept = true;
  };

  const FsOps& ops_;
  RetryPolicy retry_;
  std::vector<Staged> staged_;
  std::set<fs::path> cleaned_;  // the folders whose stale temporary files were removed
};

}  // namespace brisa::atomic_write
