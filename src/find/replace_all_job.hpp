// Replace All in one document on a worker thread: the scan and the new text are made from a
// snapshot of the text, and the UI thread applies the result as one undo step when it arrives.
//
// Threads: only the UI thread touches ReplaceAllJob. The worker owns its inputs (a rope snapshot,
// the compiled search and template), shares only its stop flag and the repaint callable, and
// sends on its channel.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <penwright-search/replace.hpp>
#include <platform/channel.hpp>
#include <rope/rope.hpp>

#include "doc/selection.hpp"

namespace penwright::find {

struct ReplaceAllProgress {
  std::size_t scanned = 0;  // bytes of the search range behind the scan
  std::size_t total = 0;    // bytes of the search range
};

// The finished scan, ready to be one edit: chars `removed` at `position` give way to `inserted`.
struct ReplaceAllDone {
  std::size_t count = 0;  // 0: nothing to apply
  std::optional<search::SearchError> stop;
  bool called_off = false;
  std::uint64_t position = 0;  // chars before the first match
  std::string removed;         // from the first match's start to the last one's end
  std::string inserted;
  std::uint64_t inserted_chars = 0;
};

using ReplaceAllMessage = std::variant<ReplaceAllProgress, ReplaceAllDone>;

// Sets the flag when dropped, so that a job nobody will take in stops soon.
struct StopOnDrop {
  std::shared_ptr<std::atomic<bool>> flag = std::make_shared<std::atomic<bool>>(false);
  StopOnDrop() = default;
  StopOnDrop(StopOnDrop&&) noexcept = default;
  StopOnDrop& operator=(StopOnDrop&& other) noexcept;
  ~StopOnDrop();
};

struct ReplaceAllJob {
  platform::Receiver<ReplaceAllMessage> receiver;
  StopOnDrop stop;
  std::uint64_t document_id = 0;
  std::uint64_t revision = 0;  // the document's when the job began: any edit since calls it off
  std::vector<doc::Selection> selections_before;
  ReplaceAllProgress progress;
};

struct ReplaceAllInput {
  rope::Rope text;  // a snapshot; the document goes on without it
  search::CompiledSearch search;
  search::ParsedReplacement replacement;
  std::size_t start = 0;  // the search range, bytes
  std::size_t end = 0;
};

// Starts the worker; `repaint` is called after every message and may be empty.
ReplaceAllJob start_replace_all_job(ReplaceAllInput input, std::uint64_t document_id, std::uint64_t revision,
                                    std::vector<doc::Selection> selections_before, std::function<void()> repaint);

// What a poll found: nothing new, new progress, or the end.
struct ReplaceAllPoll {
  std::optional<ReplaceAllDone> done;
  bool lost = false;  // the worker ended without its result
};
// Takes what the worker sent without waiting; progress goes into the job.
ReplaceAllPoll poll_replace_all_job(ReplaceAllJob& job);

// "Replacing… {}% (Esc cancels)".
std::string replace_all_progress_text(const ReplaceAllProgress& progress);

}  // namespace penwright::find
