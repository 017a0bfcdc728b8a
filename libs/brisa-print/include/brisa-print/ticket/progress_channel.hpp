// A channel of one page-progress message between the print worker and the thread that waits for it:
// a send waits while the slot is full, and is dropped once the receiver has gone.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

namespace brisa::print {

struct PageCount {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  bool operator==(const PageCount&) const = default;
};

class ProgressChannel {
 public:
  // Worker side. False when the receiver has gone (the message is dropped).
  bool send(PageCount message) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !slot_ || receiver_gone_; });
    if (receiver_gone_) return false;
    slot_ = message;
    changed_.notify_all();
    return true;
  }
  // Worker side: nothing more will be sent.
  void close_sender() {
    std::scoped_lock lock(mutex_);
    sender_gone_ = true;
    changed_.notify_all();
  }
  // Receiver side: the next message in order, or none once the sender has closed and the slot is empty.
  std::optional<PageCount> receive() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return slot_ || sender_gone_; });
    if (!slot_) return std::nullopt;
    const PageCount out = *std::exchange(slot_, std::nullopt);
    changed_.notify_all();
    return out;
  }
  // Receiver side: a waiting sender gives up and later sends are dropped.
  void close_receiver() {
    std::scoped_lock lock(mutex_);
    receiver_gone_ = true;
    slot_.reset();
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<PageCount> slot_;
  bool sender_gone_ = false;
  bool receiver_gone_ = false;
};

}  // namespace brisa::print
