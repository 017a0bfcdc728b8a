// Writing a document's bytes to its file: links followed, read-only refused, numbered backups kept,
// the file replaced atomically, or rewritten in place where it may not be replaced.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "brisa-atomic-write/atomic_write.hpp"
#include "brisa-atomic-write/write_batch.hpp"
#include "platform/disk_stamp.hpp"
#include "platform/io_error.hpp"

namespace penwright::files {

namespace fs = std::filesystem;

// Given when backups are wanted (the `backups` setting on).
struct BackupOptions {
  std::string suffix = ".bak";  // appended to the file name
  std::uint32_t keep = 1;       // how many backups to keep; 0 counts as 1
};

struct SaveOutcome {
  fs::path path;                   // the file written, links followed, canonical
  std::optional<fs::path> backup;  // the backup this save wrote
  bool replaced = true;            // false when the file was rewritten in place
  bool owner_kept = true;          // false when the file now belongs to the saving user
  // The file as this save left it; absent when it could not be read from what was written.
  std::optional<platform::DiskStamp> stamp;
};

enum class SaveErrorKind { ReadOnly, TooManySymlinks, Backup, Save, InPlace };

struct SaveError {
  SaveErrorKind kind = SaveErrorKind::Save;
  fs::path path;
  platform::IoError error;  // the cause; unused for ReadOnly and TooManySymlinks
};

// The user's text of a failed save.
std::string save_error_text(const SaveError& error);

// Backup `index` of `file`: the file name with `suffix`, then ".{index}" for index 1 and up.
fs::path backup_path(const fs::path& file, std::string_view suffix, std::uint32_t index);

// Saves `bytes` as the content of the file at `path`; no backups when `options` is absent. Blocks
// for the file-system calls and the writer's rename retries; keeps nothing between calls. A failure
// before the final write leaves the file untouched; only the in-place rewrite (SaveErrorKind::InPlace)
// can leave it damaged.
std::expected<SaveOutcome, SaveError> save_with_backup(const fs::path& path, std::string_view bytes,
                                                       const std::optional<BackupOptions>& options);

// The same with the content made piece by piece while it is written (see ChunkProducer).
std::expected<SaveOutcome, SaveError> save_with_backup(const fs::path& path,
                                                       const brisa::atomic_write::ChunkProducer& content,
                                                       const std::optional<BackupOptions>& options);

// The same with the writer's file operations and retry policy given, for tests.
std::expected<SaveOutcome, SaveError> save_with_backup(const fs::path& path, std::string_view bytes,
                                                       const std::optional<BackupOptions>& options,
                                                       const brisa::atomic_write::FsOps& ops,
                                                       const brisa::atomic_write::RetryPolicy& retry);
std::expected<SaveOutcome, SaveError> save_with_backup(const fs::path& path,
                                                       const brisa::atomic_write::ChunkProducer& content,
                                                       const std::optional<BackupOptions>& options,
                                                       const brisa::atomic_write::FsOps& ops,
                                                       const brisa::atomic_write::RetryPolicy& retry);

// save_with_backup for many files at once: the checks and the backup now, the content staged in
// `batch`, whose commit replaces the file. Where the folder refuses a new file, the file is
// rewritten in place at once, as save_with_backup does; the outcome's `staged` is then empty.
struct StagedSave {
  SaveOutcome outcome;
  std::optional<std::size_t> staged;  // the write's number in the batch
};
std::expected<StagedSave, SaveError> stage_save_with_backup(brisa::atomic_write::WriteBatch& batch, const fs::path& path,
                                                            std::string_view bytes,
                                                            const std::optional<BackupOptions>& options);

}  // namespace penwright::files
