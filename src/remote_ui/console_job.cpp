// The console job: password lookup, the session's start and the forwarding of its events on a
// thread of its own; on the UI thread, starting and closing it and applying what it sent.
#include "remote_ui/console_job.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "app/app.hpp"
#include "remote_ui/account_rules.hpp"
#include "remote_ui/events.hpp"
#include "remote_ui/remote_state.hpp"
#include "remote_ui/session_worker.hpp"
#include "settings/store.hpp"

namespace penwright::remote_ui {

namespace {

using remote::ConsoleEvent;
using std::chrono::steady_clock;

// Short, as the time between frames feeds the screen too.
constexpr auto console_frame_budget = std::chrono::milliseconds(5);

// The deadline is checked between slices, so a frame can run past its budget by about one slice's
// work. A 40 KiB chunk goes in as 16, 16 and 8 KiB.
constexpr std::size_t console_feed_slice = std::size_t{16} << 10;

void ask_for_frame(const RemoteUiState& remote) {
  if (remote.repaint_notifier && *remote.repaint_notifier) (*remote.repaint_notifier)();
}

// The held output into the screen until the deadline; true once all of it is in.
bool feed_held_output(RemoteUiState& remote, steady_clock::time_point deadline) {
  // The job must still be present: the reference is taken without a check, and the pump's loop
  // condition guarantees it.
  ConsoleJobReceiver& job = *remote.console_events;
  while (job.holds()) {
    // What is left stays held with its position, and the next pump goes on from there.
    if (steady_clock::now() >= deadline) return false;
    const std::string_view slice = job.next_slice(console_feed_slice);
    remote.console_screen.feed(slice);
    // Counted as taken only once the screen has it. This is what lets a job blocked in
    // wait_for_room send more.
    job.flow().taken(slice.size());
    // The screen's answers (device attributes, cursor reports) go back to the program.
    if (std::string replies = remote.console_screen.take_replies(); !replies.empty() && remote.console_handle)
      remote::send_console_input(*remote.console_handle, std::move(replies));
  }
  // False also when the last slice used up the time, so the pump does not take another message
  // after its deadline.
  return steady_clock::now() < deadline;
}

// Output asks for a frame at most every `console_frame_gap`: a streaming shell whose output the UI
// keeps up with would otherwise ask for one per event, and each frame costs what the screen could
// have taken in its time. The output waits in the channel meanwhile; output after a quiet spell asks
// at once.
constexpr auto console_frame_gap = std::chrono::milliseconds(15);

// Remembers when a frame was last asked for and whether output since then still owes one. If the
// last ask was at 0 ms, output at 5 ms makes a frame due at 15 ms, and more output at 10 ms does
// not move that time, because it is counted from the last ask and not from the output.
class FramePacer {
public:
  // Only a reference is kept, so the notifier must outlive the pacer.
  explicit FramePacer(const RepaintNotifier& repaint) : repaint_(repaint) {}
  // When the frame that output still owes is to be asked for; none while none is owed.
  std::optional<steady_clock::time_point> due() const {
    return owed_ ? std::optional(last_ + console_frame_gap) : std::nullopt;
  }
  // The time and the owed flag are updated even without a notifier; otherwise a due frame would
  // stay due and the forwarding loop would keep coming back to it.
  void ask() {
    if (repaint_) repaint_();
    last_ = steady_clock::now();
    owed_ = false;
  }
  void ask_soon() {
    if (steady_clock::now() - last_ >= console_frame_gap) ask();
    else owed_ = true;
  }

private:
  const RepaintNotifier& repaint_;
  steady_clock::time_point last_;
  bool owed_ = false;
};

// Asks for a frame only after the message is in the channel, so that the frame finds it there.
// False means that nobody takes messages any more and the job should end.
bool send(ConsoleJobInput& input, ConsoleJobMessage message) {
  if (!input.sender.send(std::move(message))) return false;
  if (input.repaint) input.repaint();
  return true;
}

// Closes the session before letting go of its handle; without a handle it does nothing, so callers
// need not check.
void drop_console_handle(RemoteUiState& remote) {
  if (remote.console_handle) remote::close_console(*remote.console_handle);
  remote.console_handle.reset();
}

// The request carries a copy of the account this session was started with, not the one now
// selected in the panel. console_account must be set, which the callers check first.
void request_console(app::App& app, ConnectFailure failure) {
  RemoteUiState& remote = *app.remote;
  ConnectRequest request{ConnectRequest::Console{
      StoredAccount{clone_account(remote.console_account->account), remote.console_account->console}}};
  report_connect_failure(app, std::move(failure), std::move(request), std::nullopt);
}

// The session is torn down and the state set to Idle before anything is reported, so a new attempt
// starts from a clean slate. The pump notices the dropped receiver in its loop condition.
void apply_failure(app::App& app, remote::RemoteError error) {
  RemoteUiState& remote = *app.remote;
  drop_console_handle(remote);
  remote.console_events.reset();
  remote.console_state = ConsoleState{ConsoleState::Idle{}};
  if (!remote.console_account) return;
  if (const auto* auth = error.as<remote::RemoteError::Auth>()) {
    // Recognised by the message text alone, in lower case. It is tested before the password case,
    // so that an account which needs a password can still be asked for its key's passphrase.
    if (auth->message.find("passphrase") != std::string::npos) {
      request_console(app, ConnectFailure{ConnectFailure::NeedPassphrase{}});
      return;
    }
    // Only an account that logs in with a password is asked for another one; the rest fall through
    // to the general failure below.
    if (account_needs_password(*remote.console_account)) {
      const std::string text = auth->message;
      terminal::write_terminal_status(remote.console_screen, fmt::format("[Authentication failed: {}]", text));
      request_console(app, ConnectFailure{ConnectFailure::NeedPassword{fmt::format("Authentication failed: {}", text)}});
      return;
    }
  }
  request_console(app, ConnectFailure{std::move(error)});
}

// Runs inside the pump loop. Ended and a failure both drop console_events, so nothing after this
// call may rely on the receiver still being there.
void apply_event(app::App& app, ConsoleEvent event) {
  RemoteUiState& remote = *app.remote;
  std::visit(
      [&](auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ConsoleEvent::Started>) {
          remote.console_state = ConsoleState{ConsoleState::Connected{}};
          // Taken up by show_console_panel after the next drawing, when the terminal's widget id
          // is known.
          remote.console_focus_request = true;
          terminal::write_terminal_status(remote.console_screen,
                                          fmt::format("[Connected, {}]", remote.console_encrypted ? "encrypted" : "UNENCRYPTED"));
        } else if constexpr (std::is_same_v<E, ConsoleEvent::Output>) {
          // Only held here; the pump's next turn feeds it under the deadline. Earlier output is
          // never overwritten, as the pump takes a message only once all held bytes are in the
          // screen.
          remote.console_events->hold(std::move(e.bytes));
        } else if constexpr (std::is_same_v<E, ConsoleEvent::Ended>) {
          drop_console_handle(remote);
          remote.console_events.reset();
          terminal::write_terminal_status(remote.console_screen, fmt::format("[Session closed: {}]", e.text));
          remote.console_state = ConsoleState{ConsoleState::Closed{e.text}};
        } else {
          apply_failure(app, std::move(e.error));
        }
      },
      event.value);
}

void apply_message(app::App& app, ConsoleJobMessage message) {
  RemoteUiState& remote = *app.remote;
  std::visit(
      [&](auto& m) {
        using M = std::decay_t<decltype(m)>;
        // The job has already returned without opening a session, so there is no handle to close.
        // The request carries no text, unlike the one after a failed login.
        if constexpr (std::is_same_v<M, ConsoleJobMessage::PasswordNeeded>) {
          remote.console_events.reset();
          remote.console_state = ConsoleState{ConsoleState::Idle{}};
          if (remote.console_account) request_console(app, ConnectFailure{ConnectFailure::NeedPassword{}});
        } else if constexpr (std::is_same_v<M, ConsoleJobMessage::SessionStarted>) {
          // Kept under the account's id for the rest of the run.
          if (m.password && remote.console_account)
            remote.session_passwords[remote.console_account->account.id] = std::move(*m.password);
          // Replaces the value guessed from the account's kind with what the session reports. The
          // state stays Connecting until the Started event arrives.
          remote.console_encrypted = m.encrypted;
          // Closes a handle that is still there, which emplace alone would destroy without
          // close_console.
          drop_console_handle(remote);
          remote.console_handle.emplace(std::move(m.handle));
        } else {
          apply_event(app, std::move(m.event));
        }
      },
      message.value);
}

}  // namespace

// The port is filled in even when the account has none, which is why run_console_job may
// dereference it unchecked.
StoredAccount console_target(const StoredAccount& account) {
  StoredAccount copy{clone_account(account.account), account.console};
  copy.account.port = account_port(account);
  return copy;
}

void run_console_job(ConsoleJobInput input) {
  // This comes before the check below because it also fills in input.credentials. The returned
  // copy goes to the UI with SessionStarted.
  std::optional<std::string> found = lookup_saved_password(input.account, input.credentials);
  if (account_needs_password(input.account) && !input.credentials.password) {
    send(input, ConsoleJobMessage{ConsoleJobMessage::PasswordNeeded{}});
    return;
  }
  const StoredAccount target = console_target(input.account);
  const remote::Account& a = target.account;
  // Telnet gets neither credentials nor known hosts. A connect timeout of 0 is raised to one
  // second.
  remote::ConsoleHandle handle =
      input.account.console == ConsoleKind::Telnet
          ? remote::start_telnet_console(a.host, *a.port, input.columns, input.rows,
                                         std::chrono::seconds(std::max<std::uint64_t>(a.connect_timeout_secs, 1)))
          : remote::start_ssh_console(a, input.credentials, input.known_hosts, input.columns, input.rows);
  forward_console_session(input, std::move(handle), std::move(found));
}

void forward_console_session(ConsoleJobInput& input, remote::ConsoleHandle handle, std::optional<std::string> found) {
  // The session is split here: the job keeps the events, while the UI gets the handle for input,
  // resizing and closing.
  remote::ConsoleEvents events = std::move(*handle.events);
  handle.events.reset();
  const bool encrypted = handle.encrypted;
  if (!send(input, ConsoleJobMessage{ConsoleJobMessage::SessionStarted{encrypted, std::move(found), std::move(handle)}})) return;
  FramePacer pacer(input.repaint);
  for (;;) {
    std::optional<ConsoleEvent> event;
    if (const auto due = pacer.due()) {
      // While a frame is owed, the wait ends when it is due, so the last output before a pause is
      // still drawn. With nothing owed the job simply sleeps until the next event.
      auto got = events.receive_for(*due - steady_clock::now());
      // Only a timeout goes round again; another error leaves the event empty and ends the loop.
      if (!got && got.error() == platform::ReceiveError::timeout) {
        pacer.ask();
        continue;
      }
      if (got) event = std::move(*got);
    } else {
      event = events.receive();
    }
    if (!event) break;
    if (const auto* output = std::get_if<ConsoleEvent::Output>(&event->value)) {
      // A frame owed is asked for before a wait for the UI, which may sleep until it comes, and once
      // due however fast the output keeps coming.
      if (const auto due = pacer.due(); due && (steady_clock::now() >= *due || !input.flow->fits(output->bytes.size())))
        pacer.ask();
      // False means the UI dropped its receiver, so the rest of the output has no reader.
      if (!input.flow->wait_for_room(output->bytes.size())) return;
      // The UI asks for its next frame itself while output waits: one repaint per drain.
      const bool drained = input.flow->sent(output->bytes.size()) == 0;
      if (!input.sender.send(ConsoleJobMessage{ConsoleJobMessage::SessionEvent{std::move(*event)}})) return;
      if (drained) pacer.ask_soon();
      continue;
    }
    // Events other than output are neither counted nor held back, and ask for a frame at once,
    // which also settles one that is owed.
    if (!input.sender.send(ConsoleJobMessage{ConsoleJobMessage::SessionEvent{std::move(*event)}})) return;
    pacer.ask();
  }
  if (pacer.due()) pacer.ask();
}

void start_console_connection(app::App& app, const StoredAccount& account, std::optional<std::string> accepted_host_key) {
  RemoteUiState& remote = *app.remote;
  // Must come first: it closes the old handle and releases the old job before the new session
  // takes their places.
  close_console_session(app);
  RemoteCredentials credentials = session_credentials(remote, account.account.id, std::move(accepted_host_key));
  auto known_hosts = known_hosts_path(settings::settings_folder(*app.settings));
  // Without a known hosts path no job is started, for Telnet either.
  if (!known_hosts) {
    remote.console_state = ConsoleState{ConsoleState::Failed{known_hosts.error()}};
    return;
  }
  auto [sender, receiver] = platform::make_channel<ConsoleJobMessage>();
  // Shared by the receiver and the job, so it lives until the later of the two is done with it.
  auto flow = std::make_shared<ConsoleFlow>();
  remote.console_events.reset();
  remote.console_events.emplace(std::move(receiver), flow);
  remote.console_state = ConsoleState{ConsoleState::Connecting{}};
  remote.console_account.reset();
  remote.console_account.emplace(StoredAccount{clone_account(account.account), account.console});
  remote.console_encrypted = kind_is_encrypted(account);
  terminal::write_terminal_status(remote.console_screen, fmt::format("[Connecting to {} ({})…]",
                                                                     account_display_name(account.account),
                                                                     short_kind_label(account)));
  // The size is zero until the panel has been drawn once; 80 by 24 stands in until then.
  const auto [columns, rows] = remote.console_size.first != 0 ? remote.console_size : std::pair<std::uint16_t, std::uint16_t>{80, 24};
  ConsoleJobInput input{std::move(sender), std::move(flow), remote.repaint_notifier.value_or(RepaintNotifier{}),
                        std::move(credentials), std::move(*known_hosts),
                        StoredAccount{clone_account(account.account), account.console}, columns, rows};
  try {
    // Nobody joins the thread. It ends by itself when its events end, a send fails or
    // wait_for_room reports the receiver gone.
    std::thread(run_console_job, std::move(input)).detach();
  } catch (const std::system_error& refused) {
    remote.console_events.reset();
    remote.console_state = ConsoleState{ConsoleState::Failed{fmt::format("Could not start the console: {}", refused.what())}};
  }
}

void close_console_session(app::App& app) {
  RemoteUiState& remote = *app.remote;
  drop_console_handle(remote);
  // Destroying the receiver wakes a job waiting for room and discards output not yet shown.
  remote.console_events.reset();
  // A session that already ended or failed keeps its own reason on display.
  if (remote.console_state.is<ConsoleState::Connecting>() || remote.console_state.is<ConsoleState::Connected>()) {
    remote.console_state = ConsoleState{ConsoleState::Closed{"closed by you"}};
    terminal::write_terminal_status(remote.console_screen, "[Closed]");
  }
}

void pump_console_messages(app::App& app) { pump_console_messages(app, steady_clock::now() + console_frame_budget); }

void pump_console_messages(app::App& app, steady_clock::time_point deadline) {
  RemoteUiState& remote = *app.remote;
  // Tested on each turn, since applying a message can drop the receiver.
  while (remote.console_events) {
    // Held output goes first, which keeps the bytes in order and stops the pump at its deadline.
    if (!feed_held_output(remote, deadline)) return ask_for_frame(remote);
    auto message = remote.console_events->messages().try_receive();
    if (!message) {
      // Output the job counted before it sent it has asked for no frame: this pump was under way.
      if (remote.console_events->flow().untaken() > 0) ask_for_frame(remote);
      return;
    }
    apply_message(app, std::move(*message));
  }
}

// The untaken count also covers output still in the channel, which holds() cannot see.
bool console_output_waiting(const app::App& app) {
  const RemoteUiState& remote = *app.remote;
  return remote.console_events && (remote.console_events->holds() || remote.console_events->flow().untaken() > 0);
}

}  // namespace penwright::remote_ui
