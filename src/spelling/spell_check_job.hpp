// A spell check as a job: one worker thread runs aspell over the text and sends one result. No
// toolkit.
//
// Threads: the worker owns copies of the text and the personal words; the UI thread owns the
// `SpellCheckRun`, polls it once per frame and may drop it at any time, which ends aspell's group.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <platform/channel.hpp>

namespace penwright::spelling {

// Each misspelt occurrence, personal words left out, in ascending byte order; or the error text.
using SpellCheckResult = std::expected<std::vector<std::string>, std::string>;

// The lines of aspell's list output that are not personal words, sorted by bytes.
std::vector<std::string> misspelt_occurrences(std::string_view output, std::span<const std::string> personal);

// Sorted occurrences as (word, count), each word once.
std::vector<std::pair<std::string, std::size_t>> count_words(std::span<const std::string> sorted);

struct SpellCheckShared {
  std::atomic<bool> stop{false};
  std::atomic<int> group{0};
};

// The receiving end of one check. Dropping it stops the check.
class SpellCheckRun {
public:
  SpellCheckRun(platform::Receiver<SpellCheckResult> results, std::shared_ptr<SpellCheckShared> shared)
      : results_(std::move(results)), shared_(std::move(shared)) {}
  SpellCheckRun(SpellCheckRun&&) noexcept = default;
  SpellCheckRun& operator=(SpellCheckRun&& other) noexcept;
  ~SpellCheckRun();

  std::optional<SpellCheckResult> try_receive() { return results_.try_receive(); }
  // aspell's process group while it runs, else 0.
  int group() const { return shared_ ? shared_->group.load() : 0; }
  // Sets the stop flag; the worker then ends aspell's group.
  void stop() const;

private:
  platform::Receiver<SpellCheckResult> results_;
  std::shared_ptr<SpellCheckShared> shared_;
};

// Starts the check of `text`; `repaint` (may be empty) is called after the result is sent.
SpellCheckRun start_spell_check(std::string text, std::vector<std::string> personal, std::function<void()> repaint);

// At exit: stops the run and waits at most `grace` for aspell's group to end.
void end_spell_check(SpellCheckRun& run, std::chrono::milliseconds grace);

}  // namespace penwright::spelling
