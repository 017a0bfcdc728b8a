// Replace All of the Find in Files window: the confirmation's counts, the replacement in open
// documents' buffers, and the job that writes every other file.
#include "find/find_in_files_replace.hpp"

#include <sys/stat.h>

#include <map>
#include <variant>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <penwright-io/encoding.hpp>
#include <penwright-search/replace.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "doc/history.hpp"
#include "editor/tab.hpp"
#include "files/file_load.hpp"
#include "files/save_with_backup.hpp"
#include "find/find_in_files.hpp"
#include "find/replace_in_files_job.hpp"
#include "settings/store.hpp"

namespace penwright::find {
namespace {

namespace fs = std::filesystem;
using app::App;

// Replaces matches across the files in the results rows by two routes: open documents change in
// their buffers at once, and the remaining files go to a background job. result_files groups the
// rows into distinct files and decides the route, both for the confirmation's counts and for
// apply_replace_in_files. replace_job is set while the job runs; poll_replace_in_files turns its
// progress into text and clears it at the end. Both routes end in finish, which writes the
// summary.
const search::SearchContext search_context{"", "", "\n"};

// One file whatever way its path is written: device and inode, or the path itself when it cannot
// be examined. The confirmation and the replacement share this rule.
using FileKey = std::variant<std::pair<dev_t, ino_t>, std::string>;

// stat follows symbolic links, so a link and its target share a key, as do hard links. A missing
// file falls back to its tidied path, where a/./b.txt equals a/b.txt.
FileKey file_key(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return std::pair{st.st_dev, st.st_ino};
  return path.lexically_normal().string();
}

struct ResultFile {
  fs::path path;                         // as the first row gave it
  std::optional<std::uint64_t> document;  // the open document that is this file
};

std::vector<ResultFile> result_files(const App& app) {
  std::map<FileKey, std::uint64_t> open;
  for (const auto& [id, entry] : *app.documents)
    if (entry.document.path) open.emplace(file_key(*entry.document.path), id);
  std::vector<ResultFile> files;
  std::map<FileKey, std::size_t> seen;
  const fs::path* last = nullptr;
  for (const FileHit& hit : app.find_in_files->results) {
    // This also spares a stat for each further row of a file. Rows for a, a, b and a link to a
    // give two files: this test drops the second row, and seen drops the link.
    if (last && *last == hit.path) continue;  // rows of one file come together
    last = &hit.path;
    FileKey key = file_key(hit.path);
    if (seen.contains(key)) continue;
    seen.emplace(key, files.size());
    const auto doc = open.find(key);
    files.push_back({hit.path, doc == open.end() ? std::nullopt : std::optional(doc->second)});
  }
  return files;
}

// Whether the document changed.
bool replace_in_document(App& app, std::uint64_t id, const search::CompiledSearch& search,
                         const search::ParsedReplacement& replacement) {
  doc::Document& document = app.documents->at(id).document;
  if (document.read_only) return false;
  // Searches the buffer as it stands, unsaved edits included, and not the positions in the rows.
  const std::string text = document.text.to_string();
  const search::FoundMatches found = search::find_in_range(search, text, 0, text.size());
  if (found.matches.empty() || found.stop) return false;
  std::vector<doc::Selection> ranges;
  std::vector<std::string> texts;
  ranges.reserve(found.matches.size());
  texts.reserve(found.matches.size());
  for (const search::SearchMatch& m : found.matches) {
    // Matches are in bytes and selections in characters: in UTF-8 "é=x", the x at bytes 3 to 4
    // becomes characters 2 to 3.
    ranges.push_back({document.text.byte_to_char(m.start), document.text.byte_to_char(m.end)});
    texts.push_back(search::apply_replacement(replacement, text, m));
  }
  if (!doc::replace_ranges(document, doc::TransactionKind::Standalone, ranges, texts)) return false;
  const std::uint64_t chars = doc::char_count(document);
  // The text may be shorter now: a caret at 95 in a document cut to 80 characters must come back
  // inside. Several tabs and panes can show this document, so each is visited.
  for (editor::Tab& tab : *app.tabs)
    if (tab.document_id == id)
      for (editor::EditorView& view : tab.panes) editor::clamp_selections(view, chars);
  return true;
}

std::string summary_text(std::size_t documents, const ReplaceInFilesDone& done) {
  std::string summary = fmt::format("{}hanged {} open documents (unsaved) and wrote {} files",
                                    done.stopped ? "Stopped: c" : "C", documents, done.written);
  if (done.stopped) summary += "; the other files are unchanged";
  if (!done.failures.empty()) summary += fmt::format("; {} failed: {}", done.failures.size(), fmt::join(done.failures, "; "));
  return summary;
}

void finish(App& app, std::size_t documents, const ReplaceInFilesDone& done) {
  std::string summary = summary_text(documents, done);
  app::set_status(app, summary, done.failures.empty() ? app::StatusKind::Information : app::StatusKind::Problem);
  app.find_in_files->replace_summary = std::move(summary);
}

std::string progress_text(const ReplaceInFilesProgress& progress) {
  return fmt::format("Replacing\u2026 {} of {} files (Esc stops)", progress.done, progress.total);
}

}  // namespace

// Needs a finished search with rows and no job running. Rows found for "foo" stop being
// replaceable once the field reads "fo", and become so again if it is changed back; the
// replacement text is not compared.
bool replace_all_ready(const FindInFilesState& state) {
  return state.outcome && !state.results.empty() && !state.receiver && !state.replace_job && state.results_query &&
         same_query(*state.results_query, find_in_files_query(state));
}

std::string replace_confirmation_text(const App& app) {
  const std::vector<ResultFile> files = result_files(app);
  std::size_t not_open = 0;
  // Seven rows over three files, one of them open, read as 7 matches in 3 files with 2 not open.
  for (const ResultFile& f : files) not_open += f.document ? 0 : 1;
  return fmt::format(
      "Replace {} matches in {} files? {} of them are not open: those are written to disk now and cannot be "
      "undone. Open documents are changed in their buffers and can be undone.",
      app.find_in_files->results.size(), files.size(), not_open);
}

void apply_replace_in_files(App& app) {
  FindInFilesState& state = *app.find_in_files;
  // Cleared first, so every early return below also withdraws the confirmation.
  state.confirm_replace = false;
  // Only the matches the rows show may be replaced: a query edited since then ends here, silently.
  if (!replace_all_ready(state)) return;
  const auto compiled = search::compile_query(find_in_files_query(state), search_context);
  if (!compiled) return;
  const auto replacement = search::parse_replacement_for(*compiled, state.replacement_text, search_context);
  if (!replacement) return;

  const settings::Files& prefs = app.settings->prefs.files;
  const io::EncodingDef& fallback = files::fallback_row(prefs.fallback_encoding);
  std::optional<files::BackupOptions> backups;
  if (prefs.backups)
    backups = files::BackupOptions{prefs.backup_suffix, static_cast<std::uint32_t>(std::max<std::size_t>(1, prefs.backup_keep))};

  std::size_t documents = 0;
  DiskReplaceInput input{{}, *compiled, *replacement, &fallback, backups};
  // An open document is not handed to the disk job, even when it is read-only or has nothing to
  // replace, so the file under it is not written here.
  for (const ResultFile& file : result_files(app)) {
    if (!file.document)
      input.paths.push_back(file.path);
    else if (replace_in_document(app, *file.document, *compiled, *replacement))
      ++documents;
  }
  if (input.paths.empty()) {
    finish(app, documents, {});
    return;
  }
  // The count travels with the job because the summary is built in a later poll. While replace_job
  // is set, start_find_in_files returns at once.
  state.replace_job = start_replace_in_files_job(std::move(input), documents, state.repaint);
  state.replace_summary = progress_text(state.replace_job->progress);
}

void poll_replace_in_files(App& app) {
  FindInFilesState& state = *app.find_in_files;
  if (!state.replace_job) return;
  const auto done = poll_replace_in_files_job(*state.replace_job);
  if (!done) {
    state.replace_summary = progress_text(state.replace_job->progress);
    return;
  }
  // Read before the reset destroys the job that holds it.
  const std::size_t documents = state.replace_job->documents;
  state.replace_job.reset();
  finish(app, documents, *done);
}

}  // namespace penwright::find
