// The atomic write whose producer can fail: nothing reaches the target unless all of it was made.
#include <cerrno>
#include <unistd.h>

#include "brisa-atomic-write/atomic_write.hpp"
#include "temp_steps.hpp"

namespace brisa::atomic_write {

using platform::ErrorKind;

// Writes the producer's content into a temporary file beside the target and gives it the target's
// name only once it is complete. The steps depend on their order: examine the target, create the
// temporary file, write the chunks, set owner and mode and flush, then link or rename, then flush
// the folder. A failure before the link or rename leaves the target as it was, and the error tells
// whether the producer caused it.
std::expected<Written, CheckedWriteError> atomic_write_checked(const FsOps& ops, const RetryPolicy& retry,
                                                               const fs::path& path, const CheckedProducer& content,
                                                               Existing existing, mode_t new_mode, TempName temp_name) {
  auto fail = [](IoError error, bool from_producer = false) {
    return std::unexpected(CheckedWriteError{std::move(error), from_producer});
  };
  auto target = detail::examine_target(path, std::nullopt);
  if (!target) return fail(target.error());
  const bool existed = target->existed();
  // Refused before the producer runs; the link at the end covers a file that appears later.
  if (existed && existing == Existing::keep)
    return fail(save_error_for(platform::io_error(ErrorKind::AlreadyExists, "file exists"), path,
                               target->parts.folder, true));
  auto temp = detail::create_temp_file(ops, target->parts, !existed, path, existed, detail::Stale::removed,
                                       temp_name == TempName::unnamed_only ? detail::Named::refused
                                                                           : detail::Named::allowed);
  if (!temp)
    return std::unexpected(CheckedWriteError{temp.error(), false,
                                             temp_name == TempName::unnamed_only && temp.error().os_code == EOPNOTSUPP});

  // The callback returns nothing to write_chunks, so a producer's failure is carried out through
  // this variable; with both errors set, the producer's is reported.
  std::optional<IoError> produced;
  auto written = write_chunks(ops, temp->file, [&](const ChunkSink& sink) {
    if (auto made = content(sink); !made) produced = made.error();
  });
  if (produced || !written) {
    detail::drop_temp(ops, *temp);
    if (produced) return fail(*produced, true);
    return fail(save_error_for(written.error(), path, target->parts.folder, existed));
  }
  const Ownership wanted = target->wanted.value_or(Ownership{new_mode, geteuid(), getegid()});
  // The content is already in the file, so the empty producer leaves only owner, mode and flush.
  // On failure fill_temp has removed the temporary file itself.
  auto owner_kept = detail::fill_temp(ops, *temp, [](const ChunkSink&) {}, wanted, detail::Flush::now);
  if (!owner_kept) return fail(save_error_for(owner_kept.error(), path, target->parts.folder, existed));

  if (existing == Existing::keep) {
    // A hard link fails when the name has appeared meanwhile, so nothing is ever replaced.
    if (auto made = detail::link_target(ops, *temp, target->resolved, false); !made)
      return fail(save_error_for(made.error(), path, target->parts.folder, made.error().kind == ErrorKind::AlreadyExists));
  } else if (auto replaced = detail::replace_target(ops, retry, *temp, target->resolved, target->parts, path, existed);
             !replaced) {
    // Already a sentence about the path, so it is not worded again.
    return fail(replaced.error());
  }
  (void)ops.sync_dir(target->parts.folder);
  return Written{*owner_kept, temp->written};
}

}  // namespace brisa::atomic_write
