// The output panel: its line limit, the Output Window toggle with its check mark, and the panel's
// place and buttons in a headless frame.
#include <gtest/gtest.h>

#include <brisa-keymap/keymap.hpp>
#include <brisa-ui/headless.hpp>

#include "app/app_ops.hpp"
#include "app/frame_update.hpp"
#include "commands/catalog_parser.hpp"
#include "commands/command_context.hpp"
#include "commands/command_state.hpp"
#include "commands/registration.hpp"
#include "dispatch_test_app.hpp"
#include "settings/store.hpp"
#include "workspace/output_panel.hpp"

namespace penwright::workspace {
namespace {

// Filling to the limit drops nothing; one more line removes the oldest block first. With 50,000
// lines held, 10,000 go and the new one is added: 50,000 - 10,000 + 1 = 40,001.
TEST(OutputPanelLines, TheLineAfterTheLimitDropsTheOldestTenThousand) {
  OutputPanel panel;
  // Each text is the line's own index, so the front line's text tells how many were dropped:
  // "10000" means 0 to 9999 are gone.
  for (std::size_t i = 0; i < output_line_limit; ++i) append_output_line(panel, std::to_string(i), false);
  EXPECT_EQ(panel.lines.size(), 50'000u);
  append_output_line(panel, "last", true);
  ASSERT_EQ(panel.lines.size(), 40'001u);
  EXPECT_EQ(panel.lines.front().text, "10000");
  EXPECT_EQ(panel.lines.back(), (OutputLine{"last", true}));
}

TEST(OutputPanelLines, StartOutputShowsAFreshTitledPanelAndCopyJoinsWithLf) {
  OutputPanel panel;
  EXPECT_EQ(output_text(panel), "");
  append_output_line(panel, "old", false);
  // Starting on a panel that already holds a line proves that the old output is cleared, not
  // appended to.
  start_output(panel, "Find in files: cat");
  EXPECT_TRUE(panel.visible);
  EXPECT_EQ(panel.title, "Find in files: cat");
  EXPECT_TRUE(panel.lines.empty());
  append_output_line(panel, "a", false);
  append_output_line(panel, "b", true);
  EXPECT_EQ(output_text(panel), "a\nb");
}

TEST(OutputWindowCommand, TogglesThePanelAndItsCheckMark) {
  commands::testing::TestWindow w;
  // Facts and context are built anew on each call, so the check mark is read from the panel's
  // state after the latest command.
  const auto checked = [&] {
    commands::DocumentFacts facts;
    const commands::CommandContext c = commands::command_context(w.app, facts);
    return commands::command_state(c, "view.toolbars-windows.output-window").checked;
  };
  EXPECT_EQ(checked(), 0);
  EXPECT_EQ(w.run("view.toolbars-windows.output-window"), commands::DispatchResult::Done);
  EXPECT_TRUE(w.app.output_panel->visible);
  EXPECT_EQ(checked(), 1);
  EXPECT_EQ(w.run("view.toolbars-windows.output-window"), commands::DispatchResult::Done);
  EXPECT_FALSE(w.app.output_panel->visible);
  EXPECT_EQ(checked(), 0);
}

class OutputPanelFrame : public ::testing::Test {
protected:
  brisa::ui::HeadlessDriver driver{1120, 760};
  app::App app;
  app::WindowFrame window;

  // The catalog has to be filled before the commands are registered, since registration reads it
  // to produce the keymap.
  OutputPanelFrame() {
    *app.catalog = commands::parse_command_catalog(commands::embedded_catalog_text());
    *app.keymap = commands::register_commands(*app.catalog, app.settings->prefs.shortcuts);
    app::new_untitled_document(app);
  }
  void frame(std::vector<brisa::ui::Event> events = {}) {
    // A fresh record for each frame keeps panels listed by an earlier frame out of the counts.
    window = app::WindowFrame{};
    driver.frame(std::move(events), [&](brisa::ui::Ui& ui) { app::update_app(app, ui, window); });
  }
  // Looks the button up in the nodes of the last drawn frame, so a frame showing it must have run
  // before. Move, press and release each get a frame of their own. The centre is computed before
  // those frames run, and the return ends the walk over the nodes once they have.
  void click(std::string_view label) {
    for (const brisa::ui::AccessNode& n : driver.ui().access_nodes()) {
      if (n.role != "button" || n.label != label) continue;
      const float x = (n.rect.x0 + n.rect.x1) / 2, y = (n.rect.y0 + n.rect.y1) / 2;
      frame({brisa::ui::PointerMoved{x, y}});
      frame({brisa::ui::PointerButtonEvent{x, y, brisa::ui::PointerButton::Primary, true, {}}});
      frame({brisa::ui::PointerButtonEvent{x, y, brisa::ui::PointerButton::Primary, false, {}}});
      return;
    }
    ADD_FAILURE() << label;
  }
};

TEST_F(OutputPanelFrame, DrawnBelowTheBarsAndHiddenByItsCloseButton) {
  frame();
  EXPECT_EQ(std::ranges::count(window.panels, "output"), 0);
  start_output(*app.output_panel, "Replace in files");
  append_output_line(*app.output_panel, "3 replacements", false);
  frame();
  EXPECT_EQ(window.panels, (std::vector<std::string>{"menubar", "toolbar", "statusbar", "output", "tabs", "central"}));
  click("Close");
  EXPECT_FALSE(app.output_panel->visible);
  EXPECT_EQ(app.output_panel->lines.size(), 1u);  // hiding keeps the lines
  // The frame that handled the release may have listed the panel before its button acted, so the
  // absence is checked on a further one.
  frame();
  EXPECT_EQ(std::ranges::count(window.panels, "output"), 0);
}

}  // namespace
}  // namespace penwright::workspace
