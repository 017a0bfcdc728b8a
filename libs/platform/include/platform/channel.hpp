// An unbounded channel with any number of senders and one receiver. The UI thread polls it once per
// frame (try_receive); a worker may block on it (receive, receive_for).
//
// Releasing the receiver destroys what is queued, so what a queued value owns (for example the
// reply sender of a call nobody will answer) is released at once and its waiter wakes up.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace platform {

template <typename T>
class Receiver;

// Why a blocking receive came back without a value.
enum class ReceiveError : std::uint8_t {
  timeout,       // the time ran out; senders may still send
  senders_gone,  // every sending end is gone and everything they sent has been taken
};

namespace detail {
template <typename T>
struct ChannelState {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> items;
  bool receiver_gone = false;
  bool waiting = false;      // the receiver sleeps on `ready`
  std::size_t senders = 1;   // sending ends alive
  // Bumped on every send and when the last sender goes: a spinning receiver watches it without the lock.
  std::atomic<std::uint64_t> events{0};
};

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// How long a blocking receive spins before it sleeps. A sleep-and-notify hand-off alone costs tens
// of microseconds, while a host call is usually answered within a few.
inline constexpr auto receive_spin = std::chrono::microseconds(50);
}  // namespace detail

// The sending end; may be moved or copied to another thread.
template <typename T>
class Sender {
public:
  Sender(const Sender& other) : state_(other.state_), one_shot_(other.one_shot_) {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    std::swap(one_shot_, other.one_shot_);
    return *this;
  }
  ~Sender() {
    if (!state_) return;
    bool wake = false;
    {
      std::lock_guard lock(state_->mutex);
      if (--state_->senders == 0) {
        state_->events.fetch_add(1, std::memory_order_release);
        wake = state_->waiting;
      }
    }
    if (wake) state_->ready.notify_one();
  }

  // False when the receiving end no longer exists (the value is destroyed and the worker should
  // stop), and for a one-shot sender that has already sent.
  bool send(T value) {
    if (!state_) return false;
    bool wake = false;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->receiver_gone) return false;
      state_->items.push_back(std::move(value));
      state_->events.fetch_add(1, std::memory_order_release);
      // The value is queued before this end goes, so the receiver takes it before it sees no sender.
      if (one_shot_) --state_->senders;
      wake = state_->waiting;
    }
    if (wake) state_->ready.notify_one();
    if (one_shot_) state_.reset();
    return true;
  }

private:
  template <typename U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel();
  friend class Receiver<T>;
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> s, bool one_shot = false)
      : state_(std::move(s)), one_shot_(one_shot) {}
  std::shared_ptr<detail::ChannelState<T>> state_;
  bool one_shot_ = false;
};

// The receiving end; belongs to one thread.
template <typename T>
class Receiver {
public:
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    Receiver old(std::move(*this));
    state_ = std::move(other.state_);
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() {
    if (!state_) return;
    std::deque<T> dropped;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_gone = true;
      dropped.swap(state_->items);
    }
    // `dropped` dies here, outside the lock: its values may release other channels' ends.
  }

  // Never blocks.
  std::optional<T> try_receive() {
    std::lock_guard lock(state_->mutex);
    return take_locked();
  }

  // Blocks until a value comes; nothing once every sender is gone and the queue is empty.
  std::optional<T> receive() {
    auto got = receive_until(std::nullopt);
    if (got) return std::move(*got);
    return std::nullopt;
  }

  // Blocks at most `timeout`, telling a value, a timeout and the end of all senders apart.
  template <class Rep, class Period>
  std::expected<T, ReceiveError> receive_for(std::chrono::duration<Rep, Period> timeout) {
    return receive_until(std::chrono::steady_clock::now() +
                         std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout));
  }

  // A new sending end that is spent by its first send. One receiver can thus take a series of
  // replies, each from its own end, without a channel per reply; dropping an end unsent still
  // tells a waiting receiver that no sender is left.
  Sender<T> one_shot_sender() {
    {
      std::lock_guard lock(state_->mutex);
      ++state_->senders;
    }
    return Sender<T>(state_, true);
  }

  // True once every sending end is gone and everything they sent has been taken.
  bool senders_gone() const {
    std::lock_guard lock(state_->mutex);
    return state_->senders == 0 && state_->items.empty();
  }

private:
  template <typename U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel();
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) {}

  std::optional<T> take_locked() {
    if (state_->items.empty()) return std::nullopt;
    T v = std::move(state_->items.front());
    state_->items.pop_front();
    return v;
  }

  std::expected<T, ReceiveError> receive_until(std::optional<std::chrono::steady_clock::time_point> deadline) {
    using clock = std::chrono::steady_clock;
    std::uint64_t seen = 0;
    {
      std::lock_guard lock(state_->mutex);
      if (auto v = take_locked()) return std::move(*v);
      if (state_->senders == 0) return std::unexpected(ReceiveError::senders_gone);
      seen = state_->events.load(std::memory_order_relaxed);
    }
    auto spin_end = clock::now() + detail::receive_spin;
    if (deadline && *deadline < spin_end) spin_end = *deadline;
    for (unsigned i = 1; state_->events.load(std::memory_order_acquire) == seen; ++i) {
      // After a few pauses the sender may not be running at all: give it the core.
      if (i < 64)
        detail::cpu_relax();
      else
        std::this_thread::yield();
      if (i % 64 == 0 && clock::now() >= spin_end) break;
    }
    std::unique_lock lock(state_->mutex);
    for (;;) {
      if (auto v = take_locked()) return std::move(*v);
      if (state_->senders == 0) return std::unexpected(ReceiveError::senders_gone);
      state_->waiting = true;
      bool timed_out = false;
      if (deadline)
        timed_out = state_->ready.wait_until(lock, *deadline) == std::cv_status::timeout;
      else
        state_->ready.wait(lock);
      state_->waiting = false;
      if (timed_out) {
        if (auto v = take_locked()) return std::move(*v);
        if (state_->senders == 0) return std::unexpected(ReceiveError::senders_gone);
        return std::unexpected(ReceiveError::timeout);
      }
    }
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto s = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(s), Receiver<T>(s)};
}

}  // namespace platform
