// Replace All of the Find in Files window: open documents change at once, other files on a job.
#pragma once

#include <string>

#include "app/app.hpp"
#include "find/find_in_files.hpp"

namespace penwright::find {

// Whether "Replace All…" may be pressed: a finished matches search with rows, none running, and
// the fields still giving the query those rows came from.
bool replace_all_ready(const FindInFilesState& state);

// "Replace {} matches in {} files? ..." for the rows as they are now.
std::string replace_confirmation_text(const app::App& app);

// Replaces the rows' query in every file of the rows: in the buffer of an open document (one undo
// step, left unsaved) at once, on disk for any other file by a job that poll_replace_in_files
// follows. Ends without a change or a message when the query or template no longer compiles or is
// no longer the rows' own. The summary goes to the status bar and to replace_summary; while the
// job runs, replace_summary shows its progress.
void apply_replace_in_files(app::App& app);

// Once a frame: takes the job's progress and, at its end, its summary.
void poll_replace_in_files(app::App& app);

}  // namespace penwright::find
