// Console sessions: an interactive shell on an SSH server, or a Telnet connection, linked to a
// terminal view. The start operations return at once (Telnet after connecting); everything later
// arrives as events, and the four handle operations only enqueue.
//
// Output is bounded: a session with 4 MiB of output untaken stops reading from the server until the
// receiver has taken it below 2 MiB, so a flooding shell never grows memory without limit.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <platform/channel.hpp>
#include <platform/socket.hpp>

#include "penwright-remote/account.hpp"
#include "penwright-remote/backend.hpp"
#include "penwright-remote/error.hpp"

namespace penwright::remote {

struct ConsoleMessage {
  struct Data {
    std::string bytes;
  };
  struct Resize {
    std::uint16_t columns = 0;
    std::uint16_t rows = 0;
  };
  struct Close {};
  std::variant<Data, Resize, Close> value;
};

struct ConsoleEvent {
  struct Failed {
    RemoteError error;
  };
  struct Started {};
  struct Output {
    std::string bytes;
  };
  struct Ended {
    std::string text;
  };
  std::variant<Failed, Started, Output, Ended> value;
};

inline constexpr std::size_t console_output_pause = std::size_t{4} << 20;
inline constexpr std::size_t console_output_resume = std::size_t{2} << 20;

// The output not yet taken, shared by a session and its receiver.
class ConsoleCredit;

// The receiving end of a console's events; taking an Output gives its bytes back to the session.
class ConsoleEvents {
public:
  ConsoleEvents(platform::Receiver<ConsoleEvent> receiver, std::shared_ptr<ConsoleCredit> credit);
  ConsoleEvents(ConsoleEvents&&) noexcept = default;
  ConsoleEvents& operator=(ConsoleEvents&&) noexcept;
  ~ConsoleEvents();

  std::optional<ConsoleEvent> try_receive();
  // Nothing once the session is over and every event has been taken.
  std::optional<ConsoleEvent> receive();
  std::expected<ConsoleEvent, platform::ReceiveError> receive_for(std::chrono::nanoseconds timeout);
  bool senders_gone() const;

  // Output sent and not yet taken: its bytes and what each event holds beside them.
  std::size_t untaken_bytes() const;

private:
  void taken(const ConsoleEvent& event);
  void release();
  std::optional<platform::Receiver<ConsoleEvent>> receiver_;
  std::shared_ptr<ConsoleCredit> credit_;
};

struct SshWake;
struct TelnetShared;

struct ConsoleHandle {
  struct Ssh {
    platform::Sender<ConsoleMessage> messages;
    std::shared_ptr<SshWake> wake;
  };
  struct Telnet {
    platform::Sender<ConsoleMessage> messages;
    std::optional<platform::Socket> socket;
    std::shared_ptr<TelnetShared> shared;
  };

  ConsoleHandle(ConsoleEvents events, std::variant<Ssh, Telnet> link, bool encrypted);
  ConsoleHandle(ConsoleHandle&&) noexcept = default;
  ConsoleHandle& operator=(ConsoleHandle&&) = delete;
  ConsoleHandle(const ConsoleHandle&) = delete;
  ~ConsoleHandle();

  // Taken by the console job; the handle keeps the link.
  std::optional<ConsoleEvents> events;
  std::variant<Ssh, Telnet> link;
  bool encrypted = false;
};

struct SshConsoleSettings {
  // Silence from the server after which a keepalive goes out; the fourth silent one ends it.
  std::chrono::milliseconds keepalive_interval = std::chrono::seconds(30);
};

// `account` with its port set; copies of everything are kept.
ConsoleHandle start_ssh_console(const Account& account, const Credentials& credentials,
                                const std::filesystem::path& known_hosts, std::uint16_t columns, std::uint16_t rows,
                                const SshConsoleSettings& settings = {});

// Connects directly (never through a proxy), blocking the caller for that only.
ConsoleHandle start_telnet_console(const std::string& host, std::uint16_t port, std::uint16_t columns, std::uint16_t rows,
                                   std::chrono::nanoseconds connect_timeout);

void send_console_input(const ConsoleHandle& handle, std::string bytes);
void resize_console(const ConsoleHandle& handle, std::uint16_t columns, std::uint16_t rows);
void close_console(const ConsoleHandle& handle);

}  // namespace penwright::remote
