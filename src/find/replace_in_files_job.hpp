// Replace All in files, the disk side: each file read, replaced and encoded back, then written in
// batches made durable together, on a worker thread (and one that commits its batches) with
// progress and a stop flag.
//
// Threads: only the UI thread touches the ReplaceInFilesJob. The worker owns copies of its inputs,
// shares only the stop flag and the repaint callable, and sends on the job's channel.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <penwright-io/encoding.hpp>
#include <penwright-search/replace.hpp>

#include "files/save_with_backup.hpp"
#include "find/find_in_files.hpp"

namespace penwright::find {

struct DiskReplaceInput {
  std::vector<std::filesystem::path> paths;
  search::CompiledSearch search;
  search::ParsedReplacement replacement;
  const io::EncodingDef* fallback = nullptr;
  std::optional<files::BackupOptions> backups;
};

// Starts the worker; `repaint` is called after every message and may be empty.
ReplaceInFilesJob start_replace_in_files_job(DiskReplaceInput input, std::size_t documents,
                                             std::function<void()> repaint);

// Takes what the worker sent without waiting; progress goes into the job. The end, once it came;
// a worker that ended without it reads as stopped with nothing written.
std::optional<ReplaceInFilesDone> poll_replace_in_files_job(ReplaceInFilesJob& job);

// One file on disk, decoded, replaced, encoded back in its own encoding (and mark) and saved with
// the backups: the number of replacements (0: nothing written), or "{path}: {why}" with the file
// untouched. Binary files and files with undecodable bytes are refused, not rewritten lossily.
// Touches no App state, so any thread may call it.
std::expected<std::size_t, std::string> replace_in_file_on_disk(const std::filesystem::path& path,
                                                                const search::CompiledSearch& search,
                                                                const search::ParsedReplacement& replacement,
                                                                const io::EncodingDef& fallback,
                                                                const std::optional<files::BackupOptions>& backups);

}  // namespace penwright::find
