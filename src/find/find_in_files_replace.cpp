// Replace All of the Find in Files window: the confirmation's counts and the replacement itself,
// in open documents' buffers and, for every other file, on disk.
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
#include "platform/fs.hpp"
#include "settings/store.hpp"

namespace penwright::find {
namespace {

namespace fs = std::filesystem;
using app::App;

const search::SearchContext search_context{"", "", "\n"};

// One file whatever way its path is written: device and inode, or the path itself when it cannot
// be examined. The confirmation and the replacement share this rule.
using FileKey = std::variant<std::pair<dev_t, ino_t>, std::string>;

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

struct Tally {
  std::size_t documents = 0;
  std::size_t written = 0;
  std::vector<std::string> failures;
};

void replace_in_document(App& app, std::uint64_t id, const search::CompiledSearch& search,
                         const search::ParsedReplacement& replacement, Tally& tally) {
  doc::Document& document = app.documents->at(id).document;
  if (document.read_only) return;
  const std::string text = document.text.to_string();
  const search::FoundMatches found = search::find_in_range(search, text, 0, text.size());
  if (found.matches.empty() || found.stop) return;
  std::vector<doc::Selection> ranges;
  std::vector<std::string> texts;
  ranges.reserve(found.matches.size());
  texts.reserve(found.matches.size());
  for (const search::SearchMatch& m : found.matches) {
    ranges.push_back({document.text.byte_to_char(m.start), document.text.byte_to_char(m.end)});
    texts.push_back(search::apply_replacement(replacement, text, m));
  }
  if (!doc::replace_ranges(document, doc::TransactionKind::Standalone, ranges, texts)) return;
  const std::uint64_t chars = doc::char_count(document);
  for (editor::Tab& tab : *app.tabs)
    if (tab.document_id == id)
      for (editor::EditorView& view : tab.panes) editor::clamp_selections(view, chars);
  ++tally.documents;
}

}  // namespace

namespace {

// A file's new bytes and the count of replacements; no bytes when nothing matched.
struct ReplacedFile {
  std::vector<std::uint8_t> encoded;
  std::size_t count = 0;
  std::string_view bytes() const { return {reinterpret_cast<const char*>(encoded.data()), encoded.size()}; }
};

std::expected<ReplacedFile, std::string> replaced_file(const fs::path& path, const search::CompiledSearch& search,
                                                       const search::ParsedReplacement& replacement,
                                                       const io::EncodingDef& fallback) {
  const auto fail = [&](const std::string& why) { return std::unexpected(fmt::format("{}: {}", path.string(), why)); };
  // A file that turned into a pipe since the search would block the window.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return fail("not a regular file");
  auto bytes = platform::read_file(path);
  if (!bytes) return fail(bytes.error().text);
  const io::Bytes data(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
  if (io::looks_binary(data)) return fail("it is a binary file; it was not changed");
  const io::Decoded decoded = io::detect_encoding(data, fallback);
  const search::ReplacedText replaced =
      search::replace_all_in_range(search, replacement, decoded.text, 0, decoded.text.size());
  if (replaced.count == 0) return ReplacedFile{};
  // Writing the U+FFFD of undecodable bytes back would destroy them.
  if (decoded.lossy) return fail(fmt::format("it has bytes that are not valid {}; it was not changed", decoded.encoding->name));
  auto encoded = io::encode_checked(replaced.text, *decoded.encoding, decoded.bom);
  if (!encoded) return fail(io::display_text(encoded.error()));
  return ReplacedFile{std::move(*encoded), replaced.count};
}

std::string failed_save(const fs::path& path, const files::SaveError& error) {
  return fmt::format("{}: {}", path.string(), files::save_error_text(error));
}

// Files waiting in the batch for its commit, by their number in it.
struct StagedFiles {
  brisa::atomic_write::FsOps ops;
  brisa::atomic_write::WriteBatch batch{ops};
  std::vector<fs::path> paths;
};

// Each staged file holds a descriptor until the commit.
constexpr std::size_t max_staged_files = 256;

void commit_staged(StagedFiles& staged, Tally& tally) {
  const auto results = staged.batch.commit();
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (results[i])
      ++tally.written;
    else
      tally.failures.push_back(failed_save(staged.paths[i], files::SaveError{files::SaveErrorKind::Save, staged.paths[i], results[i].error()}));
  }
  staged.paths.clear();
}

void replace_in_file(const fs::path& path, const search::CompiledSearch& search,
                     const search::ParsedReplacement& replacement, const io::EncodingDef& fallback,
                     const std::optional<files::BackupOptions>& backups, StagedFiles& staged, Tally& tally) {
  const auto replaced = replaced_file(path, search, replacement, fallback);
  if (!replaced) {
    tally.failures.push_back(replaced.error());
    return;
  }
  if (replaced->count == 0) return;
  const auto saved = files::stage_save_with_backup(staged.batch, path, replaced->bytes(), backups);
  if (!saved) {
    tally.failures.push_back(failed_save(path, saved.error()));
  } else if (saved->staged) {
    staged.paths.push_back(path);
    if (staged.paths.size() == max_staged_files) commit_staged(staged, tally);
  } else {
    ++tally.written;
  }
}

}  // namespace

std::expected<std::size_t, std::string> replace_in_file_on_disk(const fs::path& path, const search::CompiledSearch& search,
                                                                const search::ParsedReplacement& replacement,
                                                                const io::EncodingDef& fallback,
                                                                const std::optional<files::BackupOptions>& backups) {
  auto replaced = replaced_file(path, search, replacement, fallback);
  if (!replaced) return std::unexpected(replaced.error());
  if (replaced->count == 0) return 0;
  if (auto saved = files::save_with_backup(path, replaced->bytes(), backups); !saved) return std::unexpected(failed_save(path, saved.error()));
  return replaced->count;
}

bool replace_all_ready(const FindInFilesState& state) {
  return state.outcome && !state.results.empty() && !state.receiver && state.results_query &&
         same_query(*state.results_query, find_in_files_query(state));
}

std::string replace_confirmation_text(const App& app) {
  const std::vector<ResultFile> files = result_files(app);
  std::size_t not_open = 0;
  for (const ResultFile& f : files) not_open += f.document ? 0 : 1;
  return fmt::format(
      "Replace {} matches in {} files? {} of them are not open: those are written to disk now and cannot be "
      "undone. Open documents are changed in their buffers and can be undone.",
      app.find_in_files->results.size(), files.size(), not_open);
}

void apply_replace_in_files(App& app) {
  FindInFilesState& state = *app.find_in_files;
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

  Tally tally;
  StagedFiles staged;
  for (const ResultFile& file : result_files(app)) {
    if (file.document)
      replace_in_document(app, *file.document, *compiled, *replacement, tally);
    else
      replace_in_file(file.path, *compiled, *replacement, fallback, backups, staged, tally);
  }
  commit_staged(staged, tally);
  std::string summary = fmt::format("Changed {} open documents (unsaved) and wrote {} files", tally.documents, tally.written);
  if (!tally.failures.empty()) summary += fmt::format("; {} failed: {}", tally.failures.size(), fmt::join(tally.failures, "; "));
  app::set_status(app, summary, tally.failures.empty() ? app::StatusKind::Information : app::StatusKind::Problem);
  state.replace_summary = std::move(summary);
}

}  // namespace penwright::find
