// The Replace All worker: one copy of the text, one scan with progress, and the changed span.
#include "find/replace_all_job.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include <fmt/format.h>

namespace penwright::find {
namespace {

using Clock = std::chrono::steady_clock;

// Counts the bytes that do not continue a UTF-8 sequence, one per code point: C3 A9 counts once.
std::uint64_t count_chars(std::string_view bytes) {
  std::uint64_t n = 0;
  for (const char c : bytes) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

void run_replace_all(ReplaceAllInput input, platform::Sender<ReplaceAllMessage> sender,
                     std::shared_ptr<std::atomic<bool>> stop, std::function<void()> repaint) {
  // Sends before asking for a repaint, so the frame it causes can find the message.
  const auto send = [&](ReplaceAllMessage message) {
    sender.send(std::move(message));
    if (repaint) repaint();
  };
  const std::string text = input.text.to_string();
  // Lets go of the snapshot once the text is copied, so the scan does not hold the rope as well.
  input.text = rope::Rope();
  const std::size_t total = input.end - input.start;
  Clock::time_point last_sent{};  // the first check reports at once
  // The scan stops when this returns false. `reached` is an offset in the whole text: in a range
  // from 1000 to 5000, reaching 3000 reports 2000 of 4000.
  const auto keep_going = [&](std::size_t reached) {
    if (stop->load(std::memory_order_relaxed)) return false;
    if (Clock::now() - last_sent >= std::chrono::milliseconds(50)) {
      send(ReplaceAllProgress{reached - input.start, total});
      last_sent = Clock::now();
    }
    return true;
  };
  search::ReplacedSpan span =
      search::replace_span_in_range(input.search, input.replacement, text, input.start, input.end, keep_going);
  ReplaceAllDone done;
  done.count = span.count;
  done.stop = std::move(span.stop);
  // The flag is read again because a stop may come after the scan's last check.
  done.called_off = span.called_off || stop->load();
  if (done.count > 0 && !done.called_off) {
    const std::string_view all(text);
    // The span is in bytes but the edit's position is in chars: in "é cat" the match on "cat"
    // starts at byte 3 and position 2.
    done.position = count_chars(all.substr(0, span.start));
    done.removed.assign(all.substr(span.start, span.end - span.start));
    // Must be counted before the next line moves the text away.
    done.inserted_chars = count_chars(span.text);
    done.inserted = std::move(span.text);
  } else {
    // A scan that was called off reports no replacements, so a partial result is never applied.
    done.count = 0;
  }
  send(std::move(done));
}

}  // namespace

StopOnDrop& StopOnDrop::operator=(StopOnDrop&& other) noexcept {
  if (this != &other) {
    // The job being overwritten loses its owner, so its worker is told to stop first. The
    // self-assignment check keeps a job from stopping itself.
    if (flag) flag->store(true);
    flag = std::move(other.flag);
  }
  return *this;
}

StopOnDrop::~StopOnDrop() {
  // A moved-from object holds no flag, so moving a job does not stop its worker.
  if (flag) flag->store(true);
}

ReplaceAllJob start_replace_all_job(ReplaceAllInput input, std::uint64_t document_id, std::uint64_t revision,
                                    std::vector<doc::Selection> selections_before, std::function<void()> repaint) {
  auto [sender, receiver] = platform::make_channel<ReplaceAllMessage>();
  ReplaceAllJob job{std::move(receiver), StopOnDrop{}, document_id, revision, std::move(selections_before),
                    ReplaceAllProgress{0, input.end - input.start}};
  try {
    // The thread is detached and never joined; the shared flag is how the job reaches it. The
    // range was read for the job above, before the input is moved.
    std::thread(run_replace_all, std::move(input), std::move(sender), job.stop.flag, std::move(repaint)).detach();
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
  return job;
}

ReplaceAllPoll poll_replace_all_job(ReplaceAllJob& job) {
  ReplaceAllPoll poll;
  // Drains the queue, so only the newest progress remains, and returns as soon as the result turns
  // up.
  while (auto message = job.receiver.try_receive()) {
    if (auto* progress = std::get_if<ReplaceAllProgress>(&*message)) {
      job.progress = *progress;
      continue;
    }
    poll.done = std::move(std::get<ReplaceAllDone>(*message));
    return poll;
  }
  poll.lost = job.receiver.senders_gone();
  return poll;
}

std::string replace_all_progress_text(const ReplaceAllProgress& progress) {
  // An empty range shows 0 instead of dividing by zero. The division rounds down: 1999 of 3000
  // gives 66.
  const std::size_t percent = progress.total == 0 ? 0 : progress.scanned * 100 / progress.total;
  return fmt::format("Replacing\u2026 {}% (Esc cancels)", percent);
}

}  // namespace penwright::find
