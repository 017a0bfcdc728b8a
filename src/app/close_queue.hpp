// The queue of documents being closed, worked off one at a time across frames.
#pragma once

#include <cstdint>
#include <deque>

namespace penwright::app {

struct CloseQueue {
  std::deque<std::uint64_t> ids;  // the next one at the front
  bool exit_when_done = false;    // close the window when the queue runs empty
  bool paused = false;            // waiting for a Save As answer or a save hook's end
};

}  // namespace penwright::app
