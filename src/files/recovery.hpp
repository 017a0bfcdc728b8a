// Crash-recovery snapshots: one JSON file per unsaved document in the settings folder's "recovery"
// folder, written on an interval, offered at the next start when their writer is gone, and deleted
// once restored or discarded.
//
// Everything here runs on the UI thread and works on plain inputs; the App gathers them from its
// documents. Failures are silent by design: a failed write is tried again at the next pass, a file
// that cannot be read or parsed is not offered, a failed deletion is ignored.
#pragma once

#include <chrono>
#include <expected>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <platform/process.hpp>

namespace penwright::files {

namespace fs = std::filesystem;

// The content of one snapshot file.
struct Recovery {
  std::optional<std::string> path;  // the document's path as UTF-8 text; absent when unnamed
  std::string text;                 // the whole text, line terminators as they are
  std::string encoding;             // an encoding registry name
  bool bom = false;
  std::string eol;                  // "\n", "\r\n" or "\r"
  std::string language;             // a language id
  friend bool operator==(const Recovery&, const Recovery&) = default;
};

// Appends the compact JSON of `record` (keys path, text, encoding, bom, eol, language in that order)
// to `out`; fails, appending nothing, when the path is not UTF-8.
std::expected<void, std::string> serialize_recovery(const Recovery& record, std::string& out);
// Reads a snapshot file's text: it must be UTF-8 and a Recovery record (`text`, `encoding`, `bom`,
// `eol` and `language` required, `path` null or left out; the array form has all six). The error is
// the reader's text.
std::expected<Recovery, std::string> parse_recovery(std::string_view json);

// Larger documents get no snapshot, so that one pass never serialises a huge text.
inline constexpr std::uint64_t max_recovery_chars = 49'999'999;
// A snapshot of the largest document with every char escaped stays below this; a larger file is no
// snapshot of ours.
inline constexpr std::uint64_t max_recovery_file_bytes = std::uint64_t{512} << 20;

// The settings folder joined with "recovery".
fs::path recovery_folder(const fs::path& settings_folder);

// "{pid}-{document id}-{start}.json". The start time tells this run's files from those of an
// earlier run that had the same process id.
std::string recovery_file_name(const platform::ProcessIdentity& writer, std::uint64_t document_id);

// The writer a file name names: the unsigned 32-bit decimal before the first "-" (a leading "+"
// allowed; the whole name when it has no "-"), and the start time when the name has the form
// above. Absent for names of other files (notes.json, abc-1.json).
struct RecoveryFileWriter {
  std::uint32_t pid = 0;
  std::optional<std::uint64_t> start;  // absent in names of the "{pid}-{document id}.json" form
  friend bool operator==(const RecoveryFileWriter&, const RecoveryFileWriter&) = default;
};
std::optional<RecoveryFileWriter> recovery_file_writer(std::string_view file_name);

struct RecoveryFile {
  fs::path path;
  Recovery record;
};

// The snapshots in `folder` whose writer is gone, sorted by file name byte for byte. Files of `self`
// and of a writer still running (same pid and start; same pid alone for names without a start) are
// left out, as are files that cannot be read or parsed. A folder that cannot be listed gives none.
// Only regular files of at most max_recovery_file_bytes are read (a pipe or a device at a snapshot's
// name is never waited on); the others are added to `passed_over`, when given, as "{path}: {why}".
std::vector<RecoveryFile> read_recovery_files(const fs::path& folder,
                                              const platform::ProcessIdentity& self = platform::this_process(),
                                              std::vector<std::string>* passed_over = nullptr);

// [SECTION] Writing, owned by the App

// One document as a writing pass sees it.
struct SnapshotDocument {
  std::uint64_t id = 0;
  std::uint64_t revision = 0;
  // Modified, not shown as bytes, at most max_recovery_chars chars (see snapshot_eligible).
  bool eligible = false;
  // Builds the record; called only when the file must be rewritten, since it copies the whole text.
  std::function<Recovery()> record;
};

// What the App keeps between passes: which documents have a file and which revision it holds, and
// when the last pass ran. Made when the App is built, so that the first pass comes one interval later.
struct RecoverySnapshots {
  RecoverySnapshots() : last_pass(std::chrono::steady_clock::now()) {}
  explicit RecoverySnapshots(std::chrono::steady_clock::time_point created) : last_pass(created) {}
  std::map<std::uint64_t, std::uint64_t> written;  // document id -> revision in its file
  std::chrono::steady_clock::time_point last_pass;
};

// Called every frame; does a pass at most once per `recovery_secs` (0: never). A pass writes each
// eligible document whose revision changed, deletes the files of documents that are no longer
// eligible or no longer open (absent from `documents`), and does nothing on disk without a folder.
void write_recovery_snapshots(RecoverySnapshots& state, const std::optional<fs::path>& settings_folder,
                              std::uint32_t recovery_secs, std::chrono::steady_clock::time_point now,
                              std::span<const SnapshotDocument> documents,
                              const platform::ProcessIdentity& self = platform::this_process());

// At a normal exit: deletes this run's files and forgets them.
void delete_recovery_files(RecoverySnapshots& state, const std::optional<fs::path>& settings_folder,
                           const platform::ProcessIdentity& self = platform::this_process());

// [SECTION] Restoring, when the Unsaved Work Found prompt is answered

struct RestoreCount {
  std::size_t restored = 0;
  std::size_t kept = 0;  // records whose text did not come back; their files stay for the next start
};

// Absent without a settings folder (nothing is done, no status is due). With `restore` false every
// offered file is deleted. With `restore` true `restore_one` is called for each record in order and
// answers whether its text is now in an open document; only then is the file deleted, so that a
// file that could not be opened or went to the Large File prompt does not lose the work.
std::optional<RestoreCount> restore_recovery(const std::optional<fs::path>& settings_folder, bool restore,
                                             const std::function<bool(const Recovery&)>& restore_one,
                                             const platform::ProcessIdentity& self = platform::this_process());

// "Restored {} unsaved document(s); they are marked modified until you save".
std::string restored_status(std::size_t restored);

}  // namespace penwright::files
