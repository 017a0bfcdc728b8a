// The menu bar by keyboard in the whole frame: F10 and a title's letter open its menu whatever holds
// the keyboard, and no key of that route reaches the text or a field.
#include <gtest/gtest.h>

#include <brisa-ui/headless.hpp>
#include <imgui.h>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/editor_focus.hpp"
#include "app/frame_commands.hpp"
#include "app/frame_update.hpp"
#include "commands/catalog_parser.hpp"
#include "commands/registration.hpp"
#include "editor/tab.hpp"
#include "find/find_state.hpp"
#include "settings/store.hpp"

namespace penwright::app {
namespace {

using brisa::ui::Event;
using brisa::ui::KeyEvent;
using brisa::ui::TextEvent;
using brisa::ui::ToolkitKey;

class MenuKeysFrameTest : public ::testing::Test {
protected:
  brisa::ui::HeadlessDriver driver{1120, 760};
  App app;
  WindowFrame window;

  MenuKeysFrameTest() {
    *app.catalog = commands::parse_command_catalog(commands::embedded_catalog_text());
    *app.keymap = commands::register_commands(*app.catalog, app.settings->prefs.shortcuts);
    new_untitled_document(app);
  }
  void frame(std::vector<Event> events = {}) {
    window = WindowFrame{};
    driver.frame(std::move(events), [&](brisa::ui::Ui& ui) { update_app(app, ui, window); });
  }
  void key(ToolkitKey k, const char* typed = nullptr) {
    std::vector<Event> press{KeyEvent{k, k, true, false, {}}};
    if (typed != nullptr) press.push_back(TextEvent{typed});
    frame(std::move(press));
    frame({KeyEvent{k, k, false, false, {}}});
    frame();
  }
  // The title whose menu is open, as the bar tells assistive technology.
  std::string open_title() {
    for (const brisa::ui::AccessNode& n : driver.ui().access_nodes())
      if (n.role == "menu-item" && n.value == "expanded") return n.label;
    return "";
  }
  std::string text() const { return app.documents->at((*app.tabs)[app.active_tab].document_id).document.text.to_string(); }
};

TEST_F(MenuKeysFrameTest, F10AndATitlesLetterOpenItsMenuAndTypeNothing) {
  for (int i = 0; i < 4; ++i) frame();
  frame({TextEvent{"done"}});
  for (int i = 0; i < 3; ++i) frame();
  ASSERT_EQ(text(), "done");
  const struct {
    ToolkitKey key;
    const char* letter;
    const char* title;
  } titles[] = {{ToolkitKey::F, "f", "File"},      {ToolkitKey::E, "e", "Edit"},   {ToolkitKey::S, "s", "Search"},
                {ToolkitKey::P, "p", "Project"},   {ToolkitKey::V, "v", "View"},   {ToolkitKey::O, "o", "Format"},
                {ToolkitKey::C, "c", "Column"},    {ToolkitKey::T, "t", "Tools"},  {ToolkitKey::H, "h", "Help"}};
  for (const auto& t : titles) {
    SCOPED_TRACE(t.title);
    ASSERT_TRUE(driver.ui().has_focus(*active_editor_id(app)));
    key(ToolkitKey::F10);
    key(t.key, t.letter);
    EXPECT_EQ(open_title(), t.title);
    key(ToolkitKey::Minus, "-");  // no entry's mnemonic: spent in the menu, not typed behind it
    EXPECT_EQ(open_title(), t.title);
    key(ToolkitKey::Escape);
    EXPECT_EQ(open_title(), "");
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_EQ(text(), "done");
  }
  // Escape leaves the highlighted bar, and the text takes its letters again.
  key(ToolkitKey::F10);
  key(ToolkitKey::Escape);
  key(ToolkitKey::F, "f");
  EXPECT_EQ(open_title(), "");
  EXPECT_EQ(text(), "donef");
}

// A field of Dear ImGui, which reads its keys before the bar: the find bar's.
TEST_F(MenuKeysFrameTest, F10AndALetterFromTheFindFieldTypeNothingIntoIt) {
  for (int i = 0; i < 4; ++i) frame();
  run_frame_command(app, driver.ui(), "search.find");
  for (int i = 0; i < 4; ++i) frame();
  frame({TextEvent{"ab"}});
  for (int i = 0; i < 3; ++i) frame();
  ASSERT_EQ(app.find_bar->find_text, "ab");
  key(ToolkitKey::F10);
  key(ToolkitKey::S, "s");
  EXPECT_EQ(open_title(), "Search");
  key(ToolkitKey::Escape);
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_EQ(app.find_bar->find_text, "ab");
  EXPECT_EQ(text(), "");
}

}  // namespace
}  // namespace penwright::app
