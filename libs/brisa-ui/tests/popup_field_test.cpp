// The drop-down field and its side popup on a headless context.
#include "brisa-ui/popup_field.hpp"

#include "brisa-ui/headless.hpp"
#include "widget_host.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <tuple>

namespace brisa::ui {
namespace {

constexpr float kScreenW = 400, kScreenH = 300;

const AccessNode* find_node(const Ui& ui, std::string_view role, std::size_t nth = 0) {
  for (const AccessNode& n : ui.access_nodes())
    if (n.role == role && nth-- == 0) return &n;
  return nullptr;
}

bool has_tag(const AccessNode& n, std::string_view tag) { return std::ranges::find(n.tags, tag) != n.tags.end(); }

bool tooltip_shown() {
  const ImGuiWindow* w = ImGui::FindWindowByName("##Tooltip_00");
  return w != nullptr && w->Active;
}

// One field at (20, y) whose list has `rows` rows; remembers what the last frame returned.
struct Chooser {
  float y = 0;
  int rows = 10;
  std::string text = "Choice";
  float width = 120;
  bool hover_full_text = true;
  TextWrapMode wrap = TextWrapMode::Extend;
  int fields = 1;  // more fields with the same salt
  std::optional<float> footer;  // a footer of this height
  std::vector<PopupFieldResult> results;

  std::function<void(Ui&)> draw() {
    return in_host(kScreenW, kScreenH, [this](Ui& ui) {
      results.clear();
      for (int i = 0; i < fields; ++i) {
        ImGui::SetCursorScreenPos(ImVec2(20 + 150.0f * static_cast<float>(i), y));
        PopupField f(7, std::nullopt);
        f.selected_text = text;
        f.width = width;
        f.wrap_mode = wrap;
        f.hover_full_text = hover_full_text;
        if (footer) f.footer = [h = *footer](Ui&) { ImGui::Dummy(ImVec2(40, h)); };
        results.push_back(popup_field(std::move(f), ui, [this](Ui&) {
          for (int r = 0; r < rows; ++r) ImGui::Selectable(("row " + std::to_string(r)).c_str());
        }));
      }
    });
  }
  const Rect& field() const { return results.at(0).response.rect; }
  float centre_x() const { return (field().x0 + field().x1) / 2; }
  float centre_y() const { return (field().y0 + field().y1) / 2; }
};

Chooser chooser_at(float y) {
  Chooser c;
  c.y = y;
  return c;
}

void click(HeadlessDriver& d, Chooser& c, float x, float y) {
  d.frame({PointerMoved{x, y}}, c.draw());
  d.frame({button(x, y, true)}, c.draw());
  d.frame({button(x, y, false)}, c.draw());
}

// Draws the field once, then clicks it open.
void open_field(HeadlessDriver& d, Chooser& c) {
  d.frame({}, c.draw());
  click(d, c, c.centre_x(), c.centre_y());
}

Rect popup_rect(const HeadlessDriver& d) {
  const AccessNode* n = find_node(const_cast<HeadlessDriver&>(d).ui(), "list");
  return n != nullptr ? n->rect : Rect{};
}

TEST(SidePopup, OpensBelowThenAboveAndKeepsTheSideWhileOpen) {
  HeadlessDriver d(kScreenW, kScreenH);
  Chooser c = chooser_at(250);
  open_field(d, c);
  // First frame: below, not remembered yet.
  ASSERT_TRUE(c.results[0].opened);
  EXPECT_EQ(popup_rect(d).y0, c.field().y1);
  d.frame({}, c.draw());
  EXPECT_EQ(popup_rect(d).y1, c.field().y0);
  EXPECT_EQ(popup_rect(d).x0, c.field().x0);  // still start-aligned
  c.rows = 1;  // the list shrinks: the popup stays above
  d.frame({}, c.draw());
  d.frame({}, c.draw());
  EXPECT_EQ(popup_rect(d).y1, c.field().y0);

  // Any click closes it; reopened with a list that fits below, it opens below and stays there.
  click(d, c, 300, 20);
  d.frame({}, c.draw());
  EXPECT_FALSE(c.results[0].opened);
  click(d, c, c.centre_x(), c.centre_y());
  d.frame({}, c.draw());
  d.frame({}, c.draw());
  EXPECT_EQ(popup_rect(d).y0, c.field().y1);
}

// Whether the frame left a repaint due, as a footer whose height changed asks for.
bool repaints(HeadlessDriver& d, Chooser& c) {
  d.frame({}, c.draw());
  return d.ui().repaint().deadline().has_value();
}

TEST(PopupField, AFooterStaysBelowTheScrollingListAndItsHeightIsMeasuredAtMostTwiceInARow) {
  HeadlessDriver d(kScreenW, kScreenH);
  Chooser c = chooser_at(20);
  c.rows = 40;
  c.footer = 30;
  open_field(d, c);
  for (int i = 0; i < 5 && repaints(d, c); ++i) {
  }
  ASSERT_FALSE(repaints(d, c));
  // The list scrolls in what the footer leaves: the popup stays on the screen with the footer in it.
  const Rect p = popup_rect(d);
  EXPECT_LE(p.y1, kScreenH);
  EXPECT_GT(p.height(), 30 + 40);

  c.footer = 30.3f;  // within half a point: nothing stored, no frame asked for
  EXPECT_FALSE(repaints(d, c));
  c.footer = 32.3f;  // grown by 2: laid out again once
  EXPECT_TRUE(repaints(d, c));
  EXPECT_FALSE(repaints(d, c));
  EXPECT_LE(popup_rect(d).y1, kScreenH);
  // A footer that grows in every frame repaints twice, then waits for something else to draw.
  int asked = 0;
  for (int i = 0; i < 6; ++i) {
    c.footer = *c.footer + 2;
    asked += repaints(d, c) ? 1 : 0;
  }
  EXPECT_EQ(asked, 2);
}

TEST(SidePopup, StaysBelowWhenAboveIsNotLargerAndItsHeightIsCutToTheRoom) {
  HeadlessDriver d(kScreenW, kScreenH);
  Chooser c = chooser_at(140);
  c.rows = 30;
  open_field(d, c);
  ASSERT_GT(kScreenH - c.field().y1, c.field().y0);
  d.frame({}, c.draw());
  d.frame({}, c.draw());
  const Rect p = popup_rect(d);
  EXPECT_EQ(p.y0, c.field().y1);
  EXPECT_LE(p.y1, kScreenH);
  EXPECT_GT(p.y1, kScreenH - 2);
}

TEST(SidePopup, MirrorKeepsTheHorizontalAlignment) {
  HeadlessDriver d(kScreenW, kScreenH);
  for (const bool end_aligned : {false, true}) {
    d.frame({}, [&](Ui& ui) {
      Response field{1, Rect{50, 250, 150, 270}};
      PopupDesc desc;
      desc.id = 99;
      ui.open_popup(99);
      ui.memory().remove<Placement>(combine_id(99, "brisa-side"));
      ui.memory().insert(WidgetId{99}, PopupArea{200, ui.pass() - 1});
      const SidePopup side = new_side_popup(desc, ui, field, end_aligned);
      EXPECT_EQ(side.popup.main, end_aligned ? kBelowEnd : kBelowStart);
      const SideChoice choice = choose_popup_side(side);
      EXPECT_TRUE(choice.remembered);
      EXPECT_EQ(choice.placement, end_aligned ? kAboveEnd : kAboveStart);
    });
  }
}

TEST(PopupField, OpenTagAndOpenedFollowThePopup) {
  HeadlessDriver d(kScreenW, kScreenH);
  Chooser c = chooser_at(20);
  d.frame({}, c.draw());
  EXPECT_FALSE(c.results[0].opened);
  const AccessNode* closed = find_node(d.ui(), "combo-box");
  ASSERT_NE(closed, nullptr);
  EXPECT_TRUE(has_tag(*closed, kComboTag));
  EXPECT_FALSE(has_tag(*closed, kOpenTag));
  EXPECT_EQ(closed->label, "Choice");

  click(d, c, c.centre_x(), c.centre_y());
  for (int i = 0; i < 3; ++i) {
    d.frame({}, c.draw());
    EXPECT_TRUE(c.results[0].opened);
    EXPECT_TRUE(has_tag(*find_node(d.ui(), "combo-box"), kOpenTag));
  }
  // A second click on the field closes it.
  click(d, c, c.centre_x(), c.centre_y());
  d.frame({}, c.draw());
  EXPECT_FALSE(c.results[0].opened);
  EXPECT_FALSE(has_tag(*find_node(d.ui(), "combo-box"), kOpenTag));
}

TEST(PopupField, FieldsWithOneSaltShareTheirState) {
  HeadlessDriver d(kScreenW, kScreenH);
  Chooser c = chooser_at(20);
  c.fields = 2;
  open_field(d, c);
  d.frame({}, c.draw());
  EXPECT_TRUE(c.results[0].opened);
  EXPECT_TRUE(c.results[1].opened);
  EXPECT_EQ(c.results[0].response.id, c.results[1].response.id);
}

TEST(PopupField, TruncatedTextEndsInAnEllipsisAndShowsInFullOnHover) {
  HeadlessDriver d(kScreenW, kScreenH);
  const ImFont& font = d.font();
  const std::string long_text = "A rather long choice that cannot fit";
  const FittedText cut = truncate_text(font, font.FontSize, long_text, 80);
  EXPECT_TRUE(cut.cut);
  EXPECT_TRUE(cut.text.ends_with("...")) << cut.text;  // the built-in font has no U+2026
  EXPECT_LE(font.CalcTextSizeA(font.FontSize, FLT_MAX, 0, cut.text.c_str()).x, 80);
  EXPECT_TRUE(long_text.starts_with(cut.text.substr(0, cut.text.size() - 3)));
  EXPECT_EQ(truncate_text(font, font.FontSize, "Short", 80).text, "Short");
  EXPECT_FALSE(truncate_text(font, font.FontSize, "Short", 80).cut);

  struct Case {
    std::string text;
    TextWrapMode wrap;
    bool hover_full_text;
    bool tooltip;
  };
  const Case cases[] = {{long_text, TextWrapMode::Truncate, true, true},
                        {long_text, TextWrapMode::Truncate, false, false},
                        {"Short", TextWrapMode::Truncate, true, false},
                        {long_text, TextWrapMode::Extend, true, false}};
  for (const Case& k : cases) {
    Chooser c = chooser_at(20);
    c.text = k.text;
    c.hover_full_text = k.hover_full_text;
    c.wrap = k.wrap;
    d.frame({}, c.draw());
    d.frame({PointerMoved{c.field().x0 + 5, c.centre_y()}}, c.draw());
    EXPECT_EQ(tooltip_shown(), k.tooltip) << k.text << " " << k.hover_full_text;
    if (k.wrap == TextWrapMode::Truncate) {
      EXPECT_EQ(c.field().width(), 120) << k.text;
    }
    d.frame({PointerGone{}}, c.draw());
  }
}

TEST(PopupField, EmptyTextStillDrawsTheDownArrowAtTheFieldsWidth) {
  HeadlessDriver d(kScreenW, kScreenH);
  Chooser c = chooser_at(20);
  c.text.clear();
  d.frame({}, c.draw());
  EXPECT_EQ(c.field().width(), 120);
  d.frame({}, [](Ui&) {
    ImDrawList& painter = *ImGui::GetForegroundDrawList();
    painter.Flags &= ~ImDrawListFlags_AntiAliasedFill;
    const int first = painter.VtxBuffer.Size;
    draw_combo_arrow(painter, Rect{10, 20, 30, 40}, WidgetVisuals{0, 0, 0xff123456, 0, 0});
    ASSERT_EQ(painter.VtxBuffer.Size - first, 3);
    const ImDrawVert* v = &painter.VtxBuffer[first];
    EXPECT_EQ(std::tuple(v[0].pos.x, v[0].pos.y, v[1].pos.x, v[1].pos.y, v[2].pos.x, v[2].pos.y),
              std::tuple(13.0f, 25.5f, 27.0f, 25.5f, 20.0f, 34.5f));
    EXPECT_EQ(v[0].col, 0xff123456u);
  });
}

// In a dialog window the field's list answers the keys as a combo's does: the arrows (from the entry
// marked as the default focus) and Enter choose, Space on the field opens it, and Escape closes the list
// alone. The popup slot follows each close.
TEST(PopupField, TheKeysChooseInADialogsListAndEscapeClosesOnlyIt) {
  HeadlessDriver driver{800, 600};
  const char* items[] = {"Literal", "Caret", "Unix", "Perl, the entry wider than its field"};
  int chosen = 0, window_escapes = 0;
  Rect field;
  const auto frame = [&](std::vector<Event> events = {}) {
    driver.frame(std::move(events), [&](Ui& ui) {
      ImGui::SetNextWindowPos(ImVec2(100, 100), ImGuiCond_Once);
      ImGui::SetNextWindowSize(ImVec2(400, 300), ImGuiCond_Once);
      ImGui::Begin("Dialog");
      PopupField f(7, std::nullopt);
      f.selected_text = items[chosen];
      f.width = 120;
      f.wrap_mode = TextWrapMode::Truncate;
      field = popup_field(std::move(f), ui, [&](Ui&) {
                for (int i = 0; i < 4; ++i) {
                  if (ImGui::Selectable(items[i], i == chosen)) chosen = i;
                  if (i == chosen) ImGui::SetItemDefaultFocus();
                }
              }).response.rect;
      if (ImGui::IsWindowFocused() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) ++window_escapes;
      ImGui::End();
    });
  };
  const auto key = [&](ToolkitKey k) {
    for (const bool down : {true, false}) frame({KeyEvent{k, k, down, false, {}}});
    for (int i = 0; i < 3; ++i) frame();
  };
  const auto open = [&] { return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId) && driver.ui().open_popup_id(); };
  const auto closed = [&] { return !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId) && !driver.ui().open_popup_id(); };
  frame();
  frame();
  const float x = (field.x0 + field.x1) / 2, y = (field.y0 + field.y1) / 2;
  frame({PointerMoved{x, y}});
  frame({button(x, y, true)});
  frame({button(x, y, false)});
  frame();
  ASSERT_TRUE(open());
  struct Step {
    std::vector<ToolkitKey> keys;
    int chosen;
    bool open;
    int window_escapes;
  };
  using K = ToolkitKey;
  const Step steps[] = {{{K::ArrowDown, K::ArrowDown, K::Enter}, 2, false, 0},
                        {{K::Space}, 2, true, 0},  // the field kept the keyboard
                        {{K::ArrowDown, K::Enter}, 3, false, 0},
                        {{K::Space, K::Escape}, 3, false, 0},  // Escape closes the list alone
                        {{K::Escape}, 3, false, 1}};
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    for (const ToolkitKey k : steps[i].keys) key(k);
    EXPECT_EQ(chosen, steps[i].chosen) << i;
    EXPECT_TRUE(steps[i].open ? open() : closed()) << i;
    EXPECT_EQ(window_escapes, steps[i].window_escapes) << i;
  }

  // A press and its release in one frame pick the entry under them: the popup waits for Dear ImGui's
  // release, a frame later. The popup is as wide as its widest entry.
  frame({PointerMoved{x, y}});
  frame({button(x, y, true)});
  frame({button(x, y, false)});
  frame();
  ASSERT_TRUE(open());
  const ImGuiWindow* popup = ImGui::GetCurrentContext()->OpenPopupStack[0].Window;
  EXPECT_GT(popup->Rect().GetWidth(), ImGui::CalcTextSize(items[3]).x);
  const ImVec2 unix_at(popup->Rect().Min.x + 20, popup->DC.CursorStartPos.y + 2 * (ImGui::GetFontSize() + 4) + 6);
  frame({PointerMoved{unix_at.x, unix_at.y}});
  frame({button(unix_at.x, unix_at.y, true), button(unix_at.x, unix_at.y, false)});
  frame();
  frame();
  EXPECT_EQ(chosen, 2);
  EXPECT_TRUE(closed());
}

}  // namespace
}  // namespace brisa::ui
