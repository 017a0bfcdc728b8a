/*
 * Searches or replaces text over a folder, the open documents or a project, with the App touched
 * only at the two ends of the work. A FilesJob carries the compiled query, the scope and the open
 * documents' texts into the run, which hands back hits plus, for a replace, one step per file.
 * Files on disk are rewritten during the run, while open documents are edited in the finish step
 * on their live text. Scripts hold the job and its outcome in a work object;
 * AppHost::replace_in_files goes through all the steps in one call.
 */
#include "automation_ui/host/host_files.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>

#include <fmt/format.h>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "automation_ui/host/app_host.hpp"
#include "automation_ui/automation_state.hpp"
#include "doc/history.hpp"
#include "editor/tab.hpp"
#include "files/file_load.hpp"
#include "files/paths.hpp"
#include "find/find_in_files.hpp"
#include "find/replace_in_files_job.hpp"
#include "find/find_state.hpp"
#include "platform/fs.hpp"
#include "settings/store.hpp"
#include "workspace/output_panel.hpp"
#include "workspace/project_files.hpp"
#include "workspace/workspace_state.hpp"

namespace penwright::automation_ui {
namespace {

namespace fs = std::filesystem;
using automation::FilesScope;
using automation::HostResult;

// The query and replacement of a files call see no selection, no clipboard and LF breaks.
const search::SearchContext files_context{"", "", "\n"};

// One file however its path is written (a link and its target are one file).
using FileIdentity = std::variant<std::pair<dev_t, ino_t>, std::string>;
// stat follows links, so device and inode agree for a link and its target. When stat fails, the
// normalized path text stands in: "a/./b" and "a/b" are then still one file, but two different
// links are not.
FileIdentity identity(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return std::pair{st.st_dev, st.st_ino};
  return path.lexically_normal().string();
}

// The first fit wins, and the pointer goes into job.documents, so it is good only as long as the
// job. With same_file_too, a document opened under another path of the same file counts as well.
const DocumentSnapshot* snapshot_for(const FilesJob& job, const fs::path& file, bool same_file_too) {
  for (const DocumentSnapshot& d : job.documents) {
    if (d.path == file || (same_file_too && files::is_same_file(d.path, file))) return &d;
  }
  return nullptr;
}

// Applies to finds only: a replace needs the real matches, since its hits decide which files are
// rewritten.
bool lines_without_matches(const automation::FilesRequest& r) { return !r.replacement && r.display_lines_do_not_match; }

// The candidates of the open-documents and project scopes: one text each, the open document's when
// it is open, else the file's; unreadable and binary files join neither list.
void search_candidates(const FilesJob& job, const std::vector<fs::path>& candidates, const std::atomic<bool>& stop,
                       FilesOutcome& out) {
  const std::vector<std::string> patterns = search::split_file_patterns(job.request.search_in_files_types);
  for (const fs::path& path : candidates) {
    // The hits gathered so far stay in the outcome, and the stopped mark keeps run_files_job from
    // replacing on a partial search.
    if (stop.load()) {
      out.stopped = true;
      return;
    }
    if (!patterns.empty()) {
      const std::string name = path.filename().string();
      // A file outside the patterns is skipped before it is read and does not count as a file
      // without hits. An empty pattern list lets every name through.
      if (name.empty() || std::ranges::none_of(patterns, [&](const std::string& p) { return search::match_file_pattern(p, name); }))
        continue;
    }
    std::string text;
    // The snapshot goes before the disk, so edits that are not saved yet are searched too.
    if (const DocumentSnapshot* d = snapshot_for(job, path, false)) {
      text = d->text.to_string();
    } else {
      auto bytes = platform::read_file(path, files::max_in_memory_bytes);
      if (!bytes) continue;
      const io::Bytes data(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
      if (io::looks_binary(data)) continue;
      text = io::detect_encoding(data, *job.fallback).text;
    }
    std::vector<search::FileHit> hits = search::find_hits_in_text(path, text, job.compiled, lines_without_matches(job.request));
    if (hits.empty()) {
      out.files_without_hits.push_back(path);
    } else {
      std::ranges::move(hits, std::back_inserter(out.hits));
    }
  }
}

// The files with hits, in order, each once.
std::vector<fs::path> files_with_hits(const std::vector<search::FileHit>& hits) {
  std::vector<fs::path> files;
  std::set<FileIdentity> seen;
  for (const search::FileHit& hit : hits) {
    // Hits of one file that follow each other cost a single stat: ten hits in one file call
    // identity once.
    if (!files.empty() && files.back() == hit.path) continue;
    // The path seen first is kept when a file was reached by two paths.
    if (seen.insert(identity(hit.path)).second) files.push_back(hit.path);
  }
  return files;
}

// Searches the live text again, since the document may have changed since its snapshot was taken.
// Returns the number of matches replaced, and 0 when the document was closed meanwhile, is
// read-only or has no match.
std::uint64_t replace_in_open_document(app::App& app, automation::DocumentId id, const FilesJob& job) {
  const auto entry = app.documents->find(id);
  if (entry == app.documents->end() || entry->second.document.read_only) return 0;
  doc::Document& document = entry->second.document;
  const std::string text = document.text.to_string();
  const search::FoundMatches found = search::find_in_range(job.compiled, text, 0, text.size());
  // A stopped search would replace only the matches before it.
  if (found.matches.empty() || found.stop) return 0;
  std::vector<doc::Selection> ranges;
  std::vector<std::string> texts;
  for (const search::SearchMatch& m : found.matches) {
    // Matches are byte offsets and edits take char indices: in "éa" the "a" is bytes 2 to 3 but
    // chars 1 to 2. Entry i of ranges belongs to entry i of texts, and both are complete before
    // the text changes.
    ranges.push_back({document.text.byte_to_char(m.start), document.text.byte_to_char(m.end)});
    texts.push_back(search::apply_replacement(*job.replacement, text, m));
  }
  document.group_closed = true;
  // One call makes all replacements of the document, so the ranges need no shifting for the ones
  // before them.
  if (!doc::replace_ranges(document, doc::TransactionKind::Standalone, ranges, texts)) return 0;
  const std::uint64_t chars = doc::char_count(document);
  // Each pane that shows the document may hold a selection past the new end: after a cut from 100
  // to 80 chars, a caret at 95 has to come back into the text.
  for (editor::Tab& tab : *app.tabs) {
    if (tab.document_id != id) continue;
    for (editor::EditorView& pane : tab.panes) editor::clamp_selections(pane, chars);
  }
  return found.matches.size();
}

}  // namespace

std::vector<fs::path> open_document_paths(const app::App& app) {
  std::vector<fs::path> paths;
  for (const editor::Tab& tab : *app.tabs) {
    const auto entry = app.documents->find(tab.document_id);
    // A document without a path has no file to search and is left out. One shown in two tabs gives
    // its path twice, so a caller that wants each file once must sort that out.
    if (entry != app.documents->end() && entry->second.document.path) paths.push_back(*entry->second.document.path);
  }
  return paths;
}

// Fails before a file is searched or changed when the query or the replacement does not parse or
// the scope cannot be served. The query is compiled first because the replacement is parsed
// against it.
HostResult<FilesJob> prepare_files_job(app::App& app, const automation::FilesRequest& request) {
  FilesJob job;
  job.request = request;
  search::SearchQuery query;
  query.pattern = request.pattern;
  const std::string& word_chars = app.settings->prefs.editor.word_chars;
  if (!word_chars.empty()) query.extra_word_chars = word_chars;
  query.escape_char = app.find_bar->escape_char;
  query.match_case = request.match_case;
  query.whole_word = request.match_word;
  // The stored dialect is shifted by one to reach the search dialects, so stored value 0 becomes
  // dialect 1. Both enums must keep the same order for the cast to hold.
  query.dialect = !request.reg_exp ? search::Dialect::Literal
                                   : static_cast<search::Dialect>(static_cast<std::uint8_t>(app.automation->stored.dialect) + 1);
  auto compiled = search::compile_query(query, files_context);
  if (!compiled) return std::unexpected(search::search_error_text(compiled.error()));
  job.compiled = std::move(*compiled);
  if (request.replacement) {
    auto parsed = search::parse_replacement_for(job.compiled, *request.replacement, files_context);
    if (!parsed) return std::unexpected(search::search_error_text(parsed.error()));
    job.replacement = std::move(*parsed);
  }
  switch (request.files_to_search) {
    case FilesScope::Folder:
      // The defaults come first and the request's fields go over them, so a walk setting not named
      // here keeps its default.
      job.walk = search::default_request();
      job.walk.folder = resolve_script_path(app, request.directory_start);
      job.walk.patterns = search::split_file_patterns(request.search_in_files_types);
      job.walk.recursive = request.search_subs;
      job.walk.skip_hidden = request.ignore_hidden_subs;
      job.walk.lines_without_matches = lines_without_matches(request);
      break;
    case FilesScope::OpenDocuments: {
      // One candidate per file: a document in two tabs, or a file open by a link and by its path,
      // would otherwise be searched and replaced twice.
      std::vector<fs::path> candidates;
      std::set<FileIdentity> seen;
      for (const fs::path& path : open_document_paths(app)) {
        if (seen.insert(identity(path)).second) candidates.push_back(path);
      }
      // The list is set even when it is empty: with no saved document open, the run then searches
      // nothing instead of taking the folder branch.
      job.candidates = std::move(candidates);
      break;
    }
    case FilesScope::FavoriteFiles: return std::unexpected(std::string("favorite files are not available in this build"));
    case FilesScope::Project:
      if (!app.workspace->project) return std::unexpected(std::string("no project is open"));
      job.project = *app.workspace->project;
      break;
  }
  // Taken for every scope, since a folder or project replace must also know which of its files are
  // open.
  for (const auto& [id, entry] : *app.documents) {
    if (entry.document.path) job.documents.push_back({id, *entry.document.path, entry.document.text});
  }
  const settings::Files& prefs = app.settings->prefs.files;
  // The job keeps a pointer to the row, not a copy, so the row must outlive the job.
  job.fallback = &files::fallback_row(prefs.fallback_encoding);
  // Without the preference, backups stays empty. A keep count of 0 is raised to 1.
  if (prefs.backups)
    job.backups = files::BackupOptions{prefs.backup_suffix, static_cast<std::uint32_t>(std::max<std::size_t>(1, prefs.backup_keep))};
  return job;
}

FilesOutcome run_files_job(const FilesJob& job, const std::atomic<bool>& stop) {
  FilesOutcome out;
  if (job.project) {
    std::vector<fs::path> candidates;
    for (std::string& path : workspace::project_files(*job.project)) candidates.emplace_back(std::move(path));
    search_candidates(job, candidates, stop, out);
  } else if (job.candidates) {
    search_candidates(job, *job.candidates, stop, out);
  } else {
    const io::EncodingDef& fallback = *job.fallback;
    // Gives a text for whatever bytes come in, so no file is refused at this point.
    const auto decode = [&](std::span<const std::uint8_t> bytes) -> std::optional<std::string> {
      return io::detect_encoding(bytes, fallback).text;
    };
    search::SearchFilesResult found = search::collect_search_files(job.walk, job.compiled, decode, stop, [](const search::FileHit&) {});
    out.stopped = found.stopped;
    // A file reached by a link and by its path is one file.
    std::set<FileIdentity> seen;
    // Seeded with the matching files, so that a file with matches under one path is not listed as
    // having none under another.
    for (const fs::path& p : found.files_with_matches) seen.insert(identity(p));
    std::set<FileIdentity> kept;
    for (search::FileHit& hit : found.hits) {
      // Hits of the path kept last go straight in; another path gets in only if its file is new.
      // With a.txt followed by a link to it, all hits of the link are dropped. This relies on the
      // hits of one path standing together.
      if (!out.hits.empty() && out.hits.back().path == hit.path) {
        out.hits.push_back(std::move(hit));
      } else if (kept.insert(identity(hit.path)).second) {
        out.hits.push_back(std::move(hit));
      }
    }
    for (const fs::path& p : found.files_without_matches) {
      if (seen.insert(identity(p)).second) out.files_without_hits.push_back(p);
    }
  }
  // A find returns what it has even when stopped, but a stopped search starts no replace.
  if (!job.replacement || out.stopped) return out;
  for (const fs::path& file : files_with_hits(out.hits)) {
    // Files rewritten before the stop stay rewritten, and their steps are still reported.
    if (stop.load()) {
      out.stopped = true;
      break;
    }
    // Compared by file as well as by path, so a document opened through a link is not rewritten on
    // disk behind the editor. Its edit waits for the finish step.
    if (const DocumentSnapshot* d = snapshot_for(job, file, true)) {
      out.steps.emplace_back(OpenDocumentFile{d->id, file});
      continue;
    }
    const auto replaced = find::replace_in_file_on_disk(file, job.compiled, *job.replacement, *job.fallback, job.backups);
    // A file that fails becomes a problem line, and the loop goes on with the next one.
    if (!replaced) {
      out.steps.emplace_back(LoggedFile{replaced.error(), true, 0});
    } else if (*replaced > 0) {
      out.steps.emplace_back(LoggedFile{fmt::format("{}: {} replacements", file.string(), *replaced), false, *replaced});
    }
  }
  return out;
}

std::uint64_t finish_files_job(app::App& app, brisa::ui::Ui&, const FilesJob& job, FilesOutcome outcome) {
  const automation::FilesRequest& r = job.request;
  if (!job.replacement) {
    // Counted before the hits are moved into the result list below.
    const std::uint64_t count = r.reverse_search ? outcome.files_without_hits.size() : outcome.hits.size();
    if (r.use_output_window) {
      workspace::OutputPanel& panel = *app.output_panel;
      workspace::start_output(panel, fmt::format("Find in files: {}", r.pattern));
      if (r.reverse_search) {
        for (const fs::path& p : outcome.files_without_hits) workspace::append_output_line(panel, p.string(), false);
      } else {
        for (const search::FileHit& h : outcome.hits)
          workspace::append_output_line(panel, fmt::format("{}:{}:{}: {}", h.path.string(), h.line, h.column, h.line_text), false);
      }
      workspace::append_output_line(panel, fmt::format("{} found", count), false);
    } else {
      app.find_in_files->results = std::move(outcome.hits);
      app.find_in_files->results_shown = true;
    }
    return count;
  }
  std::uint64_t total = 0;
  std::vector<LoggedFile> log;
  // Steps are played in file order, so the log lines of open documents, edited only now, fall
  // between those of the files on disk.
  for (FileStep& step : outcome.steps) {
    if (auto* open = std::get_if<OpenDocumentFile>(&step)) {
      // The document is replaced on its text of now, which may differ from the file on disk.
      const std::uint64_t n = replace_in_open_document(app, open->id, job);
      if (n == 0) continue;
      total += n;
      log.push_back({fmt::format("{}: {} replacements (open document, not saved)", open->path.string(), n), false, n});
    } else {
      LoggedFile& file = std::get<LoggedFile>(step);
      // A problem step carries 0 replacements, so it is logged without changing the total.
      total += file.replacements;
      log.push_back(std::move(file));
    }
  }
  // Only the report depends on this flag; the replacements are made and counted either way.
  if (r.log_changes) {
    workspace::OutputPanel& panel = *app.output_panel;
    workspace::start_output(panel, "Replace in files");
    for (LoggedFile& line : log) workspace::append_output_line(panel, std::move(line.line), line.problem);
    workspace::append_output_line(panel, fmt::format("{} replacements", total), false);
  }
  return total;
}

namespace {

// Script polls are served by the App's host only.
AppHost& app_host_of(automation::AutomationHost& host) {
  auto* app_host = dynamic_cast<AppHost*>(&host);
  // Another kind of host ends the process instead of giving the script an error.
  if (!app_host) std::abort();
  return *app_host;
}

// Keeps the job and its outcome between the two calls. There is no lock, so run must have ended
// before finish starts, and finish may be called once only, as it moves the outcome away.
class ScriptFilesWork final : public automation::ScriptFilesJob {
 public:
  explicit ScriptFilesWork(FilesJob job) : job_(std::move(job)) {}
  void run(const std::atomic<bool>& stop) override { outcome_ = run_files_job(job_, stop); }
  HostResult<std::uint64_t> finish(automation::AutomationHost& host) override {
    AppHost& app_host = app_host_of(host);
    return finish_files_job(app_host.app(), app_host.ui(), job_, std::move(outcome_));
  }

 private:
  FilesJob job_;
  FilesOutcome outcome_;
};

}  // namespace

HostResult<std::unique_ptr<automation::ScriptFilesJob>> prepare_script_files_job(automation::AutomationHost& host,
                                                                                 const automation::FilesRequest& request) {
  auto job = prepare_files_job(app_host_of(host).app(), request);
  // A query that does not compile or a missing project is reported here, before there is any work
  // to run.
  if (!job) return std::unexpected(std::move(job.error()));
  return std::make_unique<ScriptFilesWork>(std::move(*job));
}

HostResult<std::uint64_t> AppHost::replace_in_files(const automation::FilesRequest& request) {
  auto job = prepare_files_job(app_, request);
  if (!job) return std::unexpected(job.error());
  // Nothing sets this flag, so the call works through all files on the calling thread before it
  // returns.
  const std::atomic<bool> never{false};
  return finish_files_job(app_, ui_, *job, run_files_job(*job, never));
}

}  // namespace penwright::automation_ui
