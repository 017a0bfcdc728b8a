// The File View in headless frames of the whole App: its toggle and place, the Explorer's order,
// hidden entries, filter, clicks and Up on a real folder, and the Open tab.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include <brisa-ui/headless.hpp>
#include <platform/testing/support.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/frame_update.hpp"
#include "commands/catalog_parser.hpp"
#include "commands/command_context.hpp"
#include "commands/command_state.hpp"
#include "commands/dispatcher.hpp"
#include "commands/registration.hpp"
#include "editor/tab.hpp"
#include "workspace/workspace_state.hpp"

namespace penwright::workspace {
namespace {

namespace fs = std::filesystem;
namespace ui = brisa::ui;
using namespace std::chrono_literals;

// Runs the whole App without a window. Input goes in as events of one frame, and the tests then
// read the App's state, the panels noted in `window`, or the access nodes that the last frame left
// in the driver. Whatever is changed between frames shows only after the next one. `dir` is
// declared first and so is destroyed last, after the App that looks into it.
class FileViewFrame : public ::testing::Test {
protected:
  platform::testing::TempDir dir;
  ui::HeadlessDriver driver{1120, 760};
  app::App app;
  app::WindowFrame window;

  // The catalog is parsed before register_commands reads it. The untitled document becomes tab 0,
  // which the Open tab's test counts on.
  FileViewFrame() {
    *app.catalog = commands::parse_command_catalog(commands::embedded_catalog_text());
    *app.keymap = commands::register_commands(*app.catalog, app.settings->prefs.shortcuts);
    app::new_untitled_document(app);
    for (const char* folder : {".git", "Docs", "alpha"}) fs::create_directories(dir / folder);
    for (const char* file : {".hidden", "Zeta.txt", "apple.txt", "Docs/inside.txt"})
      platform::testing::write_text(dir / file, "text\n");
  }
  // Empties the view while the App and the folder still exist, since a destructor's body runs
  // before the members go.
  ~FileViewFrame() override { app.workspace->explorer_view = {}; }

  // `window` starts fresh each time, so its panels are those of this frame alone.
  void frame(std::vector<ui::Event> events = {}) {
    window = app::WindowFrame{};
    driver.frame(std::move(events), [&](ui::Ui& frame_ui) { app::update_app(app, frame_ui, window); });
  }
  // The command runs between frames; the frame after it draws the changed state.
  void toggle() {
    commands::run_command(app, driver.ui(), commands::CommandCall{"view.toolbars-windows.file-view", {}});
    frame();
  }
  bool checked() {
    commands::DocumentFacts facts;
    return commands::command_state(commands::command_context(app, facts), "view.toolbars-windows.file-view").checked == 1;
  }
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (const ui::AccessNode& n : driver.ui().access_nodes())
      if (n.role == "folder-item" || n.role == "file-item") out.push_back(n.label);
    return out;
  }
  // Frames until the Explorer's listing job has answered with rows.
  std::vector<std::string> listed_rows() {
    frame();
    // Waits in steps of 5 ms, at most 500 times, and draws a frame after each so that the App can
    // take up the answer. If none comes, the empty list is returned and the caller's comparison
    // fails.
    for (int i = 0; i < 500 && rows().empty(); ++i) {
      std::this_thread::sleep_for(5ms);
      frame();
    }
    return rows();
  }
  // The node belongs to the frame last drawn, so read what is needed from it before drawing
  // another, as click() does with the rectangle.
  const ui::AccessNode* find(std::string_view label) {
    for (const ui::AccessNode& n : driver.ui().access_nodes())
      if (n.label == label) return &n;
    return nullptr;
  }
  // Moves the pointer to the middle of the labelled node, then sends press and release in frames
  // of their own. Two rounds follow each other without a pause and count as a double click.
  void click(std::string_view label, int times = 1) {
    const ui::AccessNode* n = find(label);
    ASSERT_TRUE(n) << label;
    const float x = (n->rect.x0 + n->rect.x1) / 2, y = (n->rect.y0 + n->rect.y1) / 2;
    frame({ui::PointerMoved{x, y}});
    for (int i = 0; i < times; ++i) {
      frame({ui::PointerButtonEvent{x, y, ui::PointerButton::Primary, true, {}}});
      frame({ui::PointerButtonEvent{x, y, ui::PointerButton::Primary, false, {}}});
    }
  }
  void type(std::string text) { frame({ui::TextEvent{std::move(text)}}); }
  // Empty both when no document is active and when the active one has no path yet.
  std::optional<fs::path> active_path() {
    const app::DocumentEntry* entry = app::active_document(app);
    return entry ? entry->document.path : std::nullopt;
  }
};

TEST_F(FileViewFrame, TheToggleShowsItAtTheLeftWithItsCheckMarkAndCloseHidesIt) {
  frame();
  EXPECT_FALSE(checked());
  toggle();
  EXPECT_TRUE(app.workspace->file_view_visible);
  EXPECT_TRUE(checked());
  // The panels are noted in layout order: the File View comes before the tabs and the central
  // area, which puts it at their left.
  EXPECT_EQ(window.panels, (std::vector<std::string>{"menubar", "toolbar", "statusbar", "file-view", "tabs", "central"}));
  click("Close");
  EXPECT_FALSE(app.workspace->file_view_visible);
  // The click's last frame may have drawn the panel before the button hid it, so the panels are
  // read from a new frame.
  frame();
  EXPECT_EQ(std::ranges::count(window.panels, "file-view"), 0);
}

TEST_F(FileViewFrame, ExplorerListsFoldersFirstWithoutDotEntriesFiltersFilesAndOpensByClick) {
  // Folder and tab are set before the toggle, so the first frame that shows the view already lists
  // the right folder.
  app.workspace->explorer_folder = dir.path();
  app.workspace->file_view_tab = FileViewTab::Explorer;
  toggle();
  // The dot entries .git and .hidden are missing, and case does not count in the order: alpha
  // comes before Docs.
  EXPECT_EQ(listed_rows(), (std::vector<std::string>{"alpha", "Docs", "apple.txt", "Zeta.txt"}));
  // The filter field has the keyboard after the toggle; a filter in capitals narrows only the files.
  type("ZE");
  EXPECT_EQ(app.workspace->view_filter, "ZE");
  frame();
  EXPECT_EQ(rows(), (std::vector<std::string>{"alpha", "Docs", "Zeta.txt"}));

  click("alpha");  // one click on a folder does nothing
  frame();
  EXPECT_EQ(app.workspace->explorer_folder, dir.path());
  const std::size_t tabs = app.tabs->size();
  click("Zeta.txt");
  EXPECT_EQ(active_path(), dir / "Zeta.txt");
  EXPECT_EQ(app.tabs->size(), tabs + 1);
  click("Zeta.txt");  // an open file's tab comes forward
  EXPECT_EQ(app.tabs->size(), tabs + 1);

  // With "ZE" still set, inside.txt would be filtered out of the Docs folder.
  app.workspace->view_filter.clear();
  click("Docs", 2);
  EXPECT_EQ(app.workspace->explorer_folder, dir / "Docs");
  EXPECT_EQ(listed_rows(), (std::vector<std::string>{"inside.txt"}));
  click("Up");
  EXPECT_EQ(app.workspace->explorer_folder, dir.path());
  app.workspace->explorer_folder = fs::path("/");
  frame();
  click("Up");  // at the root the folder is cleared: the active document's folder shows again
  EXPECT_EQ(app.workspace->explorer_folder, std::nullopt);
  // Zeta.txt is the active document, so its folder is the one that shows again.
  EXPECT_EQ(listed_rows(), (std::vector<std::string>{"alpha", "Docs", "apple.txt", "Zeta.txt"}));
}

TEST_F(FileViewFrame, ExplorerSeesANewFileWithoutInput) {
  app.workspace->explorer_folder = dir.path();
  app.workspace->file_view_tab = FileViewTab::Explorer;
  toggle();
  ASSERT_EQ(listed_rows().size(), 4u);
  // Written only after the first listing is complete, so it can appear only if the view lists the
  // folder again. The frames below carry no events, and the wait is at most 600 steps of 5 ms.
  platform::testing::write_text(dir / "beta.txt", "new\n");
  for (int i = 0; i < 600 && rows().size() == 4; ++i) {
    std::this_thread::sleep_for(5ms);
    frame();
  }
  EXPECT_EQ(rows(), (std::vector<std::string>{"alpha", "Docs", "apple.txt", "beta.txt", "Zeta.txt"}));
}

TEST_F(FileViewFrame, OpenTabListsTitlesWithTheUnsavedMarkAndBringsATabForward) {
  app::open_path_or_report(app, (dir / "apple.txt").string(), std::nullopt, true);
  // Opening apple.txt added a second tab. Going back to the untitled one gives the later click
  // something to change.
  app.active_tab = 0;
  app.documents->at((*app.tabs)[0].document_id).document.forced_modified = true;
  app.workspace->file_view_tab = FileViewTab::Open;
  toggle();
  const std::string untitled = doc::document_title(app.documents->at((*app.tabs)[0].document_id).document);
  // The label is the title, a space and a bullet. find() compares whole labels, so the plain
  // "apple.txt" below also shows that an unmodified file has no mark.
  ASSERT_NE(find(untitled + " \u2022"), nullptr);
  ASSERT_NE(find("apple.txt"), nullptr);
  click("apple.txt");
  EXPECT_EQ(app.active_tab, 1u);
  // Capitals match the lower-case name here too, and the untitled document's row goes.
  app.workspace->view_filter = "APP";
  frame();
  EXPECT_EQ(find(untitled + " \u2022"), nullptr);
  EXPECT_NE(find("apple.txt"), nullptr);
}

}  // namespace
}  // namespace penwright::workspace
