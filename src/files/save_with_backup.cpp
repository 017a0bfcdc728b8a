// save_with_backup: the target behind links, the checks, backup rotation, the atomic write and its fallback.
#include "files/save_with_backup.hpp"

#include <algorithm>
#include <memory>
#include <fmt/format.h>

#include "files/paths.hpp"
#include "platform/fs.hpp"

namespace penwright::files {

namespace aw = brisa::atomic_write;
using platform::ErrorKind;
using platform::IoError;

namespace {

constexpr int max_links = 40;
constexpr std::size_t backup_block = std::size_t{1} << 20;

std::unexpected<SaveError> failure(SaveErrorKind kind, const fs::path& path, IoError error = {}) {
  return std::unexpected(SaveError{kind, path, std::move(error)});
}

// Follows the final component hop by hop; every folder on the way is canonicalised without counting.
std::expected<fs::path, SaveError> resolve_links(const fs::path& path) {
  fs::path current = normalize_parent(path);
  for (int hop = 0;; ++hop) {
    if (hop == max_links) return failure(SaveErrorKind::TooManySymlinks, path);
    auto st = platform::lstat(current);
    if (!st || !st->is_link()) return current;
    auto target = platform::read_link(current);
    if (!target) return failure(SaveErrorKind::Save, current, target.error());
    current = normalize_parent(target->is_absolute() ? *target : current.parent_path() / *target);
  }
}

bool entry_exists(const fs::path& path) { return platform::lstat(path).has_value(); }

// Shifts the numbered backups up by one, dropping the oldest; gaps move along.
std::expected<void, SaveError> rotate(const fs::path& file, const BackupOptions& options, std::uint32_t keep) {
  const fs::path oldest = backup_path(file, options.suffix, keep - 1);
  if (entry_exists(oldest))
    if (auto removed = platform::remove_file(oldest); !removed)
      return failure(SaveErrorKind::Backup, oldest, removed.error());
  for (std::uint32_t i = keep - 1; i-- > 0;) {
    const fs::path from = backup_path(file, options.suffix, i);
    if (!entry_exists(from)) continue;
    const fs::path to = backup_path(file, options.suffix, i + 1);
    if (auto moved = platform::rename(from, to); !moved) return failure(SaveErrorKind::Backup, to, moved.error());
  }
  return {};
}

std::expected<fs::path, SaveError> back_up(const fs::path& file, const platform::FileStat& st,
                                           const BackupOptions& options, const aw::FsOps& ops,
                                           const aw::RetryPolicy& retry) {
  const std::uint32_t keep = std::max<std::uint32_t>(options.keep, 1);
  if (keep > 1)
    if (auto rotated = rotate(file, options, keep); !rotated) return std::unexpected(rotated.error());
  // Copied a block at a time, so that backing up a large file does not hold it in memory.
  std::optional<IoError> read_failed;
  auto copy = [&](const aw::ChunkSink& sink) {
    auto source = platform::open_read(file);
    if (!source) {
      read_failed = source.error();
      return;
    }
    auto buffer = std::make_unique_for_overwrite<char[]>(backup_block);
    for (;;) {
      auto n = platform::read_some(*source, buffer.get(), backup_block);
      if (!n && n.error().kind == ErrorKind::Interrupted) continue;
      if (!n) read_failed = n.error();
      if (!n || *n == 0 || !sink(std::string_view(buffer.get(), *n))) return;
    }
  };
  // The backup gets the file's own mode and owner from the start: it holds the same content.
  const fs::path backup = backup_path(file, options.suffix, 0);
  auto written = aw::atomic_write_chunks(true, ops, retry, backup, copy, aw::Ownership{st.permissions(), st.uid, st.gid});
  if (read_failed) return failure(SaveErrorKind::Backup, file, *read_failed);
  if (!written) return failure(SaveErrorKind::Backup, backup, written.error());
  return backup;
}

// The in-place rewrite's failure: `touched` is false when the file was left exactly as it was.
struct InPlaceFailure {
  bool touched = false;
  IoError error;
};

// A failure before the first byte: the sentence says what stopped it and that nothing was changed.
InPlaceFailure untouched(const IoError& error, const fs::path& file) {
  const fs::path folder = file.parent_path();
  if (error.kind == ErrorKind::PermissionDenied || error.kind == ErrorKind::ReadOnlyFilesystem)
    return {false, platform::with_text(error, fmt::format("cannot save {}: neither the file nor its folder {} is "
                                                          "writable ({}); the original file was not changed",
                                                          file.string(), folder.string(), error.text))};
  return {false, aw::save_error_for(error, file, folder, true)};
}

// The existing file written again; the last resort where it may not be replaced. The new length is
// counted and reserved first, so a full disk is found before anything is overwritten.
std::optional<platform::DiskStamp> stamp_of(const std::optional<platform::FileStat>& st) {
  if (!st) return std::nullopt;
  return platform::DiskStamp{platform::file_time_from_unix(st->modified_sec, st->modified_nsec), st->size};
}

// The stamp of the file as written, or the error that stopped the writing.
std::expected<std::optional<platform::DiskStamp>, InPlaceFailure> rewrite_in_place(const fs::path& file,
                                                                                  const aw::ChunkProducer& content) {
  std::uint64_t length = 0;
  content([&](std::string_view piece) {
    length += piece.size();
    return true;
  });
  auto out = platform::open_write(file);
  if (!out) return std::unexpected(untouched(out.error(), file));
  if (auto reserved = platform::reserve_space(*out, length); !reserved)
    return std::unexpected(untouched(reserved.error(), file));
  auto touched = [](const IoError& error) { return std::unexpected(InPlaceFailure{true, error}); };
  if (auto written = aw::write_chunks(aw::FsOps{}, *out, content); !written) return touched(written.error());
  if (auto cut = platform::truncate(*out, length); !cut) return touched(cut.error());
  auto st = platform::fstat(*out);
  if (auto synced = platform::fdatasync(*out); !synced) return touched(synced.error());
  if (auto closed = out->close(); !closed) return touched(closed.error());
  return st ? stamp_of(*st) : std::nullopt;
}

}  // namespace

std::string save_error_text(const SaveError& error) {
  const std::string path = error.path.string();
  switch (error.kind) {
    case SaveErrorKind::ReadOnly: return fmt::format("{} is read-only", path);
    case SaveErrorKind::TooManySymlinks: return fmt::format("too many symbolic links resolving {}", path);
    case SaveErrorKind::Backup: return fmt::format("could not back up {}: {}", path, error.error.text);
    case SaveErrorKind::Save: return fmt::format("could not save {}: {}", path, error.error.text);
    case SaveErrorKind::InPlace:
      return fmt::format("writing {} in place failed and it may be incomplete: {}", path, error.error.text);
  }
  return {};
}

fs::path backup_path(const fs::path& file, std::string_view suffix, std::uint32_t index) {
  std::string name = file.filename().native();
  name += suffix;
  if (index > 0) name += fmt::format(".{}", index);
  return file.parent_path() / name;
}

std::expected<SaveOutcome, SaveError> save_with_backup(const fs::path& path, std::string_view bytes,
                                                       const std::optional<BackupOptions>& options) {
  return save_with_backup(path, aw::bytes_producer(bytes), options, aw::FsOps{}, aw::RetryPolicy{});
}

std::expected<SaveOutcome, SaveError> save_with_backup(const fs::path& path, const aw::ChunkProducer& content,
                                                       const std::optional<BackupOptions>& options) {
  return save_with_backup(path, content, options, aw::FsOps{}, aw::RetryPolicy{});
}

std::expected<SaveOutcome, SaveError> save_with_backup(const fs::path& path, std::string_view bytes,
                                                       const std::optional<BackupOptions>& options,
                                                       const aw::FsOps& ops, const aw::RetryPolicy& retry) {
  return save_with_backup(path, aw::bytes_producer(bytes), options, ops, retry);
}

namespace {

// What every save does before it writes: the file behind the links, the checks, the backup.
struct Prepared {
  fs::path current;
  bool existed = false;
  std::optional<fs::path> backup;
};

std::expected<Prepared, SaveError> prepare_save(const fs::path& path, const std::optional<BackupOptions>& options,
                                                const aw::FsOps& ops, const aw::RetryPolicy& retry) {
  auto target = resolve_links(path);
  if (!target) return std::unexpected(target.error());
  auto st = platform::stat(*target);
  if (!st) return Prepared{std::move(*target), false, std::nullopt};
  if (st->is_directory())
    return failure(SaveErrorKind::Save, *target,
                   platform::io_error(ErrorKind::IsADirectory, "the destination is a directory"));
  // A pipe or a device is neither copied for a backup (that read would wait or never end) nor
  // replaced by a file.
  if (!st->is_regular())
    return failure(SaveErrorKind::Save, *target,
                   platform::io_error(ErrorKind::NotRegularFile,
                                      "the destination is not a regular file (a pipe, a device or a socket); "
                                      "nothing was written"));
  if (st->is_read_only()) return failure(SaveErrorKind::ReadOnly, *target);
  std::optional<fs::path> backup;
  if (options) {
    auto made = back_up(*target, *st, *options, ops, retry);
    if (!made) return std::unexpected(made.error());
    backup = std::move(*made);
  }
  return Prepared{std::move(*target), true, std::move(backup)};
}

// Where the folder refuses the new file, the existing file is written again.
std::expected<SaveOutcome, SaveError> save_in_place(Prepared& prepared, const aw::ChunkProducer& content) {
  auto rewritten = rewrite_in_place(prepared.current, content);
  if (!rewritten)
    return failure(rewritten.error().touched ? SaveErrorKind::InPlace : SaveErrorKind::Save, prepared.current,
                   rewritten.error().error);
  return SaveOutcome{std::move(prepared.current), std::move(prepared.backup), false, true, *rewritten};
}

}  // namespace

std::expected<SaveOutcome, SaveError> save_with_backup(const fs::path& path, const aw::ChunkProducer& content,
                                                       const std::optional<BackupOptions>& options,
                                                       const aw::FsOps& ops, const aw::RetryPolicy& retry) {
  auto prepared = prepare_save(path, options, ops, retry);
  if (!prepared) return std::unexpected(prepared.error());
  auto written = aw::atomic_write_chunks(true, ops, retry, prepared->current, content);
  if (written)
    return SaveOutcome{prepared->current, std::move(prepared->backup), true, written->owner_kept, stamp_of(written->file)};
  if (!prepared->existed || written.error().kind != ErrorKind::PermissionDenied)
    return failure(SaveErrorKind::Save, prepared->current, written.error());
  return save_in_place(*prepared, content);
}

std::expected<StagedSave, SaveError> stage_save_with_backup(aw::WriteBatch& batch, const fs::path& path,
                                                            std::string_view bytes,
                                                            const std::optional<BackupOptions>& options) {
  auto prepared = prepare_save(path, options, aw::FsOps{}, aw::RetryPolicy{});
  if (!prepared) return std::unexpected(prepared.error());
  const aw::ChunkProducer content = aw::bytes_producer(bytes);
  auto staged = batch.stage(prepared->current, content);
  if (staged) return StagedSave{SaveOutcome{prepared->current, std::move(prepared->backup), true, true, std::nullopt}, *staged};
  if (!prepared->existed || staged.error().kind != ErrorKind::PermissionDenied)
    return failure(SaveErrorKind::Save, prepared->current, staged.error());
  auto saved = save_in_place(*prepared, content);
  if (!saved) return std::unexpected(saved.error());
  return StagedSave{std::move(*saved), std::nullopt};
}

}  // namespace penwright::files
