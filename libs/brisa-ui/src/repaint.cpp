// Repaint deadlines and the cross-thread wake-up.
#include "brisa-ui/repaint.hpp"

#include <SDL.h>

#include <climits>

namespace brisa::ui {

// Keeps the earliest requested repaint time and turns it into a wait in milliseconds, where -1
// means no deadline and 0 means already due, while a notifier can end a wait by pushing an SDL
// event.
void RepaintScheduler::request_at(Clock::time_point when) {
  if (!deadline_ || when < *deadline_) deadline_ = when;
}

void RepaintScheduler::begin_frame(Clock::time_point now) {
  if (deadline_ && *deadline_ <= now) deadline_.reset();
}

int RepaintScheduler::wait_timeout_ms(Clock::time_point now) const {
  if (!deadline_) return -1;
  if (*deadline_ <= now) return 0;
  // Rounding up keeps the wait from ending before the deadline: 0.4 ms left gives 1, not 0.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline_ - now).count();
  return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

void RepaintNotifier::request() const {
  SDL_Event e{};
  e.type = event_type_;
  SDL_PushEvent(&e);
}

}  // namespace brisa::ui
