// Replace All of the Find in Files window, run on the UI thread within one frame.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include <penwright-io/encoding.hpp>
#include <penwright-search/replace.hpp>

#include "app/app.hpp"
#include "files/save_with_backup.hpp"
#include "find/find_in_files.hpp"

namespace penwright::find {

// Whether "Replace All…" may be pressed: a finished matches search with rows, none running, and
// the fields still giving the query those rows came from.
bool replace_all_ready(const FindInFilesState& state);

// "Replace {} matches in {} files? ..." for the rows as they are now.
std::string replace_confirmation_text(const app::App& app);

// Replaces the rows' query in every file of the rows: in the buffer of an open document (one undo
// step, left unsaved), on disk for any other file. Ends without a change or a message when the
// query or template no longer compiles or is no longer the rows' own. The summary goes to the
// status bar and to replace_summary.
void apply_replace_in_files(app::App& app);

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
