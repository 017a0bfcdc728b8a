// The local terminal panel in the whole frame, headless: opened by its command with a shell in the
// document's folder, the keyboard kept from the shortcuts, the shell living on while closed, and a
// new shell when the panel is opened after the old one ended; output fed between frames.
#include <gtest/gtest.h>

#include <thread>

#include <brisa-keymap/keymap.hpp>
#include <brisa-ui/headless.hpp>
#include <platform/testing/env_var.hpp>
#include <platform/testing/support.hpp>

#include "app/app_ops.hpp"
#include "app/frame_commands.hpp"
#include "app/frame_update.hpp"
#include "app/terminal_panel.hpp"
#include "app/terminal_panel_state.hpp"
#include "commands/catalog_parser.hpp"
#include "commands/command_context.hpp"
#include "commands/registration.hpp"
#include "editor/tab.hpp"
#include "settings/store.hpp"

namespace penwright::app {
namespace {

using namespace std::chrono_literals;

class TerminalPanelTest : public ::testing::Test {
protected:
  platform::testing::EnvVar shell{"SHELL", "/bin/sh"};
  platform::testing::TempDir dir;
  brisa::ui::HeadlessDriver driver{1120, 760};
  App app;
  WindowFrame window;

  TerminalPanelTest() {
    *app.catalog = commands::parse_command_catalog(commands::embedded_catalog_text());
    *app.keymap = commands::register_commands(*app.catalog, app.settings->prefs.shortcuts);
    platform::testing::write_text(dir.path() / "a.txt", "one\n");
    EXPECT_TRUE(open_path(app, dir.path() / "a.txt", std::nullopt, false));
  }
  void frame(std::vector<brisa::ui::Event> events = {}, std::string_view command = {}) {
    window = WindowFrame{};
    driver.frame(std::move(events), [&](brisa::ui::Ui& ui) {
      if (!command.empty()) run_frame_command(app, ui, command);
      update_app(app, ui, window);
    });
  }
  void toggle() { frame({}, "view.toolbars-windows.terminal"); }
  bool checked() {
    commands::DocumentFacts facts;
    return commands::command_context(app, facts).windows.terminal_panel;
  }
  // Frames until the file exists in the folder (or five seconds pass).
  bool made(const char* name) {
    for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;) {
      frame();
      if (std::filesystem::exists(dir.path() / name)) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  static std::vector<brisa::ui::Event> typed(const std::string& text) {
    return {brisa::ui::TextEvent{text}, brisa::ui::KeyEvent{brisa::ui::ToolkitKey::Enter, std::nullopt, true, false, {}}};
  }
};

TEST_F(TerminalPanelTest, TheCommandOpensAShellThatTakesTheKeysAndLivesOnWhileClosed) {
  toggle();
  frame();
  const LocalTerminalPanel& t = *app.local_terminal;
  ASSERT_TRUE(t.terminal);
  EXPECT_TRUE(checked());
  EXPECT_NE(std::find(window.panels.begin(), window.panels.end(), "local-terminal"), window.panels.end());
  ASSERT_TRUE(t.last_view_size);
  EXPECT_EQ(t.screen.rows(), t.last_view_size->first);
  EXPECT_EQ(t.terminal->pty.rows(), t.last_view_size->first);
  EXPECT_EQ(t.terminal->pty.cols(), t.last_view_size->second);

  // Ctrl+N reaches the shell, not the New command.
  const std::size_t tabs = app.tabs->size();
  const brisa::ui::Modifiers ctrl{.ctrl = true, .command = true};
  frame({brisa::ui::KeyEvent{brisa::ui::ToolkitKey::N, std::nullopt, true, false, ctrl}});
  EXPECT_EQ(app.tabs->size(), tabs);
  frame(typed("echo here > started"));
  ASSERT_TRUE(made("started"));  // in the document's folder

  const terminal::LocalTerminal* shell = t.terminal.get();
  toggle();
  EXPECT_FALSE(checked());
  EXPECT_EQ(t.terminal.get(), shell);
  write_terminal_input(*app.local_terminal->terminal, "echo later > closed\r");
  ASSERT_TRUE(made("closed"));
  toggle();
  EXPECT_EQ(t.terminal.get(), shell);

  frame(typed("exit"));
  for (int i = 0; i < 500 && !(t.terminal && t.terminal->exit_text); ++i) {
    frame();
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(t.terminal && t.terminal->exit_text);
  EXPECT_EQ(*t.terminal->exit_text, "The shell exited with status 0");
  toggle();
  toggle();  // reopened after the end: a new shell on an empty screen
  frame();
  ASSERT_TRUE(t.terminal);
  EXPECT_FALSE(t.terminal->exit_text);
  EXPECT_EQ(terminal::terminal_screen_text(t.screen).find("exited"), std::string::npos);
}

TEST_F(TerminalPanelTest, OutputIsFedBetweenFramesUntilNoneWaits) {
  using clock = std::chrono::steady_clock;
  toggle();
  frame();
  // Twice what the reader sends before it waits for the screen: only the feeding lets the rest come.
  frame(typed("seq 300000; printf 'fed-%s\\n' all"));
  const LocalTerminalPanel& t = *app.local_terminal;
  bool all_in = false;
  for (auto end = clock::now() + 30s; !all_in && clock::now() < end;) {
    if (!feed_waiting_output(app, clock::now() + 5ms)) std::this_thread::sleep_for(1ms);
    all_in = terminal::terminal_screen_text(t.screen).find("fed-all") != std::string::npos;
  }
  ASSERT_TRUE(all_in) << terminal::terminal_screen_text(t.screen);
  // Once it is in, nothing is said to wait: the main loop would feed without end.
  for (auto end = clock::now() + 5s; output_waiting(app) && clock::now() < end;) feed_waiting_output(app, clock::now() + 5ms);
  EXPECT_FALSE(output_waiting(app));
}

TEST_F(TerminalPanelTest, TheStartFolderIsTheDocumentsOrNone) {
  EXPECT_EQ(terminal_start_folder(app), dir.path());
  new_untitled_document(app);
  EXPECT_EQ(terminal_start_folder(app), std::nullopt);
}

}  // namespace
}  // namespace penwright::app
