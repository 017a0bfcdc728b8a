// The bar's keyboard steps on synthetic events, without drawing: Alt taps (and AltGr, which must
// never count), F10, mnemonics, title arrows, in-menu keys and dismiss_menu_bar.
#include "brisa-menu/bar.hpp"
#include "bar_test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace brisa::menu {
namespace {

using namespace testing_support;

class BarKeysTest : public testing::Test {
protected:
  ui::Ui ui;
  BarKeys keys;
  MenuNav nav;
  std::optional<CommandCall> chosen;
  std::vector<WidgetId> popups = {101, 102, 103};
  std::vector<Mnemonic> mnemonics = {U'F', U'E', U'Q'};
  bool text_focus = false;

  // One pass of the bar's key step with the popup slot reconciled as the bar does.
  void pass(std::vector<Event> events) {
    ui::FrameInput in;
    in.raw = events;
    in.events = std::move(events);
    ui.begin_frame(std::move(in));
    nav.active = ui.open_popup_id().has_value();
    if (nav.active || keys.highlight) hold_keys_after_the_first(ui);
    handle_bar_keys(keys, ui, text_focus, popups, mnemonics, nav, chosen);
  }
  void passes(std::vector<std::vector<Event>> frames) {
    for (auto& f : frames) pass(std::move(f));
  }
  std::size_t remaining() const { return ui.input().events.size(); }
};

TEST_F(BarKeysTest, AltTapHighlightsOnlyWhenNothingElseHappened) {
  const struct {
    const char* name;
    std::vector<std::vector<Event>> frames;
    bool highlighted;
  } cases[] = {
      {"tap", {{press(K::AltLeft, kAlt)}, {release(K::AltLeft)}}, true},
      {"tap in one pass", {{press(K::AltLeft, kAlt), release(K::AltLeft)}}, true},
      {"held with repeats", {{press(K::AltLeft, kAlt)}, {ui::KeyEvent{K::AltLeft, K::AltLeft, true, true, kAlt}}, {release(K::AltLeft)}}, true},
      {"click between", {{press(K::AltLeft, kAlt)}, {button(5, 5, true), button(5, 5, false)}, {release(K::AltLeft)}}, false},
      {"click after the release in the same pass", {{press(K::AltLeft, kAlt), release(K::AltLeft), button(5, 5, true)}}, false},
      {"button held before", {{button(5, 5, true)}, {press(K::AltLeft, kAlt)}, {release(K::AltLeft)}}, false},
      {"focus lost", {{press(K::AltRight, kAlt)}, {ui::FocusEvent{false}}, {release(K::AltRight)}}, false},
      {"letter between", {{press(K::AltLeft, kAlt), press(K::X, kAlt)}, {release(K::AltLeft)}}, false},
      {"AltGr tap", {{altgr(true)}, {altgr(false)}}, false},
      {"AltGr with a letter", {{altgr(true), press(K::Q), text("@")}, {release(K::Q), altgr(false)}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    keys = {};
    ui.close_popup();
    passes(c.frames);
    EXPECT_EQ(keys.highlight.has_value(), c.highlighted);
    EXPECT_FALSE(ui.open_popup_id());
  }
}

TEST_F(BarKeysTest, AltMnemonicOpensTitleAndTakesTheLetterButAltGrNever) {
  pass({press(K::AltLeft, kAlt), press(K::E, kAlt), text("e")});
  EXPECT_TRUE(ui.is_popup_open(102));
  EXPECT_TRUE(keys.keyboard_mode);
  EXPECT_TRUE(keys.open_first_entry);
  EXPECT_EQ(remaining(), 1u);  // only the Alt press is left
  pass({release(K::AltLeft)});
  EXPECT_TRUE(ui.is_popup_open(102));  // the release after a mnemonic does not toggle

  ui.close_popup();
  keys = {};
  pass({altgr(true), press(K::Q), text("@")});
  pass({release(K::Q), altgr(false)});
  EXPECT_FALSE(ui.open_popup_id());
  EXPECT_FALSE(keys.highlight);
}

TEST_F(BarKeysTest, F10TogglesWithShiftOrAltButNotCtrl) {
  pass({press(K::F10, kShift)});
  EXPECT_EQ(keys.highlight, 0u);
  pass({press(K::F10, kAlt)});
  EXPECT_FALSE(keys.highlight);
  pass({press(K::F10, kCtrl)});
  EXPECT_FALSE(keys.highlight);
  EXPECT_EQ(remaining(), 1u);
  // F10 held past the repeat delay, as a slow machine holds a key it is late to release: its
  // repeats, one a pass or several in one, are taken and flip nothing; the letter opens its menu.
  const Event repeat = ui::KeyEvent{K::F10, K::F10, true, true, {}};
  passes({{press(K::F10)}, {repeat}, {repeat, repeat}, {repeat, release(K::F10)}, {}, {}});
  EXPECT_EQ(keys.highlight, 0u);
  passes({{press(K::E), text("e")}, {}});
  EXPECT_EQ(ui.open_popup_id(), 102u);
}

TEST_F(BarKeysTest, HighlightedTitleArrowsWrapAndKeysOpen) {
  pass({press(K::F10)});
  pass({press(K::ArrowLeft)});
  EXPECT_EQ(keys.highlight, 2u);
  pass({press(K::ArrowRight)});
  EXPECT_EQ(keys.highlight, 0u);
  keys.highlight = 7;  // a stored highlight past the titles counts as the last
  pass({press(K::ArrowRight)});
  EXPECT_EQ(keys.highlight, 0u);
  pass({press(K::Z), text("z")});  // no title's mnemonic: nothing changes, nothing is taken
  EXPECT_EQ(keys.highlight, 0u);
  EXPECT_EQ(remaining(), 2u);
  pass({press(K::Q), text("q")});
  EXPECT_TRUE(ui.is_popup_open(103));
  EXPECT_EQ(remaining(), 0u);

  ui.close_popup();
  keys = {};
  pass({press(K::F10)});
  pass({press(K::ArrowDown)});
  EXPECT_TRUE(ui.is_popup_open(101));
  EXPECT_FALSE(keys.highlight);
}

// A slow pass reads F10 and the keys typed after it together: they wait for the next passes and act
// there one a pass, in their order, with their texts; a letter typed before F10 stays for the widgets.
TEST_F(BarKeysTest, KeysReadWithF10ActInTheirOrderInTheNextPasses) {
  pass({press(K::E), text("e"), press(K::F10), release(K::F10), press(K::E), text("e"), press(K::Escape)});
  EXPECT_EQ(keys.highlight, 0u);
  ASSERT_EQ(remaining(), 2u);
  EXPECT_TRUE(std::holds_alternative<ui::KeyEvent>(ui.input().events[0]));
  EXPECT_TRUE(std::holds_alternative<ui::TextEvent>(ui.input().events[1]));
  EXPECT_TRUE(ui.holds_input());
  pass({});
  EXPECT_TRUE(ui.is_popup_open(102));
  EXPECT_EQ(remaining(), 1u);  // the letter and its text were taken; F10's release is left
  EXPECT_TRUE(ui.holds_input());
  pass({});
  EXPECT_FALSE(ui.holds_input());
  EXPECT_EQ(remaining(), 1u);  // Escape, which the open menu's own step takes
}

TEST_F(BarKeysTest, LetterWithTextFieldFocusedDropsHighlightAndIsTyped) {
  text_focus = true;
  pass({press(K::F10)});
  pass({press(K::F), text("f")});
  EXPECT_FALSE(keys.highlight);
  EXPECT_FALSE(ui.open_popup_id());
  EXPECT_EQ(remaining(), 2u);
}

TEST_F(BarKeysTest, MnemonicInOpenMenuChoosesEnabledCommandOrOpensSubmenu) {
  ui.open_popup(101);
  nav.levels = {{MenuEntry{CommandCall{"a.disabled", ""}, 1, {}, U'D', false}, MenuEntry{CommandCall{"a.save", ""}, 2, {}, U'S', true},
                 MenuEntry{std::nullopt, 3, {}, U'R', true}}};
  nav.level_ids = {101};
  pass({press(K::D), text("d")});
  EXPECT_FALSE(chosen);
  EXPECT_EQ(remaining(), 2u);
  pass({press(K::R), text("r")});
  EXPECT_EQ(nav.active_level, 1u);
  EXPECT_EQ(open_submenu_of(ui, 101), child_id(3, "submenu"));
  nav.active_level = 0;
  pass({press(K::S), text("s")});
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->id, "a.save");
  EXPECT_FALSE(ui.open_popup_id());
}

TEST(MenuKeys, ArrowsSkipDisabledEntriesAndWrap) {
  ui::Ui ui;
  MenuNav nav;
  nav.active = true;
  nav.levels = {{MenuEntry{CommandCall{"a", ""}, 1, {}, {}, true}, MenuEntry{CommandCall{"b", ""}, 2, {}, {}, false},
                 MenuEntry{CommandCall{"c", ""}, 3, {}, {}, true}}};
  nav.level_ids = {101};
  ui.open_popup(101);
  std::optional<CommandCall> chosen;
  const std::vector<WidgetId> popups = {101, 102};
  const auto key = [&](K k) {
    ui::FrameInput in;
    in.raw = in.events = {press(k)};
    ui.begin_frame(std::move(in));
    handle_menu_keys(nav, ui, popups, chosen);
  };
  key(K::ArrowUp);
  EXPECT_EQ(nav.highlights[0], 2u);
  key(K::ArrowDown);
  EXPECT_EQ(nav.highlights[0], 0u);
  key(K::ArrowDown);
  EXPECT_EQ(nav.highlights[0], 2u);
  key(K::ArrowRight);  // on a command row: the next title
  EXPECT_TRUE(ui.is_popup_open(102));
  nav.open_menu = 1;
  key(K::ArrowRight);  // wraps to the first title
  EXPECT_TRUE(ui.is_popup_open(101));
  key(K::Enter);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->id, "c");
  EXPECT_FALSE(ui.open_popup_id());
}

TEST(DismissMenuBar, OnlyAFreshHighlightAndAShortcutChord) {
  const WidgetId bar = hash_id("brisa-menu-bar");
  const auto run = [&](std::vector<Event> events, int passes_since_focus, bool menu_open) {
    ui::Ui ui;
    BarKeys keys;
    keys.highlight = 0;
    MenuNav nav;
    nav.active = menu_open;
    ui.begin_frame({});
    store_bar_state(ui, bar, keys, nav);
    for (int i = 0; i < passes_since_focus; ++i) ui.begin_frame({});
    ui::FrameInput in;
    in.raw = in.events = std::move(events);
    ui.begin_frame(std::move(in));
    const bool dismissed = dismiss_menu_bar(ui);
    if (dismissed) {
      EXPECT_FALSE(read_menu_bar_focus(ui).first);
      EXPECT_FALSE(load_bar_keys(ui, bar).highlight);
    }
    return dismissed;
  };
  EXPECT_TRUE(run({press(K::S, kCtrl)}, 0, false));
  EXPECT_TRUE(run({press(K::F5)}, 1, false));
  EXPECT_FALSE(run({press(K::S)}, 0, false));
  EXPECT_FALSE(run({press(K::S, kAlt)}, 0, false));
  EXPECT_FALSE(run({press(K::F10)}, 0, false));
  EXPECT_FALSE(run({press(K::S, kCtrl)}, 2, false));  // highlighted three passes ago
  EXPECT_FALSE(run({press(K::S, kCtrl)}, 0, true));
}

TEST(AimTriangle, HoldsPointsBetweenTheRowAndTheSubmenu) {
  const Rect child{200, 100, 300, 200};
  EXPECT_TRUE(in_aim_triangle(150, 150, child, 190, 150));
  EXPECT_TRUE(in_aim_triangle(150, 150, child, 199, 80));  // within the 24 px allowance above the child
  EXPECT_FALSE(in_aim_triangle(150, 150, child, 160, 100));
  EXPECT_FALSE(in_aim_triangle(150, 150, Rect{INFINITY, INFINITY, -INFINITY, -INFINITY}, 190, 150));
}

}  // namespace
}  // namespace brisa::menu
