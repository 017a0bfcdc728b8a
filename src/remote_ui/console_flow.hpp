// The hop between a console job and the UI thread: the job's messages, and the count of output
// bytes sent and not yet taken, which holds the job back so that a flooding shell stays bounded.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <penwright-remote/console.hpp>
#include <platform/channel.hpp>

namespace penwright::remote_ui {

// The job forwards output only while at most this much of what it sent is untaken.
inline constexpr std::size_t console_hop_bound = remote::console_output_pause;

class ConsoleFlow {
public:
  // Until `bytes` more keep the untaken count within the bound (a larger chunk goes alone); false
  // once the UI's receiver is gone.
  bool wait_for_room(std::size_t bytes) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return gone_ || has_room(bytes); });
    return !gone_;
  }
  // Whether `bytes` more would go without a wait.
  bool fits(std::size_t bytes) const {
    std::lock_guard lock(mutex_);
    return gone_ || has_room(bytes);
  }
  // The untaken count before this send.
  std::size_t sent(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    return std::exchange(untaken_, untaken_ + bytes);
  }
  void taken(std::size_t bytes) {
    {
      std::lock_guard lock(mutex_);
      untaken_ -= std::min(bytes, untaken_);
    }
    changed_.notify_all();
  }
  void receiver_gone() {
    {
      std::lock_guard lock(mutex_);
      gone_ = true;
    }
    changed_.notify_all();
  }
  std::size_t untaken() const {
    std::lock_guard lock(mutex_);
    return untaken_;
  }

private:
  bool has_room(std::size_t bytes) const { return untaken_ == 0 || untaken_ + bytes <= console_hop_bound; }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t untaken_ = 0;
  bool gone_ = false;
};

struct ConsoleJobMessage {
  struct PasswordNeeded {};
  struct SessionStarted {
    bool encrypted = false;
    std::optional<std::string> password;  // found in the secret service
    remote::ConsoleHandle handle;
  };
  struct SessionEvent {
    remote::ConsoleEvent event;
  };
  std::variant<PasswordNeeded, SessionStarted, SessionEvent> value;
};

// The UI's end of a console job; dropping it releases a job waiting for room.
class ConsoleJobReceiver {
public:
  ConsoleJobReceiver(platform::Receiver<ConsoleJobMessage> messages, std::shared_ptr<ConsoleFlow> flow)
      : messages_(std::move(messages)), flow_(std::move(flow)) {}
  ConsoleJobReceiver(ConsoleJobReceiver&& other) noexcept = default;
  ConsoleJobReceiver& operator=(ConsoleJobReceiver&&) = delete;
  ~ConsoleJobReceiver() {
    if (flow_) flow_->receiver_gone();
  }

  platform::Receiver<ConsoleJobMessage>& messages() { return messages_; }
  ConsoleFlow& flow() const { return *flow_; }

  // An Output's bytes, fed a slice at a time so that one large chunk cannot overrun a frame.
  void hold(std::string bytes) {
    held_ = std::move(bytes);
    held_from_ = 0;
  }
  bool holds() const { return held_from_ < held_.size(); }
  std::string_view next_slice(std::size_t most) {
    const std::string_view slice = std::string_view(held_).substr(held_from_, most);
    held_from_ += slice.size();
    return slice;
  }

private:
  platform::Receiver<ConsoleJobMessage> messages_;
  std::shared_ptr<ConsoleFlow> flow_;
  std::string held_;
  std::size_t held_from_ = 0;
};

struct ConsoleState {
  struct Idle {};
  struct Connecting {};
  struct Connected {};
  struct Closed {
    std::string reason;
  };
  struct Failed {
    std::string text;
  };
  std::variant<Idle, Connecting, Connected, Closed, Failed> value;
  template <typename T>
  bool is() const {
    return std::holds_alternative<T>(value);
  }
};

}  // namespace penwright::remote_ui
