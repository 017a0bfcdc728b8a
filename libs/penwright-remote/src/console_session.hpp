// What a console's session side shares with its handle and its event receiver: the output credit,
// the SSH worker's wake-up and the Telnet connection's protocol state.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "penwright-remote/console.hpp"
#include "penwright-remote/ssh.hpp"
#include "penwright-remote/telnet.hpp"

namespace penwright::remote {

// What an output event holds beside its bytes (its string and its place in the channel): a flood
// that comes in small pieces costs more than its bytes, and the bound is on memory.
inline constexpr std::size_t console_event_charge = 256;

// One add for each output event sent, one take for each taken.
class ConsoleCredit {
public:
  void add(std::size_t bytes);
  void take(std::size_t bytes);
  // Stays true from 4 MiB untaken until the receiver has brought it below 2 MiB, unless closed.
  bool paused() const;
  // Blocks while paused; false once closed.
  bool wait_for_room();
  // The console closed or its receiver gone: nobody waits for credit any more.
  void close();
  // Called (from the receiver's thread) when a pause ends.
  void set_on_resume(std::function<void()> on_resume);
  std::size_t untaken() const;

private:
  void resumed(std::unique_lock<std::mutex>& lock);
  mutable std::mutex mutex_;
  std::condition_variable room_;
  std::size_t untaken_ = 0;
  bool paused_ = false;
  bool closed_ = false;
  std::function<void()> on_resume_;
};

// The SSH worker's runtime while it exists, for the handle and the credit to wake it.
struct SshWake {
  void wake();
  std::mutex mutex;
  const SshRuntime* runtime = nullptr;
};

struct TelnetShared {
  std::mutex mutex;
  TelnetState state;
  // Set before our own shutdown, so that the reader's end of stream reads as "closed".
  std::atomic<bool> closing{false};
  std::shared_ptr<ConsoleCredit> credit;
};

ConsoleEvent failed_event(RemoteError error);

// Runs `work`; an allocation failure, which a server's input may cause, ends the session with
// Failed ConnectionLost "not enough memory" instead of the program.
template <typename Work>
void ending_on_exhaustion(platform::Sender<ConsoleEvent>& events, Work&& work) {
  try {
    work();
  } catch (const std::bad_alloc&) {
    events.send(failed_event(RemoteError::ConnectionLost{"not enough memory"}));
  } catch (const std::length_error&) {
    events.send(failed_event(RemoteError::ConnectionLost{"not enough memory"}));
  }
}

// Runs `body` on a thread of its own, detached; on failure sends Failed Connect "console thread: …".
template <typename Body>
void start_console_thread(platform::Sender<ConsoleEvent>& events, Body body) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& error) {
    events.send(failed_event(RemoteError::Connect{fmt::format("console thread: {}", error.code().message())}));
  }
}

}  // namespace penwright::remote
