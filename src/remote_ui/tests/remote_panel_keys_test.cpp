// The Remote Files list by keyboard in the whole frame, headless, over a loopback sshd: however the
// panel was reached (a row clicked, an account chosen, Connect, Tab past its last control) its list
// takes the keys, Tab goes round the panel, and nothing of the keys reaches the text.
#include <gtest/gtest.h>

#include <brisa-ui/headless.hpp>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/app_ops.hpp"
#include "app/frame_update.hpp"
#include "commands/catalog_parser.hpp"
#include "commands/registration.hpp"
#include "editor/tab.hpp"
#include "remote_ui/tests/remote_servers.hpp"

namespace penwright::remote_ui {
namespace {

using namespace testing;
using brisa::ui::Event;
using brisa::ui::KeyEvent;
using brisa::ui::PointerButton;
using brisa::ui::PointerButtonEvent;
using brisa::ui::PointerMoved;
using brisa::ui::ToolkitKey;

class RemotePanelKeys : public RemoteServers {
protected:
  brisa::ui::HeadlessDriver driver_{1120, 760};
  app::WindowFrame window_;

  void SetUp() override {
    RemoteServers::SetUp();
    *app_.catalog = commands::parse_command_catalog(commands::embedded_catalog_text());
    *app_.keymap = commands::register_commands(*app_.catalog, app_.settings->prefs.shortcuts);
    app::new_untitled_document(app_);
    fs::create_directories(sftp_root() / "keys" / "sub");
    own(sftp_root() / "keys");
    own(sftp_root() / "keys" / "sub");
    put_sftp_file("keys/alpha.txt", "alpha\n");
    put_sftp_file("keys/beta.csv", "beta\n");
    StoredAccount first = sftp_account("s"), second = sftp_account("t");
    first.account.label = "Loopback";
    second.account.label = "Second";
    for (StoredAccount* a : {&first, &second}) a->account.initial_remote_dir = (sftp_root() / "keys").string();
    remote().account_file.accounts = {first, second};
    remote().accounts_loaded = true;
    remote().panel_open = true;
    remote().browser_account_id = "s";
    frames(3);
  }
  void frame(std::vector<Event> events = {}, double seconds = 1.0 / 60) {
    window_ = app::WindowFrame{};
    driver_.frame(std::move(events), [&](brisa::ui::Ui& ui) { app::update_app(app_, ui, window_); }, {}, seconds);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  void key(ToolkitKey k, bool shift = false) {
    const brisa::ui::Modifiers m{.shift = shift};
    frame({KeyEvent{k, k, true, false, m}, KeyEvent{k, k, false, false, m}});
    frames(5);  // a Tab move passes a disabled button a frame each
  }
  void type(const std::string& text) {
    frame({brisa::ui::TextEvent{text}});
    frames(2);
  }
  const brisa::ui::AccessNode* node(std::string_view role, std::string_view label) {
    for (const auto& n : driver_.ui().access_nodes())
      if (n.role == role && n.label == label) return &n;
    return nullptr;
  }
  void click_at(float x, float y) {
    frame({PointerMoved{x, y}}, 0.5);
    frame({PointerButtonEvent{x, y, PointerButton::Primary, true, {}}});
    frame({PointerButtonEvent{x, y, PointerButton::Primary, false, {}}});
    frames(2);
  }
  void click(std::string_view role, std::string_view label) {
    frame();
    const auto* n = node(role, label);
    ASSERT_NE(n, nullptr) << role << " " << label;
    click_at((n->rect.x0 + n->rect.x1) / 2, (n->rect.y0 + n->rect.y1) / 2);
  }
  // The button Dear ImGui's keyboard navigation is on.
  std::string navigated() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const auto at = brisa::ui::keyboard_focus_rect();
    if (!at || g.NavDisableHighlight) return "";
    const float x = (at->x0 + at->x1) / 2, y = (at->y0 + at->y1) / 2;
    for (const auto& n : driver_.ui().access_nodes())
      if (n.role != "text" && n.rect.contains(x, y)) return n.label;
    return "?";
  }
  bool listed() {
    return pump_until(app_, [&] {
      frame();
      return node("list-item", "   beta.csv") != nullptr;
    });
  }
  std::string text() { return app_.documents->at((*app_.tabs)[app_.active_tab].document_id).document.text.to_string(); }
  // The list's keys work: Down moves its row, and a letter typed goes nowhere.
  void expect_list_keys(const char* route, ToolkitKey move = ToolkitKey::ArrowDown) {
    SCOPED_TRACE(route);
    const std::string before = text();
    const std::string row = remote().keyboard_row.value_or("");
    key(move);
    EXPECT_NE(remote().keyboard_row.value_or(""), row);
    EXPECT_EQ(remote().selection.size(), 1u);
    type("q");
    EXPECT_EQ(text(), before);
  }
};

TEST_F(RemotePanelKeys, TheListTakesTheKeysHoweverThePanelWasReached) {
  click_at(300, 300);  // the text has the keyboard
  type("a");
  ASSERT_EQ(text(), "a");

  // Connect, clicked: the list takes the keys once it shows.
  click("button", "Connect");
  ASSERT_TRUE(listed()) << status();
  expect_list_keys("Connect");

  // A row clicked after typing into the text.
  click_at(300, 300);
  type("b");
  click("list-item", "   alpha.txt");
  EXPECT_EQ(remote().selection, (std::set<std::string>{"alpha.txt"}));
  expect_list_keys("row");
  EXPECT_EQ(remote().selection, (std::set<std::string>{"beta.csv"}));
  // Enter opens the row's file into a tab, which then has the keyboard.
  const std::size_t tabs = app_.tabs->size();
  key(ToolkitKey::Enter);
  ASSERT_TRUE(pump_until(app_, [&] {
    frame();
    return app_.tabs->size() > tabs;
  })) << status();
  type("c");
  EXPECT_EQ(text(), "cbeta\n");

  // Another account chosen in the combo.
  click_at(300, 300);
  click("combo", "remote-account");
  click("option", "Second");
  ASSERT_EQ(remote().browser_account_id, "t");
  ASSERT_TRUE(listed()) << status();
  expect_list_keys("combo");
}

TEST_F(RemotePanelKeys, TabGoesRoundThePanelAndItsListNeverIntoTheText) {
  // Not connected, the panel has no list: Tab past its last control goes round to its first.
  click_at(300, 300);
  type("a");
  click("toggle", "Recent Remote Files");
  for (int i = 0; i < 10 && navigated() != "Uploads/Downloads"; ++i) key(ToolkitKey::Tab);
  ASSERT_EQ(navigated(), "Uploads/Downloads");
  key(ToolkitKey::Tab);
  EXPECT_EQ(navigated(), "Close");
  type("q");
  EXPECT_EQ(text(), "a");

  connect_browser_account(app_);
  ASSERT_TRUE(listed()) << status();
  click("list-item", "   alpha.txt");
  click_at(300, 300);
  click("text-field", "Filter");
  // From the filter on, Tab goes through the buttons to the panel's last control, then the list.
  const auto list_id = brisa::ui::stable_id("remote-listing");
  std::vector<std::string> stops;
  for (int i = 0; i < 12 && driver_.ui().focused() != list_id; ++i) {
    key(ToolkitKey::Tab);
    stops.push_back(navigated());
  }
  ASSERT_EQ(driver_.ui().focused(), list_id) << ::testing::PrintToString(stops);
  EXPECT_EQ(stops, (std::vector<std::string>{"Upload\u2026", "New Folder\u2026", "Download\u2026", "Delete\u2026", "Recent Remote Files",
                                             "Uploads/Downloads", ""}));
  EXPECT_EQ(text(), "a");
  expect_list_keys("Tab");
  // Tab in the list goes on to the panel's first control, Shift+Tab back to its last; Shift+Tab from
  // the first control and Tab from the last come back to the list.
  for (bool shift : {false, true}) {
    key(ToolkitKey::Tab, shift);
    EXPECT_EQ(navigated(), shift ? "Uploads/Downloads" : "Close") << shift;
    EXPECT_FALSE(driver_.ui().focused());
    type("q");
    EXPECT_EQ(text(), "a");
    key(ToolkitKey::Tab, !shift);
    EXPECT_EQ(driver_.ui().focused(), list_id) << shift;
    // Up: the row is at the list's end by now.
    expect_list_keys(shift ? "Tab from the last control" : "Shift+Tab from the first control", ToolkitKey::ArrowUp);
  }
}

}  // namespace
}  // namespace penwright::remote_ui
