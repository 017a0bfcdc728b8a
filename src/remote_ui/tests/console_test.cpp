// The SSH/Telnet console through whole frames against sshd (key login) and busybox telnetd: the
// host-key prompt, typing, the window size, the endings, the edge cases of Connect and the bound
// on output waiting between the job and the frame.
#include <brisa-ui/headless.hpp>

#include "app/frame_commands.hpp"
#include "app/frame_update.hpp"
#include "app/frame_window.hpp"
#include "app/tests/access_clicks.hpp"
#include "commands/catalog_parser.hpp"
#include "commands/command_context.hpp"
#include "commands/registration.hpp"
#include "editor/tab.hpp"
#include "remote_ui/console_job.hpp"
#include "remote_ui/console_panel.hpp"
#include "remote_ui/events.hpp"
#include "remote_ui/tests/remote_servers.hpp"
#include "settings/store.hpp"
#include <penwright-remote/testing/scripted_console.hpp>
#include <penwright-remote/testing/telnetd.hpp>

namespace penwright::remote_ui {
namespace {

using namespace testing;
using namespace std::chrono_literals;

class Console : public RemoteServers {
protected:
  brisa::ui::HeadlessDriver driver_{1120, 760};
  app::WindowFrame window_;

  void SetUp() override {
    RemoteServers::SetUp();
    *app_.catalog = commands::parse_command_catalog(commands::embedded_catalog_text());
    *app_.keymap = commands::register_commands(*app_.catalog, app_.settings->prefs.shortcuts);
    StoredAccount ssh = sftp_account("c");
    ssh.console = ConsoleKind::Ssh;
    ssh.account.label = "Shell";
    remote().account_file.accounts.push_back(std::move(ssh));
  }
  void frame(std::vector<brisa::ui::Event> events = {}, std::string_view command = {}) {
    window_ = app::WindowFrame{};
    driver_.frame(std::move(events), [&](brisa::ui::Ui& ui) {
      if (!command.empty()) app::run_frame_command(app_, ui, command);
      app::update_app(app_, ui, window_);
    });
  }
  bool settle(const std::function<bool()>& done) {
    for (auto end = std::chrono::steady_clock::now() + 15s; std::chrono::steady_clock::now() < end;) {
      frame();
      if (done()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
  std::string screen() const { return terminal::terminal_screen_text(app_.remote->console_screen); }
  // The scroll-back and the screen, a view's height at a time.
  std::string everything() {
    terminal::TerminalScreen& s = remote().console_screen;
    std::string out;
    for (std::size_t back = s.history_size() + s.rows(); back >= s.rows(); back -= s.rows()) {
      s.set_scrollback_offset(back - s.rows());
      out += terminal::terminal_screen_text(s);
    }
    s.set_scrollback_offset(0);
    return out;
  }
  bool shows(const std::string& text) {
    return settle([&] { return screen().find(text) != std::string::npos; });
  }
  static std::vector<brisa::ui::Event> typed(const std::string& text) {
    return {brisa::ui::TextEvent{text}, brisa::ui::KeyEvent{brisa::ui::ToolkitKey::Enter, std::nullopt, true, false, {}}};
  }
  bool connected() { return settle([&] { return remote().console_state.is<ConsoleState::Connected>(); }); }
  std::string state_text() const {
    const ConsoleState& s = app_.remote->console_state;
    if (const auto* closed = std::get_if<ConsoleState::Closed>(&s.value)) return "Closed: " + closed->reason;
    if (const auto* failed = std::get_if<ConsoleState::Failed>(&s.value)) return failed->text;
    return "";
  }
  bool checked() {
    commands::DocumentFacts facts;
    return commands::command_context(app_, facts).windows.ssh_console;
  }
};

TEST_F(Console, SshKeyLoginAsksForTheHostKeyThenTypesResizesAndEnds) {
  fs::remove(settings_.path() / "known_hosts");
  remote().account_file.default_id = "c";
  frame({}, "view.toolbars-windows.ssh-telnet-console");
  EXPECT_TRUE(checked());
  EXPECT_EQ(remote().console_account_id, "c");
  EXPECT_EQ(console_account_choices(remote()),
            (std::vector<std::pair<std::string, std::string>>{{"s", fmt::format("{}@{} (SFTP)", user_->name, sshd_->address())},
                                                              {"c", "Shell (SSH)"}}));
  frame();
  ASSERT_NE(remote().console_size.first, 0);

  remote().console_events.reset();
  start_console_connection(app_, remote().account_file.accounts[2], std::nullopt);
  ASSERT_TRUE(settle([&] { return remote().host_key_prompt.has_value(); })) << state_text();
  EXPECT_TRUE(remote().console_state.is<ConsoleState::Idle>());
  const std::string fingerprint = remote().host_key_prompt->fingerprint;
  ConnectRequest again = std::move(remote().host_key_prompt->request);
  remote().host_key_prompt.reset();
  connect_remote_browser(app_, std::move(again), fingerprint);
  ASSERT_TRUE(connected()) << state_text();
  EXPECT_TRUE(remote().console_encrypted);
  EXPECT_NE(everything().find("[Connected, encrypted]"), std::string::npos);
  EXPECT_NE(read_text(settings_.path() / "known_hosts").find("ssh-ed25519"), std::string::npos);
  EXPECT_TRUE(console_focused(app_, driver_.ui()));

  // Typed keys reach the remote shell and the shortcuts stay away: Ctrl+S stops the output and
  // Ctrl+Q lets it go on. The size is the view's.
  const brisa::ui::Modifiers ctrl{.ctrl = true, .command = true};
  frame({brisa::ui::KeyEvent{brisa::ui::ToolkitKey::S, std::nullopt, true, false, ctrl},
         brisa::ui::KeyEvent{brisa::ui::ToolkitKey::Q, std::nullopt, true, false, ctrl}});
  frame(typed("echo $((6*7))x; stty size"));
  EXPECT_TRUE(shows("42x"));
  const auto [columns, rows] = remote().console_size;
  EXPECT_TRUE(shows(fmt::format("{} {}", rows, columns)));
  // Copy and Clear by mouse leave the keyboard with the shell.
  for (const char* button : {"Copy", "Clear"}) {
    ASSERT_TRUE(app::testing::click_labelled(driver_.ui(), "button", button, [&](auto events) { frame(std::move(events)); }))
        << button;
    EXPECT_TRUE(console_focused(app_, driver_.ui())) << button;
  }
  EXPECT_EQ(screen().find("42x"), std::string::npos);

  frame(typed("exit"));
  ASSERT_TRUE(settle([&] { return remote().console_state.is<ConsoleState::Closed>(); }));
  EXPECT_FALSE(remote().console_handle);
  EXPECT_NE(screen().find("[Session closed: "), std::string::npos);

  // Reconnecting (the key now known), then Disconnect.
  start_console_connection(app_, remote().account_file.accounts[2], std::nullopt);
  ASSERT_TRUE(connected()) << state_text();
  close_console_session(app_);
  EXPECT_EQ(state_text(), "Closed: closed by you");
  frame();
  EXPECT_NE(screen().find("[Closed]"), std::string::npos);
  frame({}, "view.toolbars-windows.ssh-telnet-console");
  EXPECT_FALSE(checked());
}

TEST_F(Console, TelnetIsUnencryptedAndFollowsTheViewsSize) {
  auto telnetd = rt::start_telnetd();
  ASSERT_TRUE(telnetd) << telnetd.error();
  StoredAccount telnet;
  telnet.console = ConsoleKind::Telnet;
  telnet.account.id = "t";
  telnet.account.host = telnetd->address();
  telnet.account.port = telnetd->port();
  telnet.account.auth = remote::Auth::Password{};
  telnet.account.connect_timeout_secs = 0;  // one second at least
  remote().account_file.accounts.push_back(std::move(telnet));
  remote().console_account_id = "t";
  frame({}, "view.toolbars-windows.ssh-telnet-console");
  frame();
  start_console_connection(app_, remote().account_file.accounts.back(), std::nullopt);
  ASSERT_TRUE(connected()) << state_text();
  EXPECT_FALSE(remote().console_encrypted);
  EXPECT_TRUE(shows("[Connected, UNENCRYPTED]"));
  // telnetd sizes the pty by the answer to its first block and the prompt comes after: a command
  // typed before the prompt may run before the size is set.
  EXPECT_TRUE(shows("#")) << screen();
  const auto [columns, rows] = remote().console_size;
  frame(typed("echo $((6*7))x; stty size"));
  EXPECT_TRUE(shows("42x"));
  EXPECT_TRUE(shows(fmt::format("{} {}", rows, columns)));
}

TEST_F(Console, AFloodingShellWaitsForTheFramesAndCtrlCStopsIt) {
  remote().console_open = true;
  frame();
  start_console_connection(app_, remote().account_file.accounts[2], std::nullopt);
  ASSERT_TRUE(connected()) << state_text();
  frame(typed("yes " + std::string(200, 'y')));
  // No frames for a while: what the job forwards waits at the bound, not in memory without end.
  const ConsoleFlow& flow = remote().console_events->flow();
  std::size_t most = 0;
  for (auto end = std::chrono::steady_clock::now() + 600ms; std::chrono::steady_clock::now() < end;) {
    most = std::max(most, flow.untaken());
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_GT(most, console_hop_bound / 2);
  EXPECT_LE(most, console_hop_bound);
  // Frames stay short while output waits, and Ctrl+C gets through.
  const auto started = std::chrono::steady_clock::now();
  frame();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms);
  frame({brisa::ui::KeyEvent{brisa::ui::ToolkitKey::C, std::nullopt, true, false, {.ctrl = true, .command = true}},
         brisa::ui::CopyEvent{}});
  frame(typed("echo st''op''ped"));
  EXPECT_TRUE(pump_until(app_, [&] { return screen().find("stopped") != std::string::npos; })) << screen();
}

// sshd may send the exit status of a shell that ends right after a flood before the terminal's
// last output: that output still reaches the screen.
TEST_F(Console, TheLastLinesOfALargeCatReachTheScreen) {
  std::string text;
  text.reserve(50'000'000);
  std::size_t lines = 0;
  for (; text.size() < 50'000'000; ++lines) text += fmt::format("line {} of the console's text\n", lines);
  const fs::path file = dir_->path() / "lines.txt";
  write_text(file, text);
  fs::permissions(file, fs::perms(0644));
  remote().console_open = true;
  frame();
  start_console_connection(app_, remote().account_file.accounts[2], std::nullopt);
  ASSERT_TRUE(connected()) << state_text();
  frame(typed("exec cat " + file.string()));
  for (auto end = std::chrono::steady_clock::now() + 180s; !remote().console_state.is<ConsoleState::Closed>();) {
    ASSERT_LT(std::chrono::steady_clock::now(), end) << state_text();
    frame();
  }
  // sshd sends the terminal's end of data and the exit status in the order its child ends them.
  EXPECT_TRUE(state_text() == "Closed: the session ended" || state_text() == "Closed: the shell exited with status 0")
      << state_text();
  const std::string shown = screen();
  for (std::size_t back = 1; back <= 3; ++back)
    EXPECT_NE(shown.find(fmt::format("line {} of the console's text\n", lines - back)), std::string::npos) << shown;
}

TEST_F(Console, ConnectNeedsAnAccountAndTheLoginPromptsOpenFromTheConsole) {
  frame({}, "view.toolbars-windows.ssh-telnet-console");
  remote().console_account_id = "gone";  // removed meanwhile: Connect is enabled, and refuses
  frame();
  connect_console_account(app_);
  EXPECT_EQ(state_text(), "Choose an account");
  frame(typed("ignored"));  // no session: nothing is sent, nothing breaks
  EXPECT_FALSE(remote().console_handle);

  // A password account with no password known: the password prompt, for the console.
  StoredAccount password = sftp_account("p");
  password.console = ConsoleKind::Ssh;
  password.account.auth = remote::Auth::Password{};
  start_console_connection(app_, password, std::nullopt);
  ASSERT_TRUE(settle([&] { return remote().password_prompt.has_value(); })) << state_text();
  EXPECT_FALSE(remote().password_prompt->passphrase);
  EXPECT_TRUE(std::holds_alternative<ConnectRequest::Console>(remote().password_prompt->request.kind));
  EXPECT_TRUE(remote().console_state.is<ConsoleState::Idle>());
  remote().password_prompt.reset();

  // A locked key: the passphrase prompt, and nothing written into the screen.
  StoredAccount locked = sftp_account("k", "locked");
  locked.console = ConsoleKind::Ssh;
  start_console_connection(app_, locked, std::nullopt);
  const std::string before = screen();
  ASSERT_TRUE(settle([&] { return remote().password_prompt.has_value(); })) << state_text();
  EXPECT_TRUE(remote().password_prompt->passphrase);
  EXPECT_EQ(screen(), before);
  EXPECT_TRUE(remote().console_state.is<ConsoleState::Idle>());
  remote().password_prompt.reset();

  // The passphrase given: the reconnect goes through the console.
  remote().session_passphrases["k"] = "open sesame";
  connect_remote_browser(app_, ConnectRequest{ConnectRequest::Console{locked}}, std::nullopt);
  ASSERT_TRUE(connected()) << state_text();
  close_console_session(app_);
  EXPECT_EQ(state_text(), "Closed: closed by you");
}

// A scripted session through the real job and pump: a large Output is fed over several frames, each
// asking for the next, and the end that follows it comes after its last byte; output the job has
// counted but not yet sent, while a pump was taking the rest, asks for a frame as well.
TEST(ConsoleHop, LargeOutputSpansFramesInOrderAndNoOutputWaitsUnasked) {
  const TempDir settings;
  app::App app = app::testing::folder_app(settings.path());
  RemoteUiState& remote = *app.remote;
  std::atomic<int> asked{0};
  remote.repaint_notifier = [&] { ++asked; };
  std::optional<rt::ScriptedConsole> session(std::in_place);
  auto [sender, receiver] = platform::make_channel<ConsoleJobMessage>();
  auto flow = std::make_shared<ConsoleFlow>();
  remote.console_state = ConsoleState{ConsoleState::Connecting{}};
  remote.console_events.emplace(std::move(receiver), flow);
  ConsoleJobInput input{std::move(sender), flow, [&] { ++asked; }, {}, {}, {}, 80, 24};
  std::thread job([&input, handle = session->take_handle()]() mutable {
    forward_console_session(input, std::move(handle), std::nullopt);
  });
  std::string flood;
  while (flood.size() < (std::size_t{3} << 20)) flood += "y\r\n";
  flood += "last line";
  ASSERT_TRUE(session->send({remote::ConsoleEvent::Started{}}));
  ASSERT_TRUE(session->send_output(flood));
  ASSERT_TRUE(session->send({remote::ConsoleEvent::Ended{"done"}}));
  session.reset();  // the stream ends after its last event, as a session's does
  for (auto end = std::chrono::steady_clock::now() + 10s; flow->untaken() < flood.size();) {
    ASSERT_LT(std::chrono::steady_clock::now(), end) << "the job did not forward the output";
    std::this_thread::sleep_for(1ms);
  }
  pump_remote_events(app);
  EXPECT_TRUE(remote.console_state.is<ConsoleState::Connected>());
  EXPECT_GT(flow->untaken(), 0u);
  int frames = 1;
  for (int before = asked; remote.console_events; before = asked, ++frames) {
    pump_remote_events(app);
    if (remote.console_events) {
      ASSERT_GT(asked, before) << "output waits with no frame asked for";
    }
  }
  EXPECT_GT(frames, 2);
  const std::string text = terminal::terminal_screen_text(remote.console_screen);
  EXPECT_LT(text.find("last line"), text.find("[Session closed: done]")) << text;
  job.join();

  auto [later_sender, later_receiver] = platform::make_channel<ConsoleJobMessage>();
  remote.console_events.emplace(std::move(later_receiver), flow);
  flow->sent(5);
  asked = 0;
  pump_remote_events(app);
  EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace penwright::remote_ui
