// Find in files: opening the window's state, starting and polling the worker, stopping it.
#include "find/find_in_files.hpp"

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include <penwright-io/encoding.hpp>
#include <penwright-search/replace.hpp>
#include <penwright-search/search.hpp>

namespace penwright::find {
namespace {

using search::FindInFilesRequest;
using Clock = std::chrono::steady_clock;

// Runs a folder search on a detached worker and feeds its rows to the UI thread through a channel.
// start_find_in_files checks the fields, ends the previous job and spawns a new one; the worker
// sends batches of hits and closes with one SearchDone. poll_find_in_files moves those messages
// into results and outcome. The stop flag asks the worker to end but does not wait for it. A set
// receiver means a search is running, and the status line and Replace All both rely on that.
const search::SearchContext search_context{"", "", "\n"};

// Sends hits in batches: full ones at once, a partial one when a new file begins and the last send
// is a while ago, so a slow search still shows its hits soon. One repaint per message.
class HitBatcher {
public:
  HitBatcher(platform::Sender<FindInFilesMessage>& sender, const std::function<void()>& repaint)
      : sender_(sender), repaint_(repaint) {}

  // Takes the hit over and sends as soon as 1,000 are held: 2,500 hits from one file leave as two
  // full messages, and the last 500 wait for a later file or the closing flush.
  void add(FileHit hit) {
    batch_.push_back(std::move(hit));
    if (batch_.size() >= hits_per_message) flush();
  }
  void file_begins() {
    if (!batch_.empty() && Clock::now() - last_send_ >= std::chrono::milliseconds(50)) flush();
  }
  void flush() {
    if (batch_.empty()) return;
    sender_.send(FoundHits{std::move(batch_)});
    batch_ = {};
    batch_.reserve(hits_per_message);
    last_send_ = Clock::now();
    if (repaint_) repaint_();
  }

private:
  // Both references point into the Job that run_find_in_files_job holds by value, so the batcher
  // must not outlive that call.
  platform::Sender<FindInFilesMessage>& sender_;
  const std::function<void()>& repaint_;
  std::vector<FileHit> batch_;
  Clock::time_point last_send_ = Clock::now();
};

FileHit listed_row(const std::filesystem::path& path, std::string text = {}) { return {path, std::move(text), 1, 1, 0, 0}; }

struct Job {
  platform::Sender<FindInFilesMessage> sender;
  FindInFilesRequest request;
  std::optional<search::CompiledSearch> search;  // none: list the selected files
  // A bare pointer: the encoding row must outlive the detached worker, which nothing joins.
  const io::EncodingDef* fallback;
  std::function<void()> repaint;
  std::shared_ptr<std::atomic<bool>> stop;
};

void run_listing(Job& job, HitBatcher& batcher) {
  SearchFilesResult result;
  std::uint64_t listed = 0;
  result.stopped = search::walk_search_files(job.request, *job.stop, result.problems, [&](const std::filesystem::path& p) {
    batcher.add(listed_row(p));
    batcher.file_begins();
    return ++listed < max_listed_files;
  });
  result.files_searched = listed;
  batcher.flush();
  job.sender.send(SearchDone{std::move(result)});
}

void run_find_in_files_job(Job job) {
  HitBatcher batcher(job.sender, job.repaint);
  if (!job.search) {
    run_listing(job, batcher);
  } else {
    const io::EncodingDef& fallback = *job.fallback;
    const auto decode = [&](std::span<const std::uint8_t> bytes) -> std::optional<std::string> {
      return io::detect_encoding(bytes, fallback).text;
    };
    SearchFilesResult result = search::collect_search_files(
        job.request, *job.search, decode, *job.stop, [&](const FileHit& hit) { batcher.add(hit); },
        [&] { batcher.file_begins(); });
    // The last hits must go before SearchDone: the poll drops the receiver on that message, and a
    // later batch would be lost.
    batcher.flush();
    result.hits = {};
    job.sender.send(SearchDone{std::move(result)});
  }
  // SearchDone is sent outside the batcher, so it needs its own repaint; otherwise an idle window
  // could keep showing the search as running.
  if (job.repaint) job.repaint();
}

FindInFilesRequest request_from(const FindInFilesState& state, bool lines_without_matches) {
  FindInFilesRequest r = search::default_request();
  r.folder = state.folder_text;
  r.patterns = search::split_file_patterns(state.patterns_text);
  r.recursive = state.subfolders;
  r.skip_hidden = !state.include_hidden;
  r.lines_without_matches = lines_without_matches;
  r.max_hits = job_max_hits;
  return r;
}

void stop_running(FindInFilesState& state) {
  if (state.stop_flag) state.stop_flag->store(true);
  // Dropping the receiver keeps hits the old worker still sends out of the new rows. The worker
  // holds its own share of the flag, so it can still read it after the reset here.
  state.receiver.reset();
  state.stop_flag.reset();
}

void spawn(FindInFilesState& state, Job job, platform::Receiver<FindInFilesMessage> receiver) {
  try {
    std::thread(run_find_in_files_job, std::move(job)).detach();
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
  state.receiver = std::move(receiver);
}

}  // namespace

FindInFilesState::~FindInFilesState() {
  if (stop_flag) stop_flag->store(true);
  if (replace_job) replace_job->stop_flag->store(true);
}

std::string_view report_kind_label(ReportKind kind) {
  switch (kind) {
    case ReportKind::Matches: return "Matches";
    case ReportKind::FilesWithoutMatches: return "Files without matches";
    case ReportKind::LinesWithoutMatches: return "Lines without matches";
  }
  return "Matches";
}

void open_find_in_files(FindInFilesState& state, bool replace_mode,
                        const std::optional<std::filesystem::path>& active_document_path) {
  state.open = true;
  state.replace_mode = replace_mode;
  state.focus_query = true;
  if (state.folder_text.empty()) {
    if (active_document_path && active_document_path->has_parent_path()) {
      state.folder_text = active_document_path->parent_path().string();
    } else {
      std::error_code error;
      const auto cwd = std::filesystem::current_path(error);
      if (!error) state.folder_text = cwd.string();
    }
  }
  // Subfolders are switched on only together with the default pattern, so reopening the window
  // with a pattern kept leaves the user's choice alone.
  if (state.patterns_text.empty()) {
    state.patterns_text.assign(1, '*');
    state.subfolders = true;
  }
}

// The search, results_query and the check before Replace All share this conversion, so an edited
// query field shows up as a difference in same_query.
search::SearchQuery find_in_files_query(const FindInFilesState& state) {
  search::SearchQuery q;
  q.pattern = state.query_text;
  q.escape_char = U'^';
  q.match_case = state.match_case;
  q.whole_word = state.whole_word;
  q.dot_all = false;
  q.unicode_classes = true;
  q.dialect = state.dialect;
  return q;
}

// Compares field by field: a field added to SearchQuery must be added here too, or Replace All
// would accept rows from a different query.
bool same_query(const search::SearchQuery& a, const search::SearchQuery& b) {
  return a.pattern == b.pattern && a.extra_word_chars == b.extra_word_chars && a.escape_char == b.escape_char &&
         a.match_case == b.match_case && a.whole_word == b.whole_word && a.dot_all == b.dot_all &&
         a.unicode_classes == b.unicode_classes && a.dialect == b.dialect;
}

void start_find_in_files(FindInFilesState& state, const std::function<void()>& repaint,
                         const io::EncodingDef& fallback) {
  // New rows while Replace All writes would no longer be what it replaces.
  if (state.replace_job) return;
  state.error_message.reset();
  state.replace_summary.reset();
  const bool listing = state.query_text.empty() && !state.replace_mode;
  // The replace form always reports matches: those are what Replace All changes.
  const ReportKind kind = state.replace_mode ? ReportKind::Matches : state.report_kind;
  std::optional<search::CompiledSearch> compiled;
  const search::SearchQuery query = find_in_files_query(state);
  if (!listing) {
    auto c = search::compile_query(query, search_context);
    if (!c) {
      state.error_message = c.error().kind == search::SearchError::Kind::Empty ? std::string("Enter text to find")
                                                                                : search::search_error_text(c.error());
      return;
    }
    if (state.replace_mode) {
      const auto parsed = search::parse_replacement_for(*c, state.replacement_text, search_context);
      if (!parsed) {
        state.error_message = search::search_error_text(parsed.error());
        return;
      }
    }
    compiled = std::move(*c);
  }

  // Reached only once the fields have passed, so a bad query leaves the earlier rows and a running
  // job alone.
  stop_running(state);
  state.results.clear();
  state.outcome.reset();
  state.results_shown = true;
  // A listing counts as Matches even when the form asks for files without matches, since the poll
  // discards batches for that kind and the list would stay empty.
  state.results_kind = listing ? ReportKind::Matches : kind;
  // Without a query here replace_all_ready is false, which keeps Replace All off for listings and
  // for the two other report kinds.
  state.results_query = !listing && kind == ReportKind::Matches ? std::optional(query) : std::nullopt;
  state.stop_flag = std::make_shared<std::atomic<bool>>(false);
  auto [sender, receiver] = platform::make_channel<FindInFilesMessage>();
  FindInFilesRequest request = request_from(state, kind == ReportKind::LinesWithoutMatches && !listing);
  spawn(state, Job{std::move(sender), std::move(request), std::move(compiled), &fallback, repaint, state.stop_flag},
        std::move(receiver));
}

void poll_find_in_files(FindInFilesState& state) {
  std::size_t taken = 0;
  // The count is tested before a message is taken, and messages are taken whole: ten full batches
  // of 1,000 reach 10,000 and end the loop, while a count of 9,500 still lets one more batch in.
  while (state.receiver && taken < rows_per_frame) {
    auto message = state.receiver->try_receive();
    if (!message) {
      if (state.receiver->senders_gone()) {
        state.receiver.reset();
        state.stop_flag.reset();
      }
      return;
    }
    if (auto* found = std::get_if<FoundHits>(&*message)) {
      // This kind shows files, not hits. Its rows come from the final result, so the batches are
      // dropped and do not count toward the frame's limit.
      if (state.results_kind == ReportKind::FilesWithoutMatches) continue;
      taken += found->hits.size();
      state.results.insert(state.results.end(), std::make_move_iterator(found->hits.begin()),
                           std::make_move_iterator(found->hits.end()));
      continue;
    }
    SearchFilesResult& result = std::get<SearchDone>(*message).result;
    if (state.results_kind == ReportKind::FilesWithoutMatches) {
      state.results.clear();
      for (const auto& path : result.files_without_matches) state.results.push_back(listed_row(path, "(no match)"));
    }
    state.outcome = std::move(result);
    state.receiver.reset();
    state.stop_flag.reset();
    return;
  }
  if (state.receiver && state.repaint) state.repaint();  // more rows wait for the next frame
}

void cancel_find_in_files(FindInFilesState& state) {
  // Unlike stop_running this keeps the receiver, so rows found so far stay and the worker's
  // SearchDone can still arrive to fill outcome.
  if (state.receiver && state.stop_flag) state.stop_flag->store(true);
  if (state.replace_job) state.replace_job->stop_flag->store(true);
}

std::string find_results_status(const FindInFilesState& state) {
  if (state.receiver) return fmt::format("Searching\u2026 {} hits", state.results.size());
  if (!state.outcome) return {};
  const SearchFilesResult& o = *state.outcome;
  const std::string binary = o.binary_files.empty() ? "" : fmt::format(", {} binary skipped", o.binary_files.size());
  const std::string unreadable = o.problems.empty() ? "" : fmt::format(", {} unreadable", o.problems.size());
  const std::string end = o.hit_limit ? fmt::format(" \u2014 stopped at {} hits", *o.hit_limit)
                          : o.stopped ? std::string(" \u2014 cancelled")
                                      : std::string();
  // Rows are counted from results, since the worker empties the hits in its result. Twelve rows
  // from 3 of 40 files, with 2 binaries, read "12 hits in 3 files (40 searched, 2 binary
  // skipped)".
  return fmt::format("{} hits in {} files ({} searched{}{}){}", state.results.size(), o.files_with_matches.size(),
                     o.files_searched, binary, unreadable, end);
}

}  // namespace penwright::find
