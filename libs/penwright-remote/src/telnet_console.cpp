// The Telnet console: a reader thread that negotiates and forwards output, and a writer thread that
// sends the user's input, the reader's replies and window-size reports, on two descriptors of one
// connection; the handle holds a third to shut the connection down.
#include <sys/socket.h>

#include <cerrno>

#include <platform/io_error.hpp>

#include "console_session.hpp"
#include "penwright-remote/connect.hpp"

namespace penwright::remote {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t receive_size = 8192;
constexpr auto writer_wait = 20ms;

void telnet_reader(platform::Sender<ConsoleEvent> events, platform::Sender<std::string> replies, platform::Socket socket,
                   std::shared_ptr<TelnetShared> shared) {
  std::array<char, receive_size> buffer{};
  for (;;) {
    // Waiting for credit, TCP holds the server back; a close or a gone receiver ends the wait.
    shared->credit->wait_for_room();
    const ssize_t n = ::recv(socket.fd(), buffer.data(), buffer.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) {
      events.send({ConsoleEvent::Ended{shared->closing ? "closed" : "the server closed the connection"}});
      return;
    }
    if (n < 0) {
      // After our own shutdown, output still arriving may draw a reset: that is the close, not a loss.
      if (shared->closing || errno == ENOTCONN || errno == ECONNABORTED)
        events.send({ConsoleEvent::Ended{"closed"}});
      else
        events.send(failed_event(RemoteError::ConnectionLost{platform::os_error_text(errno)}));
      return;
    }
    TelnetNegotiation got;
    {
      std::lock_guard lock(shared->mutex);
      got = telnet_negotiate(shared->state, std::string_view(buffer.data(), static_cast<std::size_t>(n)));
      // Queued under the lock: a window-size report the writer makes after this goes after this answer,
      // which may carry the size before it.
      if (!got.replies.empty()) replies.send(std::move(got.replies));
    }
    if (got.data.empty()) continue;
    shared->credit->add(got.data.size());
    if (!events.send({ConsoleEvent::Output{std::move(got.data)}})) return;
  }
}

void shut_down(platform::Socket& socket, TelnetShared& shared) {
  shared.closing = true;
  ::shutdown(socket.fd(), SHUT_RDWR);
}

void telnet_writer(platform::Receiver<std::string> replies, platform::Receiver<ConsoleMessage> messages, platform::Socket socket,
                   std::shared_ptr<TelnetShared> shared) {
  for (;;) {
    auto message = messages.receive_for(writer_wait);
    // The reader queues its replies before it passes on the output they came with, so input typed
    // after that output finds them here and goes after them, as the server expects.
    while (auto reply = replies.try_receive()) (void)socket.write_all(*reply);
    if (!message) {
      if (message.error() == platform::ReceiveError::timeout) continue;
      shut_down(socket, *shared);
      return;
    }
    if (auto* data = std::get_if<ConsoleMessage::Data>(&message->value)) {
      if (!socket.write_all(telnet_escape_iac(data->bytes))) return;
    } else if (auto* resize = std::get_if<ConsoleMessage::Resize>(&message->value)) {
      // Answers the reader made before the change may report the old size: they go first, so the
      // server ends with the new one.
      std::string out;
      {
        std::lock_guard lock(shared->mutex);
        while (auto reply = replies.try_receive()) out += *reply;
        if (auto report = telnet_set_window_size(shared->state, resize->columns, resize->rows)) out += *report;
      }
      if (!out.empty()) (void)socket.write_all(out);
    } else {
      shut_down(socket, *shared);
      return;
    }
  }
}

}  // namespace

ConsoleHandle start_telnet_console(const std::string& host, std::uint16_t port, std::uint16_t columns, std::uint16_t rows,
                                   std::chrono::nanoseconds connect_timeout) {
  auto [events, event_receiver] = platform::make_channel<ConsoleEvent>();
  auto [messages, message_receiver] = platform::make_channel<ConsoleMessage>();
  auto shared = std::make_shared<TelnetShared>();
  shared->credit = std::make_shared<ConsoleCredit>();
  shared->state.columns = columns;
  shared->state.rows = rows;
  ConsoleEvents receiver(std::move(event_receiver), shared->credit);
  const auto handle_without_socket = [&] {
    return ConsoleHandle(std::move(receiver), ConsoleHandle::Telnet{std::move(messages), std::nullopt, shared}, false);
  };

  auto socket = connect_via_proxy(host, port, std::nullopt, std::nullopt, connect_timeout);
  if (!socket) {
    events.send(failed_event(std::move(socket.error())));
    return handle_without_socket();
  }
  auto writer_socket = socket->duplicate();
  if (!writer_socket) {
    events.send(failed_event(RemoteError::Connect{std::move(writer_socket.error())}));
    return handle_without_socket();
  }
  auto handle_socket = socket->duplicate();
  events.send({ConsoleEvent::Started{}});

  auto [replies, reply_receiver] = platform::make_channel<std::string>();
  auto writer = std::make_shared<std::tuple<platform::Receiver<std::string>, platform::Receiver<ConsoleMessage>, platform::Socket>>(
      std::move(reply_receiver), std::move(message_receiver), std::move(*writer_socket));
  start_console_thread(events, [writer, shared] {
    auto& [r, m, s] = *writer;
    telnet_writer(std::move(r), std::move(m), std::move(s), shared);
  });
  auto reader_socket = std::make_shared<platform::Socket>(std::move(*socket));
  start_console_thread(events, [events, replies, reader_socket, shared]() mutable {
    ending_on_exhaustion(events, [&] { telnet_reader(events, replies, std::move(*reader_socket), shared); });
  });
  std::optional<platform::Socket> kept;
  if (handle_socket) kept = std::move(*handle_socket);
  return ConsoleHandle(std::move(receiver), ConsoleHandle::Telnet{std::move(messages), std::move(kept), shared}, false);
}

}  // namespace penwright::remote
