// The batch writer: temporary siblings written now, their flushes and renames at the commit.
#include "brisa-atomic-write/write_batch.hpp"

#include <set>

#include "temp_steps.hpp"

namespace brisa::atomic_write {

// Saves several files in two phases. stage() writes a content to a temporary file beside its
// target and records it; commit() flushes the recorded files and then renames them over their
// targets. take_staged() hands the records to the caller and leaves the batch empty. Records still
// held when a StagedWrites is destroyed have their temporary files dropped, so without a commit
// the targets stay as they were.
WriteBatch::WriteBatch(const FsOps& ops, RetryPolicy retry) : ops_(ops), retry_(retry), staged_(ops, std::move(retry)) {}

StagedWrites::~StagedWrites() {
  for (Staged& s : staged_) {
    detail::Temp temp{std::move(s.temp), std::move(s.file), s.written};
    detail::drop_temp(*ops_, temp);
  }
}

StagedWrites WriteBatch::take_staged() {
  StagedWrites taken(ops_, retry_);
  std::swap(taken.staged_, staged_.staged_);
  return taken;
}

std::expected<std::size_t, IoError> WriteBatch::stage(const fs::path& path, const ChunkProducer& content,
                                                      const std::optional<Ownership>& like) {
  auto target = detail::examine_target(path, like);
  if (!target) return std::unexpected(target.error());
  const bool existed = target->existed();
  TargetParts& parts = target->parts;
  // The insert succeeds only for a folder new to this batch, so a hundred files in one folder cost
  // one sweep for stale temporaries.
  if (cleaned_.insert(parts.folder).second) remove_stale_temp_files_in(ops_, parts.folder);
  auto temp = detail::create_temp_file(ops_, parts, !existed, path, existed, detail::Stale::left);
  if (!temp) return std::unexpected(temp.error());
  auto owner_kept = detail::fill_temp(ops_, *temp, content, target->wanted, detail::Flush::later);
  if (!owner_kept) return std::unexpected(save_error_for(owner_kept.error(), path, parts.folder, existed));
  staged_.staged_.push_back({std::move(temp->path), std::move(temp->file), std::move(target->resolved),
                             std::move(parts.folder), std::move(parts.name), path, existed, *owner_kept, temp->written});
  // The entry's index, which is also its place in the results of commit().
  return staged_.size() - 1;
}

std::vector<std::expected<Written, IoError>> StagedWrites::commit() {
  std::vector<std::expected<Written, IoError>> results;
  results.reserve(staged_.size());
  // The files' writing started when they were staged: these flushes wait for it together.
  for (Staged& s : staged_) {
    auto flushed = ops_->sync(s.file);
    // An unnamed file lives by its descriptor until it is linked.
    if (flushed && !s.temp.empty()) flushed = s.file.close();
    if (flushed) {
      results.emplace_back(Written{s.owner_kept, s.written});
      continue;
    }
    detail::Temp temp{std::move(s.temp), std::move(s.file), s.written};
    detail::drop_temp(*ops_, temp);
    results.emplace_back(std::unexpected(save_error_for(flushed.error(), s.path, s.folder, s.existed)));
  }
  // Renames begin only after the last flush, so no target gets content that was not flushed. The
  // set makes each folder synced once, after its renames.
  std::set<fs::path> renamed_in;
  for (std::size_t i = 0; i < staged_.size(); ++i) {
    Staged& s = staged_[i];
    // A failed flush has already dropped its temporary; the other files still go on.
    if (!results[i]) continue;
    detail::Temp temp{std::move(s.temp), std::move(s.file), s.written};
    if (auto replaced = detail::replace_target(*ops_, retry_, temp, s.target, {s.folder, s.name}, s.path, s.existed);
        !replaced) {
      results[i] = std::unexpected(replaced.error());
      continue;
    }
    renamed_in.insert(s.folder);
  }
  for (const fs::path& folder : renamed_in) (void)ops_->sync_dir(folder);
  // The entries are moved from by now; clearing them leaves the destructor nothing to drop.
  staged_.clear();
  return results;
}

}  // namespace brisa::atomic_write
