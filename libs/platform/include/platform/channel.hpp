// A one-way unbounded channel from a worker thread to the UI thread, which polls it once per frame.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace platform {

template <typename T>
class Receiver;

namespace detail {
template <typename T>
struct ChannelState {
  std::mutex mutex;
  std::deque<T> items;
  bool receiver_gone = false;
  std::size_t senders = 1;  // sending ends alive; none left and nothing queued: nothing more comes
};
}  // namespace detail

// The sending end; may be moved or copied to another thread.
template <typename T>
class Sender {
public:
  Sender(const Sender& other) : state_(other.state_) {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    --state_->senders;
  }

  // False when the receiving end no longer exists: the value is dropped and the worker should stop.
  bool send(T value) {
    std::lock_guard lock(state_->mutex);
    if (state_->receiver_gone) return false;
    state_->items.push_back(std::move(value));
    return true;
  }

private:
  template <typename U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel();
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) {}
  std::shared_ptr<detail::ChannelState<T>> state_;
};

// The receiving end, owned by the UI thread; never blocks.
template <typename T>
class Receiver {
public:
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) noexcept = default;
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_gone = true;
  }

  std::optional<T> try_receive() {
    std::lock_guard lock(state_->mutex);
    if (state_->items.empty()) return std::nullopt;
    T v = std::move(state_->items.front());
    state_->items.pop_front();
    return v;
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
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto s = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(s), Receiver<T>(s)};
}

}  // namespace platform
