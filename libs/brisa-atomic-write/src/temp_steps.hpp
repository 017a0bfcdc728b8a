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

// The new content's file beside the target: without a name where the file system allows it, so that
// a writer killed while it writes leaves nothing; else under a temporary name.
struct Temp {
  fs::path path;  // empty while the file has no name
  platform::File file;
  std::optional<platform::FileStat> written;  // once filled
  bool named() const { return !path.empty(); }
};

// `stale` tells whether the target's stale temporary files are looked for first. With `named`
// refused, a file system without unnamed files gives the error EOPNOTSUPP (the write's own sentence
// does not apply).
enum class Stale : bool { left, removed };
enum class Named : bool { allowed, refused };
std::expected<Temp, IoError> create_temp_file(const FsOps& ops, const TargetParts& parts, bool new_file,
                                              const fs::path& path, bool existed, Stale stale = Stale::removed,
                                              Named named = Named::allowed);
// Closes the file and removes its name, if it has one; a failure to remove is ignored.
void drop_temp(const FsOps& ops, Temp& temp);

// `now`: the file is flushed (and closed, when named). `later`: its writing starts and it stays open
// for the flush.
enum class Flush : bool { now, later };

// Writes the content and gives the file its owner and mode; returns whether the owner was kept. On
// failure the temporary file is gone.
std::expected<bool, IoError> fill_temp(const FsOps& ops, Temp& temp, const ChunkProducer& content,
                                       const std::optional<Ownership>& wanted, Flush flush);

std::expected<void, IoError> replace_with_retries(const FsOps& ops, const RetryPolicy& retry, const fs::path& from,
                                                  const fs::path& to);

// Puts the flushed temporary file in place of `target`, replacing what is there. An unnamed one is
// linked at the target when nothing was there, else first at a temporary name (listed as
// keep_temp_records says) that the rename then moves. On failure the temporary file is gone and the
// error is a sentence about `path`.
std::expected<void, IoError> replace_target(const FsOps& ops, const RetryPolicy& retry, Temp& temp,
                                            const fs::path& target, const TargetParts& parts, const fs::path& path,
                                            bool existed);
// Gives the flushed temporary file the name `target` by a hard link, which fails when a file is there
// (also one that appeared meanwhile). The temporary file is gone afterwards unless the link failed
// and `keep_on_failure`; the link's own error.
std::expected<void, IoError> link_target(const FsOps& ops, Temp& temp, const fs::path& target, bool keep_on_failure);

// Lists `folder` for keep_temp_records before a temporary file is named there.
void note_named_temp(const fs::path& folder);
// Whether the writer of a temporary file whose name holds `pid` and that was last modified at
// `modified_sec` is gone.
bool writer_gone(std::uint32_t pid, std::int64_t modified_sec);

}  // namespace brisa::atomic_write::detail
