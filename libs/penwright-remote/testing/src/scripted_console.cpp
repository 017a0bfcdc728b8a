/*
 * Joins two channels so that a caller can play the far end of a console session: events sent here
 * come out of the handle, and what the handle sends comes out of `messages`. The handle's events
 * share one credit object with send_output, which is how the receiver holds output back.
 */
#include "penwright-remote/testing/scripted_console.hpp"

#include <utility>

#include "console_session.hpp"

namespace penwright::remote::testing {

ScriptedConsole::ScriptedConsole() : ScriptedConsole(platform::make_channel<ConsoleMessage>()) {}

ScriptedConsole::ScriptedConsole(std::pair<platform::Sender<ConsoleMessage>, platform::Receiver<ConsoleMessage>> channel)
    : messages(std::move(channel.second)), credit_(std::make_shared<ConsoleCredit>()) {
  auto [events_in, events_out] = platform::make_channel<ConsoleEvent>();
  events_.emplace(std::move(events_in));
  handle_.emplace(ConsoleEvents{std::move(events_out), credit_}, ConsoleHandle::Ssh{std::move(channel.first), nullptr}, true);
}

ScriptedConsole::~ScriptedConsole() = default;

// Call it once: handle_ is empty afterwards, and a second call would dereference it.
ConsoleHandle ScriptedConsole::take_handle() {
  ConsoleHandle handle = std::move(*handle_);
  handle_.reset();
  return handle;
}

bool ScriptedConsole::send_output(std::string bytes) {
  // The wait is not told the block's size, so one large block can overshoot the limit.
  if (!credit_->wait_for_room()) return false;
  credit_->add(bytes.size());
  return events_->send({ConsoleEvent::Output{std::move(bytes)}});
}

bool ScriptedConsole::send(ConsoleEvent event) { return events_->send(std::move(event)); }

}  // namespace penwright::remote::testing
