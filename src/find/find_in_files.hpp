// Find in files, the application side: the window's and job's state, starting a search on its own
// worker thread, taking its hits in once a frame, and stopping it. No toolkit here.
//
// Threads: only the UI thread touches FindInFilesState. A job owns copies of its inputs, shares only
// its stop flag and the repaint callable with the UI thread, and sends its results on its channel.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <penwright-io/registry.hpp>
#include <penwright-search/files.hpp>
#include <penwright-search/query.hpp>
#include <platform/channel.hpp>

namespace penwright::find {

using search::FileHit;
using search::SearchFilesResult;

enum class ReportKind : std::uint8_t { Matches = 0, FilesWithoutMatches = 1, LinesWithoutMatches = 2 };
std::string_view report_kind_label(ReportKind kind);  // "Matches", "Files without matches", ...

// A batch of at most hits_per_message hits, in walk order.
struct FoundHits {
  std::vector<FileHit> hits;
};
// The end of a job: the result without its hits (they came in the batches).
struct SearchDone {
  SearchFilesResult result;
};
using FindInFilesMessage = std::variant<FoundHits, SearchDone>;

// Replace All's disk part: progress over the files not open, then the end.
struct ReplaceInFilesProgress {
  std::size_t done = 0;  // files behind the worker
  std::size_t total = 0;
};
struct ReplaceInFilesDone {
  std::size_t written = 0;
  std::vector<std::string> failures;  // "{path}: {why}"
  bool stopped = false;               // the files not yet written were left as they were
};
using ReplaceInFilesMessage = std::variant<ReplaceInFilesProgress, ReplaceInFilesDone>;

struct ReplaceInFilesJob {
  platform::Receiver<ReplaceInFilesMessage> receiver;
  std::shared_ptr<std::atomic<bool>> stop_flag;
  std::size_t documents = 0;  // open documents already changed in their buffers
  ReplaceInFilesProgress progress;
};

inline constexpr std::size_t hits_per_message = 1000;
inline constexpr std::size_t rows_per_frame = 10000;
inline constexpr std::uint64_t job_max_hits = 100000;
inline constexpr std::size_t max_listed_files = 100000;

struct FindInFilesState {
  FindInFilesState() = default;
  FindInFilesState(FindInFilesState&&) noexcept = default;
  FindInFilesState& operator=(FindInFilesState&&) noexcept = default;
  ~FindInFilesState();  // stops the jobs still running: nothing would take their results

  std::optional<platform::Receiver<FindInFilesMessage>> receiver;  // present while a job runs
  std::shared_ptr<std::atomic<bool>> stop_flag;
  std::optional<ReplaceInFilesJob> replace_job;  // present while Replace All writes files
  std::string query_text;
  std::string replacement_text;
  std::string folder_text;
  std::string patterns_text;
  std::vector<FileHit> results;
  std::optional<SearchFilesResult> outcome;  // the last finished search; absent while one runs
  std::optional<std::string> error_message;
  std::optional<std::string> replace_summary;
  // The query the rows came from, when they are the matches of one; Replace All replaces only these.
  std::optional<search::SearchQuery> results_query;
  ReportKind results_kind = ReportKind::Matches;  // what the running or last search reports
  std::function<void()> repaint;                  // safe from any thread; the App sets it
  float results_height = 180;                     // the results panel's, in points; the user drags it
  float window_content_height = 0;                // of the window's last frame, to fit it at once
  bool open = false;
  bool replace_mode = false;
  bool match_case = false;
  bool whole_word = false;
  bool subfolders = false;
  bool include_hidden = false;
  bool results_shown = false;
  bool confirm_replace = false;
  bool focus_query = false;  // the next frame puts the keyboard in the Find field
  search::Dialect dialect = search::Dialect::Literal;
  ReportKind report_kind = ReportKind::Matches;
};

// The commands search.find-in-files (replace off) and search.replace-in-files (on).
void open_find_in_files(FindInFilesState& state, bool replace_mode,
                        const std::optional<std::filesystem::path>& active_document_path);

// The query the fields give now.
search::SearchQuery find_in_files_query(const FindInFilesState& state);
bool same_query(const search::SearchQuery& a, const search::SearchQuery& b);

// Checks the fields and starts a job (or, with an empty query in the find form, a file listing).
// On a bad query only error_message changes. A job still running is stopped and its results dropped.
void start_find_in_files(FindInFilesState& state, const std::function<void()>& repaint,
                         const io::EncodingDef& fallback);

// Once a frame: takes at most rows_per_frame rows, asking for another frame when more wait.
void poll_find_in_files(FindInFilesState& state);

// Sets the running search's or Replace All's stop flag; nothing when neither runs.
void cancel_find_in_files(FindInFilesState& state);

// The results panel's status line.
std::string find_results_status(const FindInFilesState& state);

}  // namespace penwright::find
