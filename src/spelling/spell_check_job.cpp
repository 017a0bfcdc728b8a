/*
 * Runs one check on a detached thread and hands its sorted misspellings, or the error text, back
 * through a channel. The thread and the run's owner share one `SpellCheckShared`: the owner sets
 * its stop flag and reads aspell's process group from it. Since the thread holds its own
 * reference, the flag stays valid after the owner has dropped the run.
 */
#include "spelling/spell_check_job.hpp"

#include <algorithm>
#include <thread>

#include <doc/line_lists.hpp>
#include <platform/process.hpp>

#include "spelling/aspell_run.hpp"

namespace penwright::spelling {

std::vector<std::string> misspelt_occurrences(std::string_view output, std::span<const std::string> personal) {
  std::vector<std::string> lines = doc::collect_unlisted_lines(output, personal);
  std::ranges::sort(lines);
  return lines;
}

std::vector<std::pair<std::string, std::size_t>> count_words(std::span<const std::string> sorted) {
  std::vector<std::pair<std::string, std::size_t>> counts;
  for (const std::string& word : sorted) {
    // Equal words are neighbours in sorted input, so only the last entry needs a look: teh, teh,
    // wrold gives (teh, 2), (wrold, 1).
    if (!counts.empty() && counts.back().first == word) {
      ++counts.back().second;
    } else {
      counts.emplace_back(word, 1);
    }
  }
  return counts;
}

SpellCheckRun& SpellCheckRun::operator=(SpellCheckRun&& other) noexcept {
  // The check being replaced is told to stop before `shared_` is overwritten, as this run cannot
  // reach its flag afterwards.
  stop();
  results_ = std::move(other.results_);
  shared_ = std::move(other.shared_);
  return *this;
}

SpellCheckRun::~SpellCheckRun() { stop(); }

void SpellCheckRun::stop() const {
  // A moved-from run holds a null `shared_`, so destroying it leaves the check it handed on
  // running.
  if (shared_) shared_->stop.store(true);
}

SpellCheckRun start_spell_check(std::string text, std::vector<std::string> personal, std::function<void()> repaint) {
  auto [sender, receiver] = platform::make_channel<SpellCheckResult>();
  auto shared = std::make_shared<SpellCheckShared>();
  std::thread([sender = std::move(sender), shared, text = std::move(text), personal = std::move(personal),
               repaint = std::move(repaint)]() mutable {
    auto output = run_aspell({"list"}, text, shared->stop, shared->group);
    // A stopped check has no receiver left; its output is not worth sorting.
    if (shared->stop.load()) return;
    SpellCheckResult result = output ? SpellCheckResult(misspelt_occurrences(*output, personal))
                                     : SpellCheckResult(std::unexpected(std::move(output.error())));
    if (sender.send(std::move(result)) && repaint) repaint();
  }).detach();
  return {std::move(receiver), std::move(shared)};
}

void end_spell_check(SpellCheckRun& run, std::chrono::milliseconds grace) {
  run.stop();
  if (const int group = run.group(); group > 0) {
    const int groups[] = {group};
    platform::end_process_groups(groups, grace);
  }
}

}  // namespace penwright::spelling
