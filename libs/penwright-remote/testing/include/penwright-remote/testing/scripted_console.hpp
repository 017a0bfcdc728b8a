// Test support: a console session played by the caller. What it sends arrives as the session's
// events, held back by the output credit as a real session's output is; what the handle sends
// (input, resizes, the close) arrives in `messages`.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <penwright-remote/console.hpp>
#include <platform/channel.hpp>

namespace penwright::remote::testing {

class ScriptedConsole {
public:
  ScriptedConsole();
  ~ScriptedConsole();

  // The session's handle, its events in it; once.
  ConsoleHandle take_handle();
  // Waits while the receiver holds 4 MiB untaken, then sends; false once it is gone.
  bool send_output(std::string bytes);
  bool send(ConsoleEvent event);

  platform::Receiver<ConsoleMessage> messages;

private:
  explicit ScriptedConsole(std::pair<platform::Sender<ConsoleMessage>, platform::Receiver<ConsoleMessage>> messages);
  std::optional<platform::Sender<ConsoleEvent>> events_;
  std::shared_ptr<ConsoleCredit> credit_;
  std::optional<ConsoleHandle> handle_;
};

}  // namespace penwright::remote::testing
