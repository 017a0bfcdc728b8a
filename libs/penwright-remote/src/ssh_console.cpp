// The SSH console: one worker thread per console connects, asks for a pseudo-terminal and a shell,
// and then waits in libssh's event loop for the server, the handle's messages (the runtime's
// eventfd) and the keepalive time, taking one ready source per pass in random order.
#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h>

#include <algorithm>
#include <array>
#include <limits>
#include <random>

#include "console_session.hpp"

namespace penwright::remote {

namespace {

using clock = std::chrono::steady_clock;

constexpr std::size_t read_chunk = 64 * 1024;
// While output streams, the least time between two of its events.
constexpr auto output_gap = std::chrono::milliseconds(2);
// Polls while input waits for the channel's window.
constexpr int input_retry_ms = 10;
constexpr int silent_intervals_allowed = 3;
// After the exit status, the most the end of the output is waited for while nothing comes.
constexpr auto exit_grace = std::chrono::seconds(1);

const RemoteError closed_by_server = RemoteError::ConnectionLost{"the server closed the connection"};

struct SshConsoleJob {
  platform::Sender<ConsoleEvent> events;
  std::shared_ptr<ConsoleCredit> credit;
  platform::Receiver<ConsoleMessage> messages;
  std::shared_ptr<SshWake> wake;
  Account account;
  Credentials credentials;
  std::filesystem::path known_hosts;
  std::uint16_t columns;
  std::uint16_t rows;
  SshConsoleSettings settings;
};

// How the server ended the channel; the first sign counts.
struct ChannelEnd {
  enum class Kind : std::uint8_t { None, ExitStatus, Eof, Close } kind = Kind::None;
  int status = 0;
  bool data_over = false;  // end of data or close: no output follows
  void set(Kind k, int s = 0) {
    if (k != Kind::ExitStatus) data_over = true;
    if (kind != Kind::None) return;
    kind = k;
    status = s;
  }
};

void on_eof(ssh_session, ssh_channel, void* end) { static_cast<ChannelEnd*>(end)->set(ChannelEnd::Kind::Eof); }
void on_close(ssh_session, ssh_channel, void* end) { static_cast<ChannelEnd*>(end)->set(ChannelEnd::Kind::Close); }
void on_exit_status(ssh_session, ssh_channel, int status, void* end) {
  static_cast<ChannelEnd*>(end)->set(ChannelEnd::Kind::ExitStatus, status);
}

class ShellSession {
public:
  ShellSession(SshConsoleJob& job, const SshRuntime& runtime, ssh_session session, ssh_channel channel)
      : job_(job), runtime_(runtime), session_(session), channel_(channel), rng_(std::random_device{}()) {
    ssh_callbacks_init(&callbacks_);
    callbacks_.userdata = &end_;
    callbacks_.channel_eof_function = on_eof;
    callbacks_.channel_close_function = on_close;
    callbacks_.channel_exit_status_function = on_exit_status;
    ssh_set_channel_callbacks(channel_, &callbacks_);
  }
  ~ShellSession() { ssh_remove_channel_callbacks(channel_, &callbacks_); }
  ShellSession(const ShellSession&) = delete;
  ShellSession& operator=(const ShellSession&) = delete;

  void run() {
    ssh_set_counters(session_, &sent_, &received_);
    ssh_set_blocking(session_, 0);
    ssh_event_add_session(runtime_.event(), session_);
    silent_since_ = clock::now();
    while (!done_) pass();
    ssh_event_remove_session(runtime_.event(), session_);
    ssh_set_blocking(session_, 1);
    ssh_set_counters(session_, nullptr, nullptr);
  }

private:
  void pass() {
    const std::uint64_t packets = received_.in_packets;
    const bool paused = job_.credit->paused();
    const bool message_first = (rng_() & 1) != 0;
    const bool handled = message_first ? (take_message() || take_output()) : (take_output() || take_message());
    if (done_ || handled) return;
    if (finish_if_ended() || keep_alive()) return;
    if (!pending_input_.empty() && !write_input()) return;
    // libssh's own polls (in ssh_channel_poll) read the socket and the wake descriptor as well: a packet
    // they took, or a message or a resume that came meanwhile, would otherwise wait out the timeout.
    if (received_.in_packets != packets || (paused && !job_.credit->paused()) || take_message()) return;
    int timeout = pending_input_.empty() ? wait_ms() : input_retry_ms;
    if (!pending_output_.empty() && !job_.credit->paused()) timeout = std::min(timeout, ms_until(output_due()));
    if (end_.kind == ChannelEnd::Kind::ExitStatus) timeout = std::min(timeout, ms_until(silent_since_ + exit_grace));
    ssh_event_dopoll(runtime_.event(), timeout);
  }

  void finish(ConsoleEvent event) {
    if (!pending_output_.empty() && !done_) send_output();
    job_.events.send(std::move(event));
    done_ = true;
  }

  bool take_message() {
    auto message = job_.messages.try_receive();
    if (!message) {
      if (!job_.messages.senders_gone()) return false;
      close_by_user();
      return true;
    }
    std::visit(
        [&](auto& m) {
          using M = std::decay_t<decltype(m)>;
          if constexpr (std::is_same_v<M, ConsoleMessage::Data>) {
            pending_input_ += m.bytes;
            write_input();
          } else if constexpr (std::is_same_v<M, ConsoleMessage::Resize>) {
            ssh_channel_change_pty_size(channel_, m.columns, m.rows);
          } else {
            close_by_user();
          }
        },
        message->value);
    return true;
  }

  void close_by_user() {
    ssh_channel_close(channel_);
    finish({ConsoleEvent::Ended{"closed"}});
  }

  // False once the session is over.
  bool write_input() {
    const int written = ssh_channel_write(channel_, pending_input_.data(), static_cast<std::uint32_t>(pending_input_.size()));
    if (written == SSH_ERROR) {
      finish(failed_event(RemoteError::ConnectionLost{ssh_get_error(session_)}));
      return false;
    }
    // SSH_AGAIN from a full window: nothing was written, all of it waits.
    if (written > 0) pending_input_.erase(0, static_cast<std::size_t>(written));
    return true;
  }

  // What libssh holds gathers into one event of up to a chunk, and while output streams an event
  // goes out at most every `output_gap`: a flood arrives a packet of a few kB at a time, and an
  // event for each costs the receiver more than its bytes (and the credit, counting bytes, does not
  // see their memory). Output after a quiet spell, an echo among them, goes out at once.
  bool take_output() {
    if (job_.credit->paused()) return false;
    bool read = false;
    for (const int is_stderr : {0, 1}) {
      while (pending_output_.size() < read_chunk && ssh_channel_poll(channel_, is_stderr) > 0) {
        const int n = ssh_channel_read_nonblocking(channel_, buffer_.data(), read_chunk - pending_output_.size(), is_stderr);
        if (n <= 0) break;
        pending_output_.append(buffer_.data(), static_cast<std::size_t>(n));
        read = true;
      }
    }
    if (pending_output_.empty()) return false;
    if (pending_output_.size() < read_chunk && clock::now() < output_due()) return read;
    send_output();
    return true;
  }

  clock::time_point output_due() const { return last_output_ + output_gap; }

  void send_output() {
    job_.credit->add(pending_output_.size());
    if (!job_.events.send({ConsoleEvent::Output{std::exchange(pending_output_, {})}})) done_ = true;
    last_output_ = clock::now();
  }

  // Output still buffered is sent before the end is.
  bool finish_if_ended() {
    if (job_.credit->paused() &&
        (!pending_output_.empty() || ssh_channel_poll(channel_, 0) > 0 || ssh_channel_poll(channel_, 1) > 0))
      return false;
    if (!ssh_is_connected(session_)) {
      finish(failed_event(closed_by_server));
      return true;
    }
    switch (end_.kind) {
      case ChannelEnd::Kind::None:
        return false;
      case ChannelEnd::Kind::ExitStatus:
        // sshd may send the exit status before the last of the terminal's output, which follows
        // until its end of data; a server that sends neither is given a silent spell.
        packets_came();
        if (!end_.data_over && clock::now() - silent_since_ < exit_grace) return false;
        finish({ConsoleEvent::Ended{fmt::format("the shell exited with status {}", static_cast<unsigned>(end_.status))}});
        return true;
      default:
        finish({ConsoleEvent::Ended{"the session ended"}});
        return true;
    }
  }

  // Whether a packet came since the last look; the silence starts anew then.
  bool packets_came() {
    if (received_.in_packets == packets_seen_) return false;
    packets_seen_ = received_.in_packets;
    silent_since_ = clock::now();
    keepalives_ = 0;
    return true;
  }

  // libssh sends no keepalives of its own: after each silent interval one goes out, and the
  // interval after the third ends the connection.
  bool keep_alive() {
    if (packets_came()) return false;
    const auto now = clock::now();
    if (now - silent_since_ < job_.settings.keepalive_interval) return false;
    if (keepalives_ == silent_intervals_allowed) {
      finish(failed_event(closed_by_server));
      return true;
    }
    ssh_send_keepalive(session_);
    ++keepalives_;
    silent_since_ = now;
    return false;
  }

  int wait_ms() const { return ms_until(silent_since_ + job_.settings.keepalive_interval); }

  static int ms_until(clock::time_point when) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - clock::now()).count();
    return static_cast<int>(std::clamp<std::int64_t>(left, 1, std::numeric_limits<int>::max()));
  }

  SshConsoleJob& job_;
  const SshRuntime& runtime_;
  ssh_session session_;
  ssh_channel channel_;
  std::mt19937 rng_;
  ssh_channel_callbacks_struct callbacks_{};
  ChannelEnd end_;
  ssh_counter_struct sent_{};
  ssh_counter_struct received_{};
  std::uint64_t packets_seen_ = 0;
  clock::time_point silent_since_;
  int keepalives_ = 0;
  std::string pending_input_;
  std::string pending_output_;
  clock::time_point last_output_;
  std::array<char, read_chunk> buffer_{};
  bool done_ = false;
};

// libssh waits for the server's replies to both requests, so a refused pty or shell fails here.
std::optional<std::string> open_shell(ssh_session session, ssh_channel channel, std::uint16_t columns, std::uint16_t rows) {
  if (ssh_channel_open_session(channel) != SSH_OK ||
      ssh_channel_request_pty_size(channel, "xterm-256color", columns, rows) != SSH_OK ||
      ssh_channel_request_shell(channel) != SSH_OK)
    return fmt::format("shell: {}", ssh_get_error(session));
  return std::nullopt;
}

void run_shell_session(SshConsoleJob& job, const SshRuntime& runtime) {
  auto connected = ssh_connect(job.account, job.credentials, job.known_hosts);
  if (!connected) {
    job.events.send(failed_event(std::move(connected.error())));
    return;
  }
  const ssh_session session = (*connected)->handle();
  const ssh_channel channel = ssh_channel_new(session);
  if (!channel) {
    job.events.send(failed_event(RemoteError::Connect{fmt::format("shell: {}", ssh_get_error(session))}));
    return;
  }
  {
    ShellSession shell(job, runtime, session, channel);
    if (auto problem = open_shell(session, channel, job.columns, job.rows)) {
      job.events.send(failed_event(RemoteError::Connect{std::move(*problem)}));
    } else {
      job.events.send({ConsoleEvent::Started{}});
      shell.run();
    }
  }
  ssh_channel_free(channel);
  // The session's destructor disconnects with reason 11 ("Bye Bye").
}

void ssh_console_worker(SshConsoleJob job) {
  auto runtime = build_runtime();
  if (!runtime) {
    job.events.send(failed_event(std::move(runtime.error())));
    return;
  }
  {
    std::lock_guard lock(job.wake->mutex);
    job.wake->runtime = &*runtime;
  }
  job.credit->set_on_resume([wake = job.wake] { wake->wake(); });
  // Caught here, so that the wake never outlives the runtime it points at.
  ending_on_exhaustion(job.events, [&] { run_shell_session(job, *runtime); });
  job.credit->set_on_resume(nullptr);
  std::lock_guard lock(job.wake->mutex);
  job.wake->runtime = nullptr;
}

}  // namespace

ConsoleHandle start_ssh_console(const Account& account, const Credentials& credentials,
                                const std::filesystem::path& known_hosts, std::uint16_t columns, std::uint16_t rows,
                                const SshConsoleSettings& settings) {
  auto [events, event_receiver] = platform::make_channel<ConsoleEvent>();
  auto [messages, message_receiver] = platform::make_channel<ConsoleMessage>();
  auto credit = std::make_shared<ConsoleCredit>();
  auto wake = std::make_shared<SshWake>();
  ConsoleHandle handle(ConsoleEvents(std::move(event_receiver), credit), ConsoleHandle::Ssh{std::move(messages), wake}, true);
  auto job = std::make_shared<SshConsoleJob>(SshConsoleJob{events, credit, std::move(message_receiver), wake, account,
                                                           credentials, known_hosts, columns, rows, settings});
  start_console_thread(events, [job] { ssh_console_worker(std::move(*job)); });
  return handle;
}

}  // namespace penwright::remote
