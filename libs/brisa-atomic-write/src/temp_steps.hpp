// The temporary-sibling steps that the single write and the batch share.
#pragma once

#include "brisa-atomic-write/atomic_write.hpp"

namespace brisa::atomic_write::detail {

// The file a write replaces, behind its links, and what the new file takes over from it.
struct Target {
  fs::path resolved;
  TargetParts parts;
  std::expected<platform::FileStat, IoError> before;  // an error when there is no file yet
  std::optional<Ownership> wanted;
  bool existed() const { return before.has_value(); }
};
std::expected<Target, IoError> examine_target(const fs::path& path, const std::optional<Ownership>& like);

struct Temp {
  fs::path path;
  platform::File file;
  std::optional<platform::FileStat> written;  // once filled
};

// `stale` tells whether the target's stale temporary files are looked for first.
enum class Stale : bool { left, removed };
std::expected<Temp, IoError> create_temp_file(const FsOps& ops, const TargetParts& parts, bool new_file,
                                              const fs::path& path, bool existed, Stale stale = Stale::removed);

// `now`: the file is flushed and closed. `later`: its writing starts and it stays open for the flush.
enum class Flush : bool { now, later };

// Writes the content and gives the file its owner and mode; returns whether the owner was kept. On
// failure the temporary file is gone.
std::expected<bool, IoError> fill_temp(const FsOps& ops, Temp& temp, const ChunkProducer& content,
                                       const std::optional<Ownership>& wanted, Flush flush);

std::expected<void, IoError> replace_with_retries(const FsOps& ops, const RetryPolicy& retry, const fs::path& from,
                                                  const fs::path& to);

}  // namespace brisa::atomic_write::detail
