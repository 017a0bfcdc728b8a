// The Remote Files panel drawn headless against sshd and pyftpdlib: choose, connect, browse, filter,
// open a file, refresh.
#include <signal.h>

#include <sstream>
#include <thread>

#include <brisa-ui/headless.hpp>
#include <imgui.h>

#include "app/document_entry.hpp"
#include "editor/tab.hpp"
#include "remote_ui/remote_panel.hpp"
#include "remote_ui/tests/remote_servers.hpp"

namespace penwright::remote_ui {
namespace {

using namespace testing;
using brisa::ui::PointerButtonEvent;
using brisa::ui::PointerMoved;

// Runs the Remote Files panel against live servers, with drawing and network events advanced by
// hand. A test sets the account's start folder, opens the panel and connects, then calls settle(),
// which takes turns between pumping events and drawing a frame until a condition holds. Results
// are read from the accessibility nodes of the latest frame and from the shared remote state.
// Answers arrive only through pumping, so what is checked straight after a call is the state
// before the server has replied.
class RemotePanel : public RemoteServers {
protected:
  brisa::ui::HeadlessDriver driver_{1000, 700};

  void frame(std::vector<brisa::ui::Event> events = {}, double seconds = 1.0 / 60) {
    driver_.frame(std::move(events), [&](brisa::ui::Ui& ui) {
      // The panel code passes its width and a body to draw; this stands in for the application's
      // window and puts the body at the right edge. A width of 300 would start at x 700.
      show_remote_panels(app_, ui, [&](float width, const std::function<void()>& body) {
        ImGui::SetNextWindowPos(ImVec2(1000 - width, 0));
        ImGui::SetNextWindowSize(ImVec2(width, 700));
        ImGui::Begin("###remote-browser");
        body();
        ImGui::End();
      });
    }, {}, seconds);
  }
  std::vector<std::string> shown(std::string_view role) {
    std::vector<std::string> out;
    for (const auto& n : driver_.ui().access_nodes())
      if (n.role == role) out.push_back(n.label);
    return out;
  }
  // Pumps and draws until `done` holds.
  bool settle(const std::function<bool()>& done) {
    return pump_until(app_, [&] {
      // Drawn before the condition is tested, so labels read in it are those of the state just
      // pumped.
      frame();
      return done();
    });
  }
  // Kills every process under the sshd's listener, which are its sessions' (the child and its own);
  // false when there was none.
  bool kill_sessions() {
    // The listener is first in the list and serves as the root of the walk. The list grows while
    // it is walked, hence the index instead of an iterator.
    std::vector<int> session{sshd_->pid()};
    for (std::size_t i = 0; i < session.size(); ++i) {
      // Linux lists the process ids of a task's children here, separated by spaces.
      std::istringstream children(read_text(fmt::format("/proc/{0}/task/{0}/children", session[i])));
      for (int child = 0; children >> child;) session.push_back(child);
    }
    // Starts at 1 to spare the listener, so that a test can connect again afterwards. A process
    // that has already ended makes kill fail, which does not matter here.
    for (std::size_t i = 1; i < session.size(); ++i) (void)::kill(session[i], SIGKILL);
    return session.size() > 1;
  }
  // A second apart from the last click, so that it is no third click of an earlier double-click.
  void double_click(std::string_view label) {
    frame({}, 1.0);
    for (const auto& n : driver_.ui().access_nodes()) {
      if (n.role != "list-item" || n.label != label) continue;
      const float x = (n.rect.x0 + n.rect.x1) / 2, y = (n.rect.y0 + n.rect.y1) / 2;
      frame({PointerMoved{x, y}});
      // Each press and release is a frame of 1/60 s, so the second press comes 1/30 s after the
      // first, soon enough for a double-click.
      for (int i = 0; i < 2; ++i) {
        frame({PointerButtonEvent{x, y, brisa::ui::PointerButton::Primary, true, {}}});
        frame({PointerButtonEvent{x, y, brisa::ui::PointerButton::Primary, false, {}}});
      }
      // The frames above have drawn the nodes anew, so the loop must not go on over them; the
      // position was copied out beforehand.
      return;
    }
    ADD_FAILURE() << "no row " << label;
  }
};

TEST_F(RemotePanel, BrowseFilterOpenAndRefreshOverSftp) {
  fs::create_directories(sftp_root() / "panel" / "sub");
  own(sftp_root() / "panel");
  own(sftp_root() / "panel" / "sub");
  put_sftp_file("panel/notes.txt", "hello from the server\n");
  put_sftp_file("panel/Data.csv", "1,2\n");
  put_sftp_file("panel/sub/inner.txt", "inner\n");
  app_.remote->account_file.accounts[0].account.initial_remote_dir = (sftp_root() / "panel").string();

  toggle_remote_panel(app_);
  ASSERT_EQ(remote().browser_account_id, "s");  // the first file-transfer account
  frame();
  EXPECT_EQ(shown("text").back(), "Connect to browse remote files.");
  connect_browser_account(app_);
  // Nothing has been pumped since the connect call, so the panel must still say that it is
  // connecting.
  frame();
  EXPECT_EQ(shown("text").front(), fmt::format("Connecting\u2026 \u00B7 SFTP \u00B7 {}", sshd_->address()));
  ASSERT_TRUE(settle([&] { return shown("list-item").size() == 3; })) << status();
  EXPECT_EQ(shown("list-item"), (std::vector<std::string>{"\u25B8 sub/", "   Data.csv", "   notes.txt"}));
  EXPECT_EQ(shown("text").front(), fmt::format("Connected \u00B7 SFTP \u00B7 {}", sshd_->address()));
  EXPECT_EQ(shown("text")[1], "Control encrypted \u00B7 Data encrypted");

  // The filter stays set for the rest of the test. The files looked for in sub end in .txt and so
  // pass it.
  remote().filter = "*.TXT";
  frame();
  EXPECT_EQ(shown("list-item"), (std::vector<std::string>{"\u25B8 sub/", "   notes.txt"}));

  double_click("\u25B8 sub/");
  ASSERT_TRUE(settle([&] { return remote().current_folder.ends_with("/panel/sub"); })) << status();
  EXPECT_EQ(remote().folder_input, remote().current_folder);
  EXPECT_EQ(shown("list-item"), std::vector<std::string>{"   inner.txt"});

  // Written behind the panel's back: the row can appear only once the folder is listed again.
  put_sftp_file("panel/sub/more.txt", "more\n");
  list_remote_folder(app_, remote().current_folder);  // what Refresh records
  ASSERT_TRUE(settle([&] { return shown("list-item").size() == 2; }));

  const std::size_t tabs = app_.tabs->size();
  double_click("   inner.txt");
  // The status is set by the double-click itself, before any answer has been pumped.
  EXPECT_EQ(status(), "Downloading inner.txt\u2026");
  ASSERT_TRUE(settle([&] { return app_.tabs->size() > tabs; })) << status();
  const app::DocumentEntry& opened = app_.documents->at((*app_.tabs)[app_.active_tab].document_id);
  EXPECT_EQ(opened.document.text.to_string(), "inner\n");
  // Over the panel's own connection: no second one was opened for the file.
  EXPECT_EQ(remote().connections.size(), 1u);
}

TEST_F(RemotePanel, ADroppedSessionIsLostAndOffersConnect) {
  fs::create_directories(sftp_root() / "dropped");
  own(sftp_root() / "dropped");
  put_sftp_file("dropped/a.txt", "a\n");
  app_.remote->account_file.accounts[0].account.initial_remote_dir = (sftp_root() / "dropped").string();
  toggle_remote_panel(app_);
  connect_browser_account(app_);
  ASSERT_TRUE(settle([&] { return shown("list-item").size() == 1; })) << status();

  // The server drops the idle session: sshd's processes for it end (the child and its own).
  ASSERT_TRUE(kill_sessions());
  // This request is what runs into the dead session. The loss then shows in two places: the
  // panel's own error, and the details that name the file that could not be opened.
  double_click("   a.txt");
  ASSERT_TRUE(settle([&] { return !remote().browser_connection; })) << status();
  ASSERT_TRUE(remote().panel_error);
  EXPECT_TRUE(remote().panel_error->starts_with("Connection lost \u2014 ")) << *remote().panel_error;
  ASSERT_TRUE(remote().error_details);
  EXPECT_EQ(remote().error_details->first, "Could not open a.txt");
  EXPECT_TRUE(remote().error_details->second.starts_with("Connection lost \u2014 ")) << remote().error_details->second;
  frame();
  EXPECT_EQ(shown("text").front(), fmt::format("Not connected \u00B7 SFTP \u00B7 {}", sshd_->address()));

  // The listener was left running, so the same account connects again and its listing comes back.
  connect_browser_account(app_);
  ASSERT_TRUE(settle([&] { return remote().browser_connection && shown("list-item").size() == 1; })) << status();
}

TEST_F(RemotePanel, AKilledServerSideShowsAsLostWithoutARequest) {
  fs::create_directories(sftp_root() / "idle");
  own(sftp_root() / "idle");
  put_sftp_file("idle/a.txt", "a\n");
  app_.remote->account_file.accounts[0].account.initial_remote_dir = (sftp_root() / "idle").string();
  toggle_remote_panel(app_);
  connect_browser_account(app_);
  ASSERT_TRUE(settle([&] { return shown("list-item").size() == 1; })) << status();
  frame();
  EXPECT_EQ(shown("text").front(), fmt::format("Connected \u00B7 SFTP \u00B7 {}", sshd_->address()));

  // The session's sshd processes are killed; the user does nothing more.
  ASSERT_TRUE(kill_sessions());
  // Waits with its own limit of 15 s of real time. The loop only pumps and draws, so no request of
  // the test can be what uncovers the loss.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (remote().browser_connection && std::chrono::steady_clock::now() < deadline) {
    pump_remote_events(app_);
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(remote().browser_connection) << "still connected 15 s after the server side went";
  frame();
  const auto texts = shown("text");
  EXPECT_EQ(texts.front(), fmt::format("Not connected \u00B7 SFTP \u00B7 {}", sshd_->address()));
  ASSERT_TRUE(remote().panel_error);
  EXPECT_TRUE(remote().panel_error->starts_with("Connection lost \u2014 ")) << *remote().panel_error;
  // The message must also be drawn in the panel, not only kept in the state.
  EXPECT_NE(std::ranges::find(texts, *remote().panel_error), texts.end());
}

TEST_F(RemotePanel, AccountsConnectDisconnectAndErrors) {
  toggle_remote_panel(app_);
  // An id that no account has is answered like no choice at all, and no connection is started.
  remote().browser_account_id = "gone";
  connect_browser_account(app_);
  EXPECT_EQ(remote().panel_error, "Choose an account");
  EXPECT_FALSE(remote().browser_connection);

  app_.remote->account_file.accounts.push_back(ftp_account("blank"));
  // A host of blanks only counts as missing, so the connect is refused with a message.
  app_.remote->account_file.accounts.back().account.host = " ";
  remote().browser_account_id = "blank";
  connect_browser_account(app_);
  EXPECT_EQ(remote().panel_error, "Enter a host name");

  write_text(ftp_home() / "panel-ftp.txt", "ftp\n");
  // With the password already known for the session, connecting does not stop to ask for it.
  remote().session_passwords["f"] = "wonder";
  remote().browser_account_id = "f";
  connect_browser_account(app_);
  ASSERT_TRUE(settle([&] {
    const auto rows = shown("list-item");
    // Looks for the one row instead of comparing the whole list, so other files in the FTP home do
    // not matter.
    return std::ranges::find(rows, "   panel-ftp.txt") != rows.end();
  })) << status();
  EXPECT_FALSE(remote().panel_error);
  EXPECT_EQ(shown("text")[1], "\u26A0 Unencrypted: the password and files cross the network in clear text");

  disconnect_remote_browser(app_);
  frame();
  EXPECT_EQ(shown("text").back(), "Connect to browse remote files.");
  // The second toggle closes the panel, after which a frame draws no node at all.
  toggle_remote_panel(app_);
  frame();
  EXPECT_TRUE(driver_.ui().access_nodes().empty());
}

}  // namespace
}  // namespace penwright::remote_ui
