// The parts every console shares: the bounded event receiver and the handle's operations, which
// only enqueue (and shut a Telnet socket down) so that the user interface never waits.
#include <sys/socket.h>

#include <algorithm>
#include <type_traits>

#include "console_session.hpp"

namespace penwright::remote {

// Limits how much console output may wait for the user interface, and carries the interface's
// commands back to the session. ConsoleCredit counts the untaken bytes: producers add to it and
// pause at an upper mark, and ConsoleEvents takes from it as events are received until a lower
// mark lets them resume. Commands travel the other way as messages on the handle's link. Closing
// either end also closes the credit, or a producer waiting for room could sleep on.
void ConsoleCredit::add(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  untaken_ += bytes + console_event_charge;
  if (untaken_ >= console_output_pause && !closed_) paused_ = true;
}

void ConsoleCredit::take(std::size_t bytes) {
  std::unique_lock lock(mutex_);
  // The subtraction stops at zero, since an unsigned count would otherwise wrap and look full.
  untaken_ -= std::min(bytes + console_event_charge, untaken_);
  if (paused_ && untaken_ < console_output_resume) {
    paused_ = false;
    // Releases the lock, so no guarded member may be touched after this call.
    resumed(lock);
  }
}

void ConsoleCredit::resumed(std::unique_lock<std::mutex>& lock) {
  // Copied under the lock and called without it, so the callback may use this object again without
  // deadlock and set_on_resume may replace the original meanwhile.
  auto on_resume = on_resume_;
  lock.unlock();
  room_.notify_all();
  if (on_resume) on_resume();
}

bool ConsoleCredit::paused() const {
  std::lock_guard lock(mutex_);
  return paused_;
}

bool ConsoleCredit::wait_for_room() {
  std::unique_lock lock(mutex_);
  room_.wait(lock, [&] { return !paused_ || closed_; });
  // False tells the producer that the console is closed and it should stop.
  return !closed_;
}

void ConsoleCredit::close() {
  std::unique_lock lock(mutex_);
  if (closed_) return;
  closed_ = true;
  paused_ = false;
  resumed(lock);
}

void ConsoleCredit::set_on_resume(std::function<void()> on_resume) {
  std::lock_guard lock(mutex_);
  on_resume_ = std::move(on_resume);
}

std::size_t ConsoleCredit::untaken() const {
  std::lock_guard lock(mutex_);
  return untaken_;
}

void SshWake::wake() {
  std::lock_guard lock(mutex);
  if (runtime) runtime->wake();
}

ConsoleEvent failed_event(RemoteError error) { return {ConsoleEvent::Failed{std::move(error)}}; }

ConsoleEvents::ConsoleEvents(platform::Receiver<ConsoleEvent> receiver, std::shared_ptr<ConsoleCredit> credit)
    : receiver_(std::move(receiver)), credit_(std::move(credit)) {}

ConsoleEvents& ConsoleEvents::operator=(ConsoleEvents&& other) noexcept {
  release();
  receiver_ = std::move(other.receiver_);
  credit_ = std::move(other.credit_);
  return *this;
}

ConsoleEvents::~ConsoleEvents() { release(); }

void ConsoleEvents::release() {
  // The credit is null in a moved-from object, which then has nothing to close.
  if (credit_) credit_->close();
  receiver_.reset();
  credit_.reset();
}

void ConsoleEvents::taken(const ConsoleEvent& event) {
  // Only output gives credit back; other events pass without touching the count.
  if (const auto* output = std::get_if<ConsoleEvent::Output>(&event.value)) credit_->take(output->bytes.size());
}

std::optional<ConsoleEvent> ConsoleEvents::try_receive() {
  auto event = receiver_->try_receive();
  if (event) taken(*event);
  return event;
}

std::optional<ConsoleEvent> ConsoleEvents::receive() {
  auto event = receiver_->receive();
  if (event) taken(*event);
  return event;
}

std::expected<ConsoleEvent, platform::ReceiveError> ConsoleEvents::receive_for(std::chrono::nanoseconds timeout) {
  auto event = receiver_->receive_for(timeout);
  if (event) taken(*event);
  return event;
}

bool ConsoleEvents::senders_gone() const { return receiver_->senders_gone(); }

std::size_t ConsoleEvents::untaken_bytes() const { return credit_->untaken(); }

ConsoleHandle::ConsoleHandle(ConsoleEvents events_, std::variant<Ssh, Telnet> link_, bool encrypted_)
    : events(std::move(events_)), link(std::move(link_)), encrypted(encrypted_) {}

// The body runs before the members are destroyed, so the link is still usable here.
ConsoleHandle::~ConsoleHandle() { close_console(*this); }

namespace {

void send_message(const ConsoleHandle& handle, ConsoleMessage message) {
  std::visit(
      [&](const auto& link) {
        // The sender is a copy: sending needs no state of the handle's own.
        auto messages = link.messages;
        messages.send(std::move(message));
        if constexpr (std::is_same_v<std::decay_t<decltype(link)>, ConsoleHandle::Ssh>)
          if (link.wake) link.wake->wake();
      },
      handle.link);
}

}  // namespace

void send_console_input(const ConsoleHandle& handle, std::string bytes) {
  if (bytes.empty()) return;
  send_message(handle, {ConsoleMessage::Data{std::move(bytes)}});
}

void resize_console(const ConsoleHandle& handle, std::uint16_t columns, std::uint16_t rows) {
  send_message(handle, {ConsoleMessage::Resize{columns, rows}});
}

void close_console(const ConsoleHandle& handle) {
  send_message(handle, {ConsoleMessage::Close{}});
  const auto* telnet = std::get_if<ConsoleHandle::Telnet>(&handle.link);
  // For SSH the message and the wake-up are all there is to do.
  if (!telnet || !telnet->shared) return;
  // Set before the two steps that can wake the session's thread, so that it finds the flag already
  // raised.
  telnet->shared->closing = true;
  telnet->shared->credit->close();
  // A shutdown ends a blocked read or write but leaves the descriptor open and owned by the
  // socket. The destructor may repeat it after an explicit close.
  if (telnet->socket && telnet->socket->valid()) ::shutdown(telnet->socket->fd(), SHUT_RDWR);
}

}  // namespace penwright::remote
