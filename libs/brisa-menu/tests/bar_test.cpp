// The drawn bar in a headless Dear ImGui context: press-drag-release, click to open and close,
// the keyboard paths that choose, submenus, overflow titles, blocked bars and host commands.
#include "brisa-menu/bar.hpp"
#include "bar_test_support.hpp"

#include "brisa-menu/layout.hpp"

#include <brisa-ui/font_install.hpp>
#include <brisa-ui/headless.hpp>

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <string_view>

namespace brisa::menu {
namespace {

using namespace testing_support;

MenuItem command(std::string id, std::string label, bool enabled = true) {
  MenuItem item = MenuItem::command({std::move(id), ""}, std::move(label));
  item.enabled = enabled;
  return item;
}

std::vector<Menu> sample_menus() {
  MenuItem wrap = command("view.wrap", "Word Wrap");
  wrap.check = CheckKind::Check;
  wrap.checked = true;
  wrap.shortcut = Chord{true, false, false, false, 22, false};
  return {
      Menu::new_menu("File", {command("file.new", "New"), command("file.open", "Open"),
                              MenuItem::submenu("Recent", {command("file.recent.0", "1 a.txt"),
                                                           MenuItem::submenu("More", {command("file.deep", "Deep")})}),
                              MenuItem::separator(), command("brisa-quit.quit", "Quit")}),
      Menu::new_menu("Edit", {command("edit.undo", "Undo", false), command("edit.redo", "Redo")}),
      Menu::new_menu("View", {wrap}),
  };
}

class BarTest : public testing::Test {
protected:
  ui::HeadlessDriver driver{800, 600};
  std::vector<Menu> menus = sample_menus();
  bool blocked = false;
  float width = 800;
  int closes = 0;
  std::vector<CommandCall> chosen;
  std::function<void(ui::Ui&)> after_bar;  // windows drawn after the bar, as the application's are

  void frame(std::vector<Event> events = {}) {
    driver.frame(std::move(events), [&](ui::Ui& ui) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(width, 26));
      ImGui::Begin("menubar", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      MenuBar bar = MenuBar::new_bar(menus);
      bar.blocked = blocked;
      for (CommandCall& c : show_menu_bar(ui, bar, HostActions{[this] { ++closes; }, {}})) chosen.push_back(std::move(c));
      ImGui::End();
      if (after_bar) after_bar(ui);
    });
  }
  const ui::AccessNode* node(std::string_view label) {
    for (const ui::AccessNode& n : driver.ui().access_nodes())
      if (n.label == label) return &n;
    return nullptr;
  }
  std::pair<float, float> centre(std::string_view label) {
    const ui::AccessNode* n = node(label);
    EXPECT_NE(n, nullptr) << label;
    return n ? std::pair{(n->rect.x0 + n->rect.x1) / 2, (n->rect.y0 + n->rect.y1) / 2} : std::pair{0.f, 0.f};
  }
  void hover(std::string_view label) {
    const auto [x, y] = centre(label);
    frame({move(x, y)});
    frame();
  }
  void click(std::string_view label) {
    const auto [x, y] = centre(label);
    frame({move(x, y)});
    frame({button(x, y, true)});
    frame({button(x, y, false)});
    frame();
  }
  bool open() { return driver.ui().open_popup_id().has_value(); }
  std::vector<std::string> ids() {
    std::vector<std::string> out;
    for (const CommandCall& c : chosen) out.push_back(c.id);
    return out;
  }
};

TEST_F(BarTest, PressDragReleaseChoosesInOneGesture) {
  frame();
  const auto [fx, fy] = centre("File");
  frame({move(fx, fy)});
  frame({button(fx, fy, true)});
  EXPECT_TRUE(open());  // menus open on the press
  frame();
  const auto [ox, oy] = centre("Open");
  frame({move(ox, oy)});
  frame({move(ox, oy + 1)});
  frame({button(ox, oy + 1, false)});
  EXPECT_EQ(ids(), std::vector<std::string>{"file.open"});
  EXPECT_FALSE(open());
}

TEST_F(BarTest, ClickOpensSecondPressClosesAndHoverSwitches) {
  frame();
  click("File");
  EXPECT_TRUE(open());  // the release over the title leaves it open
  ASSERT_NE(node("New"), nullptr);
  hover("Edit");
  EXPECT_NE(node("Redo"), nullptr);
  EXPECT_EQ(node("New"), nullptr);
  click("Edit");
  EXPECT_FALSE(open());
  EXPECT_TRUE(chosen.empty());
}

TEST_F(BarTest, ClickOutsideCloses) {
  frame();
  click("File");
  frame({move(700, 500)});
  frame({button(700, 500, true)});
  frame({button(700, 500, false)});
  EXPECT_FALSE(open());
  EXPECT_TRUE(chosen.empty());
}

TEST_F(BarTest, KeyboardPathsChoose) {
  frame();
  // F10, Down, Enter: the first entry of the first menu.
  frame({press(K::F10)});
  EXPECT_TRUE(menu_bar_focused(driver.ui()));
  frame({press(K::ArrowDown)});
  frame();
  frame({press(K::Enter)});
  EXPECT_EQ(ids(), std::vector<std::string>{"file.new"});
  // Alt tap, Right, Enter opens Edit; Down skips the disabled Undo.
  frame({press(K::AltLeft, kAlt)});
  frame({release(K::AltLeft)});
  frame({press(K::ArrowRight)});
  frame({press(K::Enter)});
  frame();
  frame({press(K::Enter)});
  EXPECT_EQ(ids(), (std::vector<std::string>{"file.new", "edit.redo"}));
  // Alt+F, then R opens Recent, M opens More, D chooses Deep: three levels close at once.
  frame({press(K::AltLeft, kAlt), press(K::F, kAlt)});
  frame({release(K::AltLeft)});
  frame({press(K::R), text("r")});
  frame();
  frame({press(K::M), text("m")});
  frame();
  EXPECT_NE(node("Deep"), nullptr);
  frame({press(K::D), text("d")});
  EXPECT_EQ(ids(), (std::vector<std::string>{"file.new", "edit.redo", "file.deep"}));
  frame();
  EXPECT_FALSE(open());
  EXPECT_EQ(node("Deep"), nullptr);
}

TEST_F(BarTest, RowsShowMarksShortcutsAndUnderlinesOnlyWithKeyboard) {
  frame();
  click("View");
  const ui::AccessNode* wrap = node("Word Wrap");
  ASSERT_NE(wrap, nullptr);
  EXPECT_EQ(wrap->role, "menu-item-check");
  EXPECT_EQ(wrap->value, "Ctrl+W");
  EXPECT_FALSE(driver.ui().memory().get<MenuNav>(child_id(hash_id("brisa-menu-bar"), "nav"))->show_mnemonics);
  frame({press(K::Escape)});
  EXPECT_FALSE(open());
  frame({press(K::AltLeft, kAlt), press(K::V, kAlt)});
  EXPECT_TRUE(driver.ui().memory().get<MenuNav>(child_id(hash_id("brisa-menu-bar"), "nav"))->show_mnemonics);
}

TEST_F(BarTest, NarrowBarOverflowsIntoDotsThenMenu) {
  width = 110;
  frame();
  EXPECT_NE(node("File"), nullptr);
  EXPECT_NE(node("⋯"), nullptr);
  EXPECT_EQ(node("View"), nullptr);
  click("⋯");
  EXPECT_NE(node("View"), nullptr);  // the hidden menus as submenus
  frame({press(K::Escape)});
  width = 20;
  frame();
  EXPECT_NE(node("Menu"), nullptr);
  EXPECT_EQ(node("File"), nullptr);
}

TEST_F(BarTest, BlockedBarLeavesOnlyHostEntriesAndQuitClosesTheWindow) {
  blocked = true;
  frame();
  frame({press(K::F10)});
  EXPECT_FALSE(menu_bar_focused(driver.ui()));
  click("File");
  ASSERT_TRUE(open());
  EXPECT_FALSE(node("New")->enabled);
  EXPECT_FALSE(node("Recent")->enabled);
  EXPECT_TRUE(node("Quit")->enabled);
  click("New");
  EXPECT_TRUE(chosen.empty());
  click("Quit");
  EXPECT_TRUE(chosen.empty());  // carried out by the bar, not returned
  EXPECT_EQ(closes, 1);
}

TEST_F(BarTest, LongMenuScrollsWithArrowRows) {
  std::vector<MenuItem> many;
  for (int i = 0; i < 80; ++i) many.push_back(command("n." + std::to_string(i), "Item " + std::to_string(i)));
  menus = {Menu::new_menu("Long", many)};
  frame();
  click("Long");
  ASSERT_NE(node("Scroll menu down"), nullptr);
  EXPECT_FALSE(node("Scroll menu up")->enabled);
  const ui::AccessNode* down = node("Scroll menu down");
  const float dx = (down->rect.x0 + down->rect.x1) / 2, dy = (down->rect.y0 + down->rect.y1) / 2;
  for (int i = 0; i < 200; ++i) frame({move(dx, dy + (i % 2) * 0.5f)});
  EXPECT_TRUE(node("Scroll menu up")->enabled);
  EXPECT_FALSE(node("Scroll menu down")->enabled);  // stopped at the end
  frame({press(K::ArrowUp)});  // the last entry, scrolled into view
  frame();
  frame({press(K::Enter)});
  EXPECT_EQ(ids(), std::vector<std::string>{"n.79"});
}

// The place of the window named `name` (its start) in the order the last frame drew its windows in.
std::ptrdiff_t drawn_at(const ImDrawData& data, std::string_view name) {
  for (int i = 0; i < data.CmdListsCount; ++i)
    if (std::string_view(data.CmdLists[i]->_OwnerName).starts_with(name)) return i;
  return -1;
}

// A window drawn after the bar whose field holds the keyboard: Alt and a title's letter, or F10 and
// the letter, open the menu above the window, and the field neither types the letter nor loses the
// keyboard.
TEST_F(BarTest, AMenuOpenedByAKeyFromAWindowsFieldStandsAboveItAndTypesNothing) {
  char host[32] = "localhost";
  ImVec2 field;
  after_bar = [&](ui::Ui& ui) {
    ImGui::SetNextWindowPos(ImVec2(0, 30));
    ImGui::SetNextWindowSize(ImVec2(400, 300));
    ImGui::Begin("Accounts");
    ImGui::InputText("Host", host, sizeof host);
    ui.note_last_item();
    field = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2, (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
    ImGui::End();
  };
  const struct {
    const char* route;
    std::vector<std::vector<Event>> frames;
  } routes[] = {
      {"Alt+F", {{press(K::AltLeft, kAlt), press(K::F, kAlt), text("f")}, {release(K::F, kAlt), release(K::AltLeft)}}},
      {"F10 f", {{press(K::F10)}, {release(K::F10)}, {press(K::F), text("f")}, {release(K::F)}}},
  };
  // The menu's window exists from a click before: a window focused since is in front of it.
  frame();
  click("File");
  frame({press(K::Escape)});
  frame({release(K::Escape)});
  ASSERT_FALSE(open());
  for (const auto& r : routes) {
    SCOPED_TRACE(r.route);
    frame({move(field.x, field.y)});
    frame({button(field.x, field.y, true)});
    frame({button(field.x, field.y, false)});
    ASSERT_TRUE(driver.ui().focused().has_value());
    for (const std::vector<Event>& events : r.frames) frame(events);
    frame();
    ASSERT_TRUE(open());
    ASSERT_NE(node("New"), nullptr);
    EXPECT_GT(drawn_at(driver.draw_data(), "##brisa-menu-level"), drawn_at(driver.draw_data(), "Accounts"));
    EXPECT_STREQ(host, "localhost");
    EXPECT_TRUE(driver.ui().focused().has_value());
    frame({press(K::Escape)});
    frame({release(K::Escape)});
    EXPECT_FALSE(open());
  }
}

// Asks of nothing; keeps the characters it was asked for.
class RecordingProvider final : public ui::FontProvider {
public:
  mutable std::vector<std::string> asked;
  std::vector<ui::FaceEntry> faces(const ui::ToolkitFamily&) const override { return {}; }
  std::optional<ui::FaceEntry> face_for(const ui::CharQuery& query) const override {
    asked.push_back(query.text);
    return std::nullopt;
  }
};

TEST_F(BarTest, TitlesAndEntriesRecordTheCharactersTheFontLacks) {
  ImGuiContext& context = *ImGui::GetCurrentContext();
  ui::set_text_styles(context, {{"Body", ui::ToolkitFamily::proportional(), 13.0f}});
  auto provider = std::make_shared<RecordingProvider>();
  ui::font_memory(context).insert(ui::FONTS_PROVIDERS_ID, ui::ProviderList{provider});
  ui::apply_pending_fonts(context);
  menus = {Menu::new_menu("\u6587", {command("file.recent.0", "1 \u00E9\u4E2D.txt")})};
  frame();
  ui::apply_pending_fonts(context);
  EXPECT_EQ(provider->asked, std::vector<std::string>{"\u6587"}) << "the title";
  click("\u6587");
  ASSERT_TRUE(open());
  ui::apply_pending_fonts(context);
  // The built-in font holds é; each miss is asked once however often it is drawn.
  EXPECT_EQ(provider->asked, (std::vector<std::string>{"\u6587", "\u4E2D"}));
}

}  // namespace
}  // namespace brisa::menu
