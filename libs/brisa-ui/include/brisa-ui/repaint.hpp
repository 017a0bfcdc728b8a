// Repaint requests: now, after a delay (the UI thread's deadline), and from any thread (an SDL event
// that wakes the main loop). The loop sleeps in SDL_WaitEventTimeout until the earliest deadline.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace brisa::ui {

class RepaintScheduler {
public:
  using Clock = std::chrono::steady_clock;

  // The next frame is due at once.
  void request_repaint(Clock::time_point now = Clock::now()) { request_at(now); }
  void request_repaint_after(Clock::duration delay, Clock::time_point now = Clock::now()) { request_at(now + delay); }
  // A frame starts: deadlines that have come are met by it.
  void begin_frame(Clock::time_point now);
  std::optional<Clock::time_point> deadline() const { return deadline_; }
  // What to hand SDL_WaitEventTimeout: 0 when a frame is due, -1 to wait for an event however long,
  // else the milliseconds until the deadline, rounded up so that the wake-up is never early.
  int wait_timeout_ms(Clock::time_point now) const;

private:
  void request_at(Clock::time_point when);
  std::optional<Clock::time_point> deadline_;
};

// A handle for any thread: each call pushes one SDL user event of the registered type, which wakes the
// main loop for a frame. Copyable; needs SDL's event system to be initialised.
class RepaintNotifier {
public:
  explicit RepaintNotifier(std::uint32_t sdl_event_type) : event_type_(sdl_event_type) {}
  void request() const;
  std::uint32_t event_type() const { return event_type_; }

private:
  std::uint32_t event_type_;
};

}  // namespace brisa::ui
