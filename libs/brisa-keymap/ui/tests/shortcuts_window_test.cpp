// The Keyboard Shortcuts window driven headless: its size rules and body area, key capture into the
// conflict prompt, the detail pane's capture, the dialog keys, the outcomes, the divider, right-to-left
// mirroring, the second layout pass, Tab through the table, the typed entry and the set bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>

#include <brisa-keymap/chord.hpp>
#include <brisa-keymap/dialog_texts.hpp>
#include <brisa-keymap/set_actions.hpp>
#include <brisa-ui/headless.hpp>

#include "brisa-keymap/shortcuts_window.hpp"
#include "../src/view.hpp"

#include <imgui.h>
#include <imgui_internal.h>

namespace brisa::keymap {
namespace {

using ui::KeyEvent;
using ui::Modifiers;
using ui::ToolkitKey;

CommandSpec spec(std::string id, std::string label, std::string_view chord) {
  CommandSpec s;
  s.call = make_command_call(std::move(id));
  s.label = std::move(label);
  s.defaults.push_back(*parse_chord(chord));
  return s;
}

std::vector<ui::Event> tap(ToolkitKey key, Modifiers mods = {}) {
  return {KeyEvent{key, key, true, false, mods}, KeyEvent{key, key, false, false, mods}};
}

const Modifiers ctrl{.ctrl = true, .command = true};

struct TestTexts : KeymapTexts {
  bool right_to_left = false;
  bool is_right_to_left() const override { return right_to_left; }
};

ui::PointerButtonEvent press(float x, float y, bool down) { return {x, y, ui::PointerButton::Primary, down, {}}; }

class ShortcutsWindow : public ::testing::Test {
 protected:
  std::optional<ShortcutsOutcome> frame(std::vector<ui::Event> events = {}) {
    std::optional<ShortcutsOutcome> outcome;
    boxes.clear();
    driver->frame(std::move(events), [&](ui::Ui& ui) {
      if (state) outcome = show_shortcuts_dialog(ui, ShortcutsHost{keymap, &options, texts, sets ? &*sets : nullptr}, *state);
    });
    if (outcome) outcomes.push_back(*outcome);
    return outcome;
  }
  std::vector<Binding> current(std::string_view id) { return effective_bindings(keymap, make_command_call(std::string(id))); }
  void capture_for(std::string_view id) {
    start_capture(*state, ShortcutsHost{keymap, &options, texts, nullptr},
                  AddOrReplace{make_command_call(std::string(id)), std::nullopt});
  }

  std::unique_ptr<ui::HeadlessDriver> driver = std::make_unique<ui::HeadlessDriver>(1120, 760);
  Keymap keymap = build_keymap({spec("edit.upper", "To Upper Case", "Ctrl+Shift+U"),
                                spec("edit.duplicate", "Duplicate Line", "Ctrl+D"), spec("file.save", "Save", "Ctrl+S")},
                               {}, ChordLayout::Pc);
  // Reports the named widgets' rectangles into `boxes`.
  void watch_widgets() {
    options.automation_hook = [this](std::string_view id, WidgetBox box, std::string_view) {
      boxes[std::string(id)] = box;
    };
  }
  // Clicks the widget last reported under `id`, over three frames.
  void click(const std::string& id) {
    ASSERT_TRUE(boxes.contains(id)) << id;
    const WidgetBox b = boxes.at(id);
    const float x = (b.x0 + b.x1) / 2, y = (b.y0 + b.y1) / 2;
    frame({ui::PointerMoved{x, y}});
    frame({ui::PointerButtonEvent{x, y, ui::PointerButton::Primary, true, {}}});
    frame({ui::PointerButtonEvent{x, y, ui::PointerButton::Primary, false, {}}});
  }
  // Whether the keyboard's highlight lies on the widget last reported under `id`.
  bool keyboard_on(const std::string& id) const {
    const std::optional<ui::Rect> f = ui::keyboard_focus_rect();
    if (!f || !boxes.contains(id)) return false;
    const WidgetBox& b = boxes.at(id);
    return f->x0 >= b.x0 - 2 && f->y0 >= b.y0 - 2 && f->x1 <= b.x1 + 2 && f->y1 <= b.y1 + 2;
  }
  // A store with the built-in sets "Default" (empty, active) and "Classic".
  void lend_sets() {
    builtins = {BuiltinSet{"Default", {}}, BuiltinSet{"Classic", KeymapOverrides{{{"edit.upper", {"F9"}}}, {}}}};
    store.active = "Default";
    sets.emplace(ShortcutSets{store, builtins});
  }

  ShortcutsDialogOptions options;
  TestTexts texts;
  std::map<std::string, WidgetBox> boxes;
  std::vector<ShortcutsOutcome> outcomes;  // every frame's
  SetStore store;
  std::vector<BuiltinSet> builtins;
  std::optional<ShortcutSets> sets;
  std::optional<ShortcutsDialogState> state{std::in_place};
};

TEST(ShortcutsWindowGeometry, SizesFollowTheArea) {
  struct Case {
    float w, h;
    WindowSize largest, smallest, initial;
  };
  const Case cases[] = {{1920, 1080, {1320, 900}, {640, 480}, {1320, 864}},
                        {800, 600, {784, 584}, {640, 480}, {640, 480}},
                        {500, 300, {484, 284}, {484, 284}, {484, 284}},
                        {200, 150, {240, 180}, {240, 180}, {240, 180}}};
  for (const Case& c : cases) {
    const ShortcutsWindowGeometry g = shortcuts_window_geometry(c.w, c.h);
    EXPECT_EQ(g.largest, c.largest) << c.w;
    EXPECT_EQ(g.smallest, c.smallest) << c.w;
    EXPECT_EQ(g.initial, c.initial) << c.w;
  }
}

TEST(ShortcutsBodyArea, RoundsToAThirtySecondBoundsTheSizeAndFallsBackWhenUnbounded) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    ui::Rect available, body;
  };
  const Case cases[] = {
      {{10.01f, 20.02f, 810.04f, 620.07f}, {10, 20.03125f, 810.03125f, 620.0625f}},
      {{100, 100, 50, 40}, {100, 100, 100, 100}},  // a negative size is none
      {{0, 0, 5000, 9000}, {0, 0, 4096, 4096}},
      {{8, 16, inf, inf}, {8, 16, 808, 616}},
  };
  for (const Case& c : cases) {
    const ui::Rect got = view::body_area(c.available);
    EXPECT_FLOAT_EQ(got.x0, c.body.x0) << c.available.x1;
    EXPECT_FLOAT_EQ(got.y0, c.body.y0) << c.available.x1;
    EXPECT_FLOAT_EQ(got.x1, c.body.x1) << c.available.x1;
    EXPECT_FLOAT_EQ(got.y1, c.body.y1) << c.available.x1;
  }
}

// Without editing Ctrl+Z and Enter do nothing, even for a host that has Enter confirm; a current group
// that is not in the list shows an empty "Show:" field.
TEST_F(ShortcutsWindow, WithoutEditingTheDialogKeysChangeNothing) {
  options.allow_key_capture = false;
  options.enter_saves = true;
  watch_widgets();
  frame();
  frame();
  remove_binding(*state, ShortcutsHost{keymap, &options, texts, nullptr}, make_command_call("file.save"),
                 current("file.save").front());
  ASSERT_TRUE(current("file.save").empty());
  frame(tap(ToolkitKey::Escape));  // the search field lets go
  frame();
  frame(tap(ToolkitKey::Z, ctrl));
  frame(tap(ToolkitKey::Enter));
  frame();
  EXPECT_TRUE(current("file.save").empty());
  EXPECT_EQ(state->phase, DialogPhase::Open);
  state->group = CommandGroup{GroupKind::Menu, "Nowhere", "Nowhere"};
  frame();
  const WidgetBox area = boxes.at("shortcuts.area");
  const auto& nodes = driver->ui().access_nodes();
  const auto field = std::ranges::find_if(nodes, [&](const ui::AccessNode& n) {
    return n.role == "combo-box" && std::fabs(n.rect.x0 - area.x0) < 0.5f && std::fabs(n.rect.y0 - area.y0) < 0.5f;
  });
  ASSERT_NE(field, nodes.end());
  EXPECT_EQ(field->label, "");
}

TEST_F(ShortcutsWindow, CapturedChordRaisesThePromptAndTakeItHasTheKeyboard) {
  frame();
  frame();
  capture_for("edit.upper");
  // Enter and Space are captured like any chord, pressing nothing.
  frame(tap(ToolkitKey::D, ctrl));
  ASSERT_TRUE(state->conflict_prompt);
  EXPECT_EQ(state->conflict_prompt->question, "\u26A0 Ctrl+D is used by Duplicate Line");
  frame();
  // The question is read out as it appears.
  const auto& nodes = driver->ui().access_nodes();
  const auto said = std::ranges::find(nodes, state->conflict_prompt->question, &ui::AccessNode::label);
  ASSERT_NE(said, nodes.end());
  EXPECT_TRUE(said->live_polite);
  frame(tap(ToolkitKey::Enter));  // Take It, which the prompt focused
  frame();
  EXPECT_FALSE(state->conflict_prompt);
  EXPECT_TRUE(current("edit.duplicate").empty());
  ASSERT_EQ(current("edit.upper").size(), 2u);
  ASSERT_TRUE(state->message);
  EXPECT_EQ(state->message->text, "Ctrl+D was removed from Duplicate Line");
}

TEST_F(ShortcutsWindow, CtrlZWaitsUntilTheSearchFieldLetGoThenUndoAndRedo) {
  frame();
  frame();
  capture_for("file.save");
  frame(tap(ToolkitKey::K, ctrl));
  ASSERT_EQ(current("file.save").size(), 2u);
  frame(tap(ToolkitKey::Z, ctrl));  // the search field has the keyboard
  EXPECT_EQ(current("file.save").size(), 2u);
  frame(tap(ToolkitKey::Escape));  // leaves the field; not the dialog's Escape
  EXPECT_EQ(state->phase, DialogPhase::Open);
  frame(tap(ToolkitKey::Z, ctrl));
  EXPECT_EQ(current("file.save").size(), 1u);
  frame(tap(ToolkitKey::Y, ctrl));
  EXPECT_EQ(current("file.save").size(), 2u);
  frame(tap(ToolkitKey::Z, ctrl));
  frame(tap(ToolkitKey::Z, Modifiers{.ctrl = true, .shift = true, .command = true}));
  EXPECT_EQ(current("file.save").size(), 2u);
}

// A waiting conflict question blocks nothing: Undo takes back an earlier change while it waits (the
// question then closes, its holders having changed), and the table stays usable. A set prompt does
// block, and stands above the question.
TEST_F(ShortcutsWindow, UndoWorksWhileAConflictQuestionWaitsAndASetPromptStandsAboveIt) {
  watch_widgets();
  frame();
  frame();
  capture_for("file.save");
  frame(tap(ToolkitKey::K, ctrl));
  ASSERT_EQ(current("file.save").size(), 2u);
  capture_for("edit.upper");
  frame(tap(ToolkitKey::D, ctrl));
  ASSERT_TRUE(state->conflict_prompt);
  frame();
  const auto table_enabled = [&] {
    const auto& nodes = driver->ui().access_nodes();
    const auto table = std::ranges::find(nodes, std::string("Commands"), &ui::AccessNode::label);
    return table != nodes.end() && table->enabled;
  };
  EXPECT_TRUE(table_enabled());
  click("shortcuts.undo");
  EXPECT_EQ(current("file.save").size(), 1u);
  // (The keymap changed under the question, so it is put again.)
  capture_for("edit.upper");
  frame(tap(ToolkitKey::D, ctrl));
  ASSERT_TRUE(state->conflict_prompt);
  open_reset_all_prompt(*state);
  frame();
  frame();
  EXPECT_FALSE(table_enabled());
  EXPECT_LT(boxes.at("shortcuts.prompt.yes").y1, boxes.at("shortcuts.conflict.take").y0);
  click("shortcuts.redo");  // disabled while the set prompt waits
  EXPECT_EQ(current("file.save").size(), 1u);
}

// Enter confirms like OK only for a host that turns it on, and only once no control holds the keyboard.
TEST_F(ShortcutsWindow, EnterConfirmsOnlyWhenTheHostAsks) {
  for (const bool confirms : {false, true}) {
    options.enter_saves = confirms;
    driver.reset();
    driver = std::make_unique<ui::HeadlessDriver>(1120, 760);
    state.emplace();
    frame();
    frame();
    frame(tap(ToolkitKey::Enter));  // the search field holds the keyboard, and lets go
    EXPECT_EQ(state->phase, DialogPhase::Open);
    frame();
    frame(tap(ToolkitKey::Enter));
    EXPECT_EQ(state->phase == DialogPhase::Finished, confirms) << confirms;
  }
  EXPECT_TRUE(std::ranges::any_of(outcomes, [](const ShortcutsOutcome& o) { return std::holds_alternative<Applied>(o); }));
}

TEST_F(ShortcutsWindow, EscapeCancelsAndHandsBackCancelledThenChanged) {
  frame();
  frame();
  capture_for("file.save");
  frame(tap(ToolkitKey::K, ctrl));
  frame(tap(ToolkitKey::Escape));  // the search field lets go
  EXPECT_TRUE(std::holds_alternative<Cancelled>(frame(tap(ToolkitKey::Escape)).value()));
  EXPECT_EQ(current("file.save").size(), 1u);
  EXPECT_EQ(state->phase, DialogPhase::Finished);
  EXPECT_TRUE(std::holds_alternative<Changed>(frame().value()));
  EXPECT_FALSE(frame().has_value());
}

// The table's and the detail pane's areas, found among Dear ImGui's windows by name.
const ImGuiWindow* child_window(std::string_view name) {
  for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (std::string_view(w->Name).find(name) != std::string_view::npos) return w;
  ADD_FAILURE() << name;
  return nullptr;
}

ImRect child_rect(std::string_view name) {
  const ImGuiWindow* w = child_window(name);
  return w != nullptr ? w->Rect() : ImRect();
}

TEST_F(ShortcutsWindow, DetailPaneStandsBesideTheTableAndUnderItBelow720Points) {
  struct Case {
    float width;
    bool stacked;
  };
  for (const Case c : {Case{1120, false}, Case{700, true}}) {
    driver.reset();
    driver = std::make_unique<ui::HeadlessDriver>(c.width, 760);
    state.emplace();
    frame();
    frame();
    const ImRect table = child_rect("/table_area"), detail = child_rect("/detail");
    EXPECT_EQ(detail.Min.y >= table.Max.y, c.stacked) << c.width;
    EXPECT_EQ(detail.Min.x >= table.Max.x, !c.stacked) << c.width;
  }
}

TEST_F(ShortcutsWindow, DividerKeepsBothPanesAtLeast120PointsAndMirrorsRightToLeft) {
  struct Case {
    bool right_to_left;
    float to_x;
    const char* narrowed;  // the pane that the drag made as small as it may be
  };
  for (const Case c : {Case{false, 0, "/table_area"}, Case{false, 1120, "/detail"}, Case{true, 0, "/detail"},
                       Case{true, 1120, "/table_area"}}) {
    driver.reset();
    driver = std::make_unique<ui::HeadlessDriver>(1120, 760);
    state.emplace();
    texts.right_to_left = c.right_to_left;
    frame();
    frame();
    const ImRect table = child_rect("/table_area"), detail = child_rect("/detail");
    // Right to left, the detail pane stands on the left.
    EXPECT_EQ(detail.Max.x <= table.Min.x, c.right_to_left);
    const ImRect& left = c.right_to_left ? detail : table;
    const float divider = left.Max.x + 4;
    frame({ui::PointerMoved{divider, left.GetCenter().y}});
    frame({press(divider, left.GetCenter().y, true)});
    frame({ui::PointerMoved{c.to_x, left.GetCenter().y}});
    frame({press(c.to_x, left.GetCenter().y, false)});
    frame();
    EXPECT_NEAR(child_rect(c.narrowed).GetWidth(), 120, 0.5) << c.right_to_left << " " << c.to_x;
  }
}

TEST_F(ShortcutsWindow, RightToLeftTheShortcutsStandLeftOfTheLabelsAndTheButtonsAtTheLeftEdge) {
  watch_widgets();
  std::array<float, 2> edges{};
  for (const bool right_to_left : {false, true}) {
    texts.right_to_left = right_to_left;
    frame();
    frame();
    const WidgetBox row = boxes.at("shortcuts.row.file.save"), chip = boxes.at("shortcuts.cell.file.save.0");
    const WidgetBox reset = boxes.at("shortcuts.reset.file.save");
    const float middle = (row.x0 + row.x1) / 2;
    EXPECT_EQ(chip.x1 < middle, right_to_left);
    EXPECT_NEAR(right_to_left ? reset.x0 - row.x0 : row.x1 - reset.x1, 2, 0.01) << right_to_left;
    // The filter row and the bottom row read from the right edge too.
    const auto before = [&](const char* first, const char* second) {
      const WidgetBox a = boxes.at(first), b = boxes.at(second);
      return right_to_left ? a.x0 >= b.x1 : a.x1 <= b.x0;
    };
    EXPECT_TRUE(before("shortcuts.area", "shortcuts.filter")) << right_to_left;
    EXPECT_TRUE(before("shortcuts.filter", "shortcuts.search")) << right_to_left;
    EXPECT_TRUE(before("shortcuts.search", "shortcuts.searchKey")) << right_to_left;
    EXPECT_TRUE(before("shortcuts.undo", "shortcuts.redo")) << right_to_left;
    EXPECT_TRUE(before("shortcuts.summarize", "shortcuts.cancel")) << right_to_left;
    EXPECT_TRUE(before("shortcuts.cancel", "shortcuts.ok")) << right_to_left;
    // Right to left, OK stands where Undo stood left to right, and the other way round.
    const WidgetBox ok = boxes.at("shortcuts.ok"), undo = boxes.at("shortcuts.undo");
    if (!right_to_left) {
      edges = {undo.x0, ok.x1};
    } else {
      EXPECT_NEAR(ok.x0, edges[0], 1);
      EXPECT_NEAR(undo.x1, edges[1], 1);
    }
  }
}

TEST_F(ShortcutsWindow, AMessageShortensTheTableInTheSameFrame) {
  frame();
  frame();
  const float before = child_rect("/table_area").GetHeight();
  state->message = DialogMessage::warning("Escape cannot be assigned");
  frame();
  EXPECT_LT(child_rect("/table_area").GetHeight(), before - 10);
  EXPECT_EQ(driver->ui().relayout_reason(), "shortcuts dialog: height of the bars under the table");
  // The message line is a polite live region.
  const auto& nodes = driver->ui().access_nodes();
  const auto line = std::ranges::find(nodes, std::string("\u26A0 Escape cannot be assigned"), &ui::AccessNode::label);
  ASSERT_NE(line, nodes.end());
  EXPECT_TRUE(line->live_polite);
  // A settled layout asks for no second pass.
  const float settled = state->bars_height;
  frame();
  EXPECT_EQ(state->bars_height, settled);
}

// The three lists by keys and pointer: the arrows and Enter choose in an open list, and Escape with a
// list open closes only the list.
TEST_F(ShortcutsWindow, ListsChooseByKeysAndEscapeWithAListOpenLeavesTheDialog) {
  ScopeConfig scopes;
  scopes.panels = {"Terminal"};
  keymap = build_keymap({spec("edit.upper", "To Upper Case", "Ctrl+Shift+U"), spec("file.save", "Save", "Ctrl+S")},
                        scopes, ChordLayout::Pc);
  watch_widgets();
  frame();
  frame();
  const auto list_open = [&] { return driver->ui().open_popup_id().has_value(); };
  // From the search field back to "Filter:", Enter opens it, Down and Enter take With Shortcut.
  for (const ToolkitKey key : {ToolkitKey::Tab, ToolkitKey::Enter, ToolkitKey::ArrowDown, ToolkitKey::Enter}) {
    frame(tap(key, key == ToolkitKey::Tab ? Modifiers{.shift = true} : Modifiers{}));
    frame();
  }
  EXPECT_EQ(state->filter, ShortcutFilter::WithShortcut);
  EXPECT_FALSE(list_open());

  // "Show:" lists its groups under their keys; Escape closes the list, a second Escape the dialog.
  click("shortcuts.area");
  frame();
  ASSERT_TRUE(list_open());
  EXPECT_TRUE(boxes.contains("shortcuts.area.all"));
  ASSERT_TRUE(boxes.contains("shortcuts.area.other"));
  frame(tap(ToolkitKey::Escape));
  frame();
  EXPECT_FALSE(list_open());
  EXPECT_EQ(state->phase, DialogPhase::Open);
  click("shortcuts.area");
  frame();
  click("shortcuts.area.other");
  frame();
  EXPECT_EQ(state->group.kind, GroupKind::Other);
  EXPECT_FALSE(list_open());

  // "Context:" offers Default, then Terminal.
  select_command(*state, make_command_call("edit.upper"));
  frame();
  frame();
  click("shortcuts.context");
  frame();
  ASSERT_TRUE(list_open());
  frame(tap(ToolkitKey::ArrowDown));
  frame();
  frame(tap(ToolkitKey::Enter));
  frame();
  EXPECT_EQ(state->capture_scope, "Terminal");
  EXPECT_FALSE(list_open());
  EXPECT_TRUE(outcomes.empty());
  EXPECT_TRUE(std::holds_alternative<Cancelled>(frame(tap(ToolkitKey::Escape)).value()));
}

// Groups as tabs: those that fit, the current one always among them, the rest under More; right to left
// the tabs run from the right edge with More on the left.
TEST_F(ShortcutsWindow, GroupTabsKeepTheCurrentGroupAndPutTheRestUnderMore) {
  options.area_tabs = true;
  for (int i = 0; i < 40; ++i)
    options.groups.extra_groups.push_back(
        {"g" + std::to_string(i), "Group " + std::to_string(i), [](const CommandSpec& s) { return s.call.id == "file.save"; }});
  watch_widgets();
  const auto more_button = [&]() -> const ui::AccessNode* {
    const auto& nodes = driver->ui().access_nodes();
    const auto it = std::ranges::find(nodes, std::string("menu-button"), &ui::AccessNode::role);
    return it != nodes.end() ? &*it : nullptr;
  };
  for (const bool right_to_left : {false, true}) {
    texts.right_to_left = right_to_left;
    state.emplace();
    frame();
    frame();
    EXPECT_FALSE(boxes.contains("shortcuts.area"));  // no "Show:" list beside them
    ASSERT_TRUE(boxes.contains("shortcuts.area.all"));
    ASSERT_TRUE(boxes.contains("shortcuts.area.g0"));
    EXPECT_FALSE(boxes.contains("shortcuts.area.g39"));
    const WidgetBox all = boxes.at("shortcuts.area.all"), next = boxes.at("shortcuts.area.g0");
    EXPECT_EQ(right_to_left ? all.x0 >= next.x1 : all.x1 <= next.x0, true) << right_to_left;
    EXPECT_GE(all.x1 - all.x0, 48);
    const ui::AccessNode* more = more_button();
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->label, "More");
    EXPECT_EQ(right_to_left ? more->rect.x1 <= next.x0 : more->rect.x0 >= next.x1, true) << right_to_left;

    set_group_selection(*state, state->groups.back());
    frame();
    frame();
    EXPECT_TRUE(boxes.contains("shortcuts.area.g39"));
    click("shortcuts.area.all");
    EXPECT_EQ(state->group.kind, GroupKind::All);
  }

  // More lists the hidden groups in order: its first entry is the first group without a tab.
  frame();
  const ui::Rect more = more_button()->rect;
  std::string first_hidden;
  for (const CommandGroup& g : state->groups)
    if (first_hidden.empty() && !boxes.contains("shortcuts.area." + group_key(g))) first_hidden = g.payload;
  ASSERT_FALSE(first_hidden.empty());
  const float mx = (more.x0 + more.x1) / 2, my = (more.y0 + more.y1) / 2;
  frame({ui::PointerMoved{mx, my}});
  frame({press(mx, my, true)});
  frame({press(mx, my, false)});
  frame();
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  ASSERT_EQ(g.OpenPopupStack.Size, 1);
  const ImRect menu = g.OpenPopupStack[0].Window->Rect();
  const float ex = menu.Min.x + 20, ey = menu.Min.y + g.Style.WindowPadding.y + ImGui::GetFontSize() / 2;
  frame({ui::PointerMoved{ex, ey}});
  frame({press(ex, ey, true)});
  frame({press(ex, ey, false)});
  frame();
  EXPECT_EQ(state->group.payload, first_hidden);
  EXPECT_TRUE(boxes.contains("shortcuts.area." + first_hidden));
}

std::u32string shown_text(const ui::Galley& g) {
  std::u32string out;
  for (const ui::GalleyRow& row : g.rows)
    for (const ui::GalleyGlyph& glyph : row.glyphs) out += glyph.c;
  return out;
}

TEST(ElideToWidth, CutsTheEndOrRightToLeftTheStart) {
  ui::HeadlessDriver driver;
  const ImFont& font = driver.font();
  const float w = font.GetCharAdvance('M');  // the built-in font is monospaced
  struct Case {
    std::string_view text;
    float width;
    bool right_to_left;
    std::u32string shown;
    bool elided;
  };
  const Case cases[] = {
      {"Duplicate", 9 * w + 0.5f, false, U"Duplicate", false},  // half a point over still fits
      {"Duplicate", 6 * w, false, U"Dupli\u2026", true},
      {"Duplicate", 6 * w, true, U"\u2026icate", true},
      {"D", -5, true, U"\u2026", true},  // a negative width counts as 0; at least one character goes
      {"D", -5, false, U"\u2026", true},
  };
  for (const Case& c : cases) {
    const view::ElidedText e = view::elide_to_width(font, 13, c.text, 0xFFFFFFFF, c.width, c.right_to_left);
    EXPECT_EQ(shown_text(e.galley), c.shown) << c.text << " " << c.width;
    EXPECT_EQ(e.elided, c.elided) << c.text << " " << c.width;
    EXPECT_EQ(e.galley.rows.size(), 1u);
  }
}

TEST_F(ShortcutsWindow, TypedEntryProposesAChordOrShowsWhyNot) {
  watch_widgets();
  frame();
  select_command(*state, make_command_call("file.save"));
  frame();
  frame();
  click("shortcuts.typeLink");
  frame();  // the field asks for the keyboard
  frame();  // and has it
  ASSERT_TRUE(state->typed_text);
  frame({ui::TextEvent{"Ctrl+Foo"}});
  frame(tap(ToolkitKey::Enter));
  frame();
  EXPECT_EQ(state->typed_text, "Ctrl+Foo");
  EXPECT_EQ(state->typed_error, "unknown key Foo");
  EXPECT_FALSE(state->pending);
  // The field kept the keyboard: the text is put right without a click.
  frame();
  for (int i = 0; i < 8; ++i) {
    frame(tap(ToolkitKey::Backspace));
    frame();
  }
  frame({ui::TextEvent{"Ctrl+Q"}});
  frame(tap(ToolkitKey::Enter));
  frame();
  EXPECT_FALSE(state->typed_text);
  EXPECT_FALSE(state->typed_error);
  ASSERT_TRUE(state->pending);
  EXPECT_EQ(state->pending->binding.chord, parse_chord("Ctrl+Q")->chord);
  EXPECT_TRUE(current("file.save").size() == 1u);  // proposed, not assigned
  EXPECT_EQ(state->phase, DialogPhase::Open);
}

TEST_F(ShortcutsWindow, ABuiltInSetCannotBeRenamedAndANewSetTakesATrimmedName) {
  lend_sets();
  watch_widgets();
  frame();
  frame();
  ASSERT_TRUE(boxes.contains("shortcuts.set"));
  EXPECT_FALSE(boxes.contains("shortcuts.set.more"));  // 1120 points hold every action
  click("shortcuts.set.rename");  // disabled while "Default" is active
  EXPECT_FALSE(state->set_form);
  click("shortcuts.set.new");
  frame();
  frame();
  ASSERT_TRUE(state->set_form);
  EXPECT_EQ(state->set_form->mode, SetForm::NewFromCurrent);
  // 65 characters are too many: Enter does nothing.
  frame({ui::TextEvent{std::string(65, 'x')}});
  frame(tap(ToolkitKey::Enter));
  frame();
  ASSERT_TRUE(state->set_form);
  EXPECT_TRUE(store.custom.empty());
  click("shortcuts.setForm.name");
  frame(tap(ToolkitKey::A, ctrl));
  frame();
  frame({ui::TextEvent{"  Mine  "}});
  frame(tap(ToolkitKey::Enter));
  frame();
  EXPECT_FALSE(state->set_form);
  EXPECT_TRUE(store.custom.contains("Mine"));
  EXPECT_EQ(store.active, "Mine");
  // A custom set may be renamed; Escape in the form's field cancels it.
  click("shortcuts.set.rename");
  frame();
  frame();
  ASSERT_TRUE(state->set_form);
  EXPECT_EQ(state->set_form->name, "Mine");
  frame(tap(ToolkitKey::Escape));
  frame();
  EXPECT_FALSE(state->set_form);
  EXPECT_EQ(state->phase, DialogPhase::Open);
}

TEST_F(ShortcutsWindow, ANarrowSetBarPutsTheLastActionsUnderMore) {
  lend_sets();
  watch_widgets();
  driver = std::make_unique<ui::HeadlessDriver>(560, 760);
  frame();
  frame();
  ASSERT_TRUE(boxes.contains("shortcuts.set.more"));
  EXPECT_TRUE(boxes.contains("shortcuts.set.new"));
  EXPECT_FALSE(boxes.contains("shortcuts.set.import"));  // the last ones went first
  EXPECT_GT(boxes.at("shortcuts.set.more").x0, boxes.at("shortcuts.set.new").x1);
  click("shortcuts.set.more");
  frame();
  click("shortcuts.set.import");
  frame();
  EXPECT_TRUE(std::ranges::any_of(outcomes, [](const ShortcutsOutcome& o) { return std::holds_alternative<OpenSetFile>(o); }));
}

TEST_F(ShortcutsWindow, AChangedSetIsRevertedOrSavedAndASwitchAsksFirst) {
  lend_sets();
  watch_widgets();
  frame();
  frame();
  const auto change = [&] {
    capture_for("file.save");
    frame(tap(ToolkitKey::K, ctrl));
    ASSERT_EQ(current("file.save").size(), 2u);
  };
  change();
  click("shortcuts.set.revert");
  EXPECT_EQ(current("file.save").size(), 1u);
  // A built-in set is not changed: saving makes the custom set.
  change();
  click("shortcuts.set.save");
  EXPECT_EQ(store.active, "Custom");
  ASSERT_TRUE(store.custom.contains("Custom"));
  EXPECT_EQ(store.custom.at("Custom").overrides.at("file.save"), (std::vector<std::string>{"Ctrl+S", "Ctrl+K"}));
  // Unsaved changes make a switch ask first; while it asks, the set bar does not react.
  capture_for("edit.upper");
  frame(tap(ToolkitKey::J, ctrl));
  request_set_action(*state, make_shortcuts_context(*state, ShortcutsHost{keymap, &options, texts, &*sets}),
                     SetAction{SetAction::Switch, "Classic", {}});
  frame();
  ASSERT_TRUE(state->prompt);
  click("shortcuts.set.new");
  EXPECT_FALSE(state->set_form);
  EXPECT_EQ(store.active, "Custom");
}

TEST_F(ShortcutsWindow, ExportOffersTheHostFormatsAndTheSetListSwitches) {
  lend_sets();
  options.sets.export_formats = {HostFormat{"csv", "CSV"}};
  watch_widgets();
  frame();
  frame();
  const auto requested = [&](auto kind) {
    return std::ranges::any_of(outcomes, [](const ShortcutsOutcome& o) { return std::holds_alternative<decltype(kind)>(o); });
  };
  click("shortcuts.set.export");
  frame();
  click("shortcuts.set.export.csv");
  EXPECT_TRUE(requested(ExportSetSnapshot{}));
  click("shortcuts.set.export");
  frame();
  click("shortcuts.set.export.json");
  EXPECT_TRUE(requested(SaveSetFile{}));
  // The chooser lists "Default", then "Classic", chosen here by the keyboard.
  click("shortcuts.set");
  frame();
  frame(tap(ToolkitKey::ArrowDown));
  frame();
  frame(tap(ToolkitKey::Enter));
  frame();
  EXPECT_EQ(store.active, "Classic");
  EXPECT_EQ(effective_bindings(keymap, make_command_call("edit.upper")).front().chord, parse_chord("F9")->chord);
}


ImportKey import_key(std::string text) {
  ImportKey k;
  k.read = *parse_chord_str(text);
  k.text = std::move(text);
  return k;
}

ImportItem import_item(std::uint64_t line, std::optional<std::string> menu, std::string name, std::string chord) {
  ImportItem item;
  item.line = line;
  item.menu = std::move(menu);
  item.path = {std::move(name)};
  item.keys = {import_key(std::move(chord))};
  return item;
}

// A review with one change, one suggestion and one item that matches nothing, over commands with menus.
class ImportSheet : public ShortcutsWindow {
 protected:
  void SetUp() override {
    std::vector<CommandSpec> specs{spec("edit.upper", "To Upper Case", "Ctrl+Shift+U"),
                                   spec("edit.duplicate", "Duplicate Line", "Ctrl+D"), spec("file.save", "Save", "Ctrl+S")};
    specs[0].menu_paths = {{"Edit", "To Upper Case"}};
    specs[1].menu_paths = {{"Edit", "Duplicate Line"}};
    specs[2].menu_paths = {{"File", "Save"}};
    keymap = build_keymap(std::move(specs), {}, ChordLayout::Pc);
    driver = std::make_unique<ui::HeadlessDriver>(
        1120, 760, ui::PlatformHooks{{}, [this](const std::string& text) { clipboard = text; }});
    watch_widgets();
  }
  void open(bool with_sets) {
    if (with_sets) lend_sets();
    ImportReviewInput input;
    input.items = {import_item(1, "File", "Save", "F2"), import_item(2, std::nullopt, "Duplicate Lne", "F3"),
                   import_item(3, std::nullopt, "Qqqq Zzzz", "F4")};
    input.options.suggest = true;
    input.file_set_name = "Theirs";
    frame();
    open_import_review(*state, make_shortcuts_context(*state, host()), std::move(input));
    frame();
    frame();
  }
  ShortcutsHost host() { return ShortcutsHost{keymap, &options, texts, sets ? &*sets : nullptr}; }
  std::string clipboard;
};

TEST_F(ImportSheet, TheReviewTakesTheTablesPlaceAndASuggestionIsChosen) {
  open(true);
  ASSERT_TRUE(state->review);
  EXPECT_EQ(state->review->name_field, "Theirs");
  const ImportSheetRows& rows = *state->review->rows;
  ASSERT_EQ(rows.sections[0].rows.size(), 1u);
  EXPECT_EQ(rows.sections[0].rows[0].summary, "Save: F2");
  ASSERT_EQ(rows.sections[1].rows.size(), 1u);
  EXPECT_EQ(rows.sections[2].rows.size(), 2u);  // not matched, the suggested item too
  EXPECT_EQ(import_summary_text(state->review->result, texts), "1 command will change · 2 items not matched");
  EXPECT_TRUE(boxes.contains("shortcuts.import.suggestion.0"));
  EXPECT_TRUE(boxes.contains("shortcuts.import.name"));
  // OK waits while the review is open; Cancel stays.
  click("shortcuts.ok");
  EXPECT_EQ(state->phase, DialogPhase::Open);
  // The chooser lists the candidates; a click picks the first.
  click("shortcuts.import.suggestion.0");
  frame();
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ASSERT_EQ(g.OpenPopupStack.Size, 1);
  const ImGuiWindow* list = g.OpenPopupStack[0].Window;
  ASSERT_TRUE(list != nullptr && list->Active);
  const float x = list->Pos.x + 20, y = list->Pos.y + ImGui::GetStyle().WindowPadding.y + 4;
  frame({ui::PointerMoved{x, y}});
  frame({press(x, y, true)});
  frame({press(x, y, false)});
  frame();
  ASSERT_TRUE(state->review);
  EXPECT_EQ(state->review->result.planned.size(), 2u);
  EXPECT_TRUE(state->review->rows->sections[1].rows.empty());  // the Suggestions heading is gone
  EXPECT_FALSE(boxes.contains("shortcuts.import.suggestion.0"));
  // An empty name is refused with a store.
  state->review->name_field.clear();
  frame();
  click("shortcuts.import.ok");
  EXPECT_FALSE(state->review->applied);
  state->review->name_field = "Mine";
  frame();
  click("shortcuts.import.ok");
  frame();
  ASSERT_TRUE(state->review && state->review->applied);
  EXPECT_EQ(store.active, "Mine");
  EXPECT_EQ(current("file.save").front().chord, parse_chord("F2")->chord);
  click("shortcuts.import.copy");
  EXPECT_EQ(clipboard.substr(0, clipboard.find('\n')), "Imported as \u201cMine\u201d");
  EXPECT_NE(clipboard.find("2 commands changed"), std::string::npos);
  click("shortcuts.import.done");
  frame();
  EXPECT_FALSE(state->review);
  EXPECT_FALSE(boxes.contains("shortcuts.import.done"));
}

TEST_F(ImportSheet, WithoutAStoreTheImportIsOneUndoableStepAndCancelLeavesNothing) {
  open(false);
  click("shortcuts.import.cancel");
  frame();
  EXPECT_FALSE(state->review);
  EXPECT_EQ(current("file.save").front().chord, parse_chord("Ctrl+S")->chord);
  open(false);
  ASSERT_TRUE(boxes.contains("shortcuts.import.ok"));
  click("shortcuts.import.ok");
  frame();
  ASSERT_TRUE(state->review && state->review->applied);
  EXPECT_EQ(current("file.save").front().chord, parse_chord("F2")->chord);
  click("shortcuts.import.done");
  frame();
  click("shortcuts.undo");
  EXPECT_EQ(current("file.save").front().chord, parse_chord("Ctrl+S")->chord);
}

// 20,000 rows: only those in view are laid out, and scrolling reaches the last.
TEST_F(ImportSheet, ALongReviewScrollsToItsLastRow) {
  ImportReviewInput input;
  for (std::uint64_t i = 0; i < 20000; ++i) input.items.push_back(import_item(i + 1, std::nullopt, "Nope" + std::to_string(i), "F5"));
  frame();
  open_import_review(*state, make_shortcuts_context(*state, host()), std::move(input));
  frame();
  ASSERT_EQ(state->review->rows->heights.size(), 20001u);
  const int first = driver->vertex_count();
  ImGuiWindow* list = nullptr;
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (std::string_view(w->Name).find("/review_") != std::string_view::npos) list = w;
  ASSERT_NE(list, nullptr);
  ImGui::SetScrollY(list, 1e9f);
  frame();
  frame();
  EXPECT_LT(driver->vertex_count(), first * 3);
  EXPECT_GT(list->ScrollMax.y, 20000 * ImGui::GetTextLineHeight());
}


TEST(KeyboardView, GeometryAndToggleRules) {
  const view::KeyboardLayout narrow = view::keyboard_layout(ui::Rect{0, 0, 320, 1000}, false);
  EXPECT_EQ(narrow.side, 160);
  EXPECT_EQ(narrow.keyboard.width(), 148);
  EXPECT_EQ(narrow.unit, 8);
  const view::KeyboardLayout mirrored = view::keyboard_layout(ui::Rect{0, 0, 2000, 100}, true);
  EXPECT_EQ(mirrored.panel.x0, 0);
  EXPECT_EQ(mirrored.panel.x1, 320);
  EXPECT_EQ(mirrored.keyboard.x0, 332);
  EXPECT_EQ(mirrored.unit, 16);  // the height limits it
  struct Sizes {
    float unit, font, inset, margin;
  };
  for (const Sizes c : {Sizes{20, 7, 1, 2}, Sizes{60, 12, 2, 4}, Sizes{30, 7.8f, 1.5f, 3}}) {
    const view::KeyCapSizes got = view::key_cap_sizes(c.unit);
    EXPECT_FLOAT_EQ(got.font, c.font) << c.unit;
    EXPECT_FLOAT_EQ(got.inset, c.inset) << c.unit;
    EXPECT_FLOAT_EQ(got.margin, c.margin) << c.unit;
  }
  // Held Shift with its toggle off: a click does nothing; with it on, the click turns it off.
  std::array<bool, 4> toggles{};
  const std::array<bool, 4> shift_held{false, false, false, true};
  view::apply_modifier_toggle(toggles, shift_held, 3);
  EXPECT_FALSE(toggles[3]);
  view::apply_modifier_toggle(toggles, {}, 3);
  EXPECT_TRUE(toggles[3]);
  view::apply_modifier_toggle(toggles, shift_held, 3);
  EXPECT_FALSE(toggles[3]);
}

TEST(KeyboardView, TheKeyListRunsFromNoModifiersToCtrlThenById) {
  const Keymap keymap = build_keymap({spec("z.ctrl-shift", "A", "Ctrl+Shift+K"), spec("z.ctrl", "B", "Ctrl+K"),
                                      spec("z.shift", "C", "Shift+K"), spec("z.plain", "D", "K"),
                                      spec("a.plain", "E", "K"), spec("z.alt", "F", "Alt+K")},
                                     {}, ChordLayout::Pc);
  std::shared_ptr<const KeyIndex> slot;
  std::vector<std::string> ids;
  for (const view::KeyListEntry& e : view::key_list_entries(*commands_by_key(slot, keymap), keymap, key::A + 10))
    ids.push_back(e.use.call.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a.plain", "z.plain", "z.shift", "z.alt", "z.ctrl", "z.ctrl-shift"}));
}

class KeyboardPane : public ShortcutsWindow {
 protected:
  void SetUp() override {
    options.keyboard_view = true;
    options.automation_hook = [this](std::string_view id, WidgetBox box, std::string_view label) {
      boxes[std::string(id)] = box;
      labels[std::string(id)] = label;
    };
    keymap = build_keymap({spec("edit.upper", "To Upper Case", "Ctrl+K"), spec("edit.duplicate", "Duplicate Line", "Ctrl+D"),
                           spec("file.save", "Save", "Ctrl+S"), spec("view.page", "Page", "PageUp")},
                          {}, ChordLayout::Pc);
    frame();
    frame();
  }
  std::map<std::string, std::string> labels;
};

TEST_F(KeyboardPane, CtrlRecoloursTheKeysAndAssignBindsTheSelectedKey) {
  ASSERT_TRUE(boxes.contains("shortcuts.key.K"));
  EXPECT_TRUE(boxes.contains("shortcuts.keyboard"));
  EXPECT_TRUE(boxes.contains("shortcuts.mod.cmd"));
  EXPECT_FALSE(boxes.contains("shortcuts.mod.ctrl"));  // Ctrl is Cmd on a PC
  EXPECT_EQ(labels.at("shortcuts.key.K"), "K");
  EXPECT_EQ(labels.at("shortcuts.key.PageUp"), "Page Up: Page");
  EXPECT_EQ(labels.at("shortcuts.mod.cmd"), "Ctrl");
  // Held Ctrl shows what Ctrl+K does; while a capture runs, held keys do not count.
  const ui::KeyEvent ctrl_down{ToolkitKey::ControlLeft, ToolkitKey::ControlLeft, true, false, ctrl};
  frame({ctrl_down});
  EXPECT_EQ(labels.at("shortcuts.key.K"), "Ctrl+K: To Upper Case");
  capture_for("file.save");
  frame();
  EXPECT_EQ(labels.at("shortcuts.key.K"), "K");
  cancel_capture(*state);
  state->selected.reset();  // the capture had selected its command
  frame({ui::KeyEvent{ToolkitKey::ControlLeft, ToolkitKey::ControlLeft, false, false, {}}});
  EXPECT_EQ(labels.at("shortcuts.key.K"), "K");
  // The toggle holds Ctrl on; K is selected; Assign gives the saved command Ctrl+K and asks about the holder.
  click("shortcuts.mod.cmd");
  frame();
  EXPECT_TRUE(state->modifier_toggles[0]);
  EXPECT_EQ(labels.at("shortcuts.key.K"), "Ctrl+K: To Upper Case");
  click("shortcuts.key.K");
  frame();
  EXPECT_EQ(state->selected_key, key::A + 10);
  ASSERT_TRUE(boxes.contains("shortcuts.assignKey"));
  click("shortcuts.assignKey");
  EXPECT_FALSE(state->conflict_prompt);  // no command selected: nothing
  select_command(*state, make_command_call("file.save"));
  frame();
  click("shortcuts.assignKey");
  ASSERT_TRUE(state->conflict_prompt);
  EXPECT_EQ(state->conflict_prompt->question, "\u26A0 Ctrl+K is used by To Upper Case");
  // The Keyboard toggle hides the view.
  cancel_conflict_prompt(*state);
  click("shortcuts.keyboard");
  frame();
  EXPECT_TRUE(state->keyboard_hidden);
  EXPECT_FALSE(boxes.contains("shortcuts.key.K"));
}

// The table's keys after a click on a row hands it the keyboard: Down and Up move the selection, Right
// and Left the focused chip (never past either end), Delete removes the focused chip, not the first,
// and Enter captures in place of the focused one.
TEST_F(ShortcutsWindow, TableKeysMoveBetweenChipsAndDeleteTheFocusedOne) {
  keymap = build_keymap({spec("edit.upper", "To Upper Case", "Ctrl+Shift+U"), spec("file.save", "Save", "Ctrl+S")}, {},
                        ChordLayout::Pc);
  set_overrides(keymap, KeymapOverrides{{{"file.save", {"Ctrl+S", "F2", "F3"}}}, {}});
  watch_widgets();
  frame();
  frame();
  click("shortcuts.row.edit.upper");
  frame();
  EXPECT_EQ(state->selected, make_command_call("edit.upper"));
  frame(tap(ToolkitKey::ArrowDown));
  EXPECT_EQ(state->selected, make_command_call("file.save"));
  frame(tap(ToolkitKey::ArrowDown));  // the last row stays
  EXPECT_EQ(state->selected, make_command_call("file.save"));
  struct Step {
    ToolkitKey key;
    std::size_t focus;
  };
  for (const Step s : {Step{ToolkitKey::ArrowLeft, 0}, Step{ToolkitKey::ArrowRight, 1}, Step{ToolkitKey::ArrowRight, 2},
                       Step{ToolkitKey::ArrowRight, 2}, Step{ToolkitKey::ArrowLeft, 1}}) {
    frame(tap(s.key));
    EXPECT_EQ(state->shortcut_focus, s.focus);
  }
  frame(tap(ToolkitKey::Delete));
  frame();
  const std::vector<Binding> left = current("file.save");
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].chord, parse_chord("Ctrl+S")->chord);
  EXPECT_EQ(left[1].chord, parse_chord("F3")->chord);
  EXPECT_EQ(state->shortcut_focus, 0u);
  frame(tap(ToolkitKey::ArrowRight));
  frame(tap(ToolkitKey::Enter));
  ASSERT_TRUE(state->capture);
  const auto* target = std::get_if<AddOrReplace>(&*state->capture);
  ASSERT_NE(target, nullptr);
  ASSERT_TRUE(target->replaced);
  EXPECT_EQ(target->replaced->chord, parse_chord("F3")->chord);
  // The capture's placeholder takes the chip's place.
  frame();
  EXPECT_TRUE(std::ranges::any_of(driver->ui().access_nodes(),
                                  [](const ui::AccessNode& n) { return n.label == "Save: press keys"; }));
}

// A click on a chip captures in its place and gives the table the keyboard; taking the keyboard
// elsewhere ends the capture with nothing changed.
TEST_F(ShortcutsWindow, AChipClickCapturesUntilTheTableLosesTheKeyboard) {
  watch_widgets();
  frame();
  frame();
  click("shortcuts.cell.file.save.0");
  frame();
  ASSERT_TRUE(state->capture);
  EXPECT_EQ(std::get<AddOrReplace>(*state->capture).replaced->chord, parse_chord("Ctrl+S")->chord);
  click("shortcuts.search");
  frame();
  EXPECT_FALSE(state->capture);
  ASSERT_EQ(current("file.save").size(), 1u);
  EXPECT_EQ(current("file.save")[0].chord, parse_chord("Ctrl+S")->chord);
}

// The detail pane's capture lasts while its field holds the keyboard: a click on a row or on the search
// field ends it, and a chord pressed afterwards goes nowhere (it used to be proposed for the command
// the capture began on while another one was shown).
TEST_F(ShortcutsWindow, TheDetailCaptureEndsWhenItsFieldLosesTheKeyboard) {
  keymap = build_keymap({spec("view.tab-4", "Tab 4", "Alt+4"), spec("edit.line-0", "Line 0", "F6")}, {},
                        ChordLayout::Pc);
  watch_widgets();
  const Modifiers all{.alt = true, .ctrl = true, .shift = true, .command = true};
  for (const char* elsewhere : {"shortcuts.row.edit.line-0", "shortcuts.search"}) {
    state.emplace();
    frame();
    select_command(*state, make_command_call("view.tab-4"));
    frame();
    frame();
    click("shortcuts.new");
    ASSERT_TRUE(state->capture) << elsewhere;
    EXPECT_TRUE(std::ranges::any_of(driver->ui().access_nodes(), [](const ui::AccessNode& n) {
      return n.label == "New shortcut: press keys";
    }));
    click(elsewhere);
    frame();
    EXPECT_FALSE(state->capture) << elsewhere;
    frame(tap(ToolkitKey::Y, all));
    frame();
    EXPECT_FALSE(state->pending) << elsewhere;
    EXPECT_FALSE(state->capture) << elsewhere;
    EXPECT_EQ(current("view.tab-4").size(), 1u) << elsewhere;
    EXPECT_EQ(current("edit.line-0").size(), 1u) << elsewhere;
  }
  EXPECT_EQ(state->phase, DialogPhase::Open);
}

// The field starts a capture when the keyboard reaches it and shows the chord it proposed; Escape ends
// the capture and leaves the keyboard on the field, free to move on with Tab.
TEST_F(ShortcutsWindow, TheDetailCaptureStartsWhenTheKeyboardReachesItsField) {
  watch_widgets();
  frame();
  frame();
  click("shortcuts.row.file.save");
  frame(tap(ToolkitKey::ArrowUp));  // the keyboard shows
  frame();
  ASSERT_TRUE(state->selected);
  const CommandCall shown = *state->selected;
  for (int i = 0; i < 4 && !state->capture; ++i) {
    frame(tap(ToolkitKey::Tab));
    frame();
  }
  ASSERT_TRUE(state->capture);
  EXPECT_TRUE(keyboard_on("shortcuts.new"));
  EXPECT_EQ(std::get<PendingFor>(*state->capture).command, shown);
  EXPECT_FLOAT_EQ(boxes.at("shortcuts.new").x1 - boxes.at("shortcuts.new").x0, 160);
  frame(tap(ToolkitKey::Escape));
  frame();
  EXPECT_FALSE(state->capture);
  EXPECT_TRUE(keyboard_on("shortcuts.new"));
  frame(tap(ToolkitKey::Tab));
  frame();
  EXPECT_FALSE(state->capture);
  EXPECT_TRUE(keyboard_on("shortcuts.typeLink"));
  click("shortcuts.new");
  frame(tap(ToolkitKey::J, ctrl));
  frame();
  ASSERT_TRUE(state->pending);
  EXPECT_EQ(state->pending->command, shown);
  EXPECT_TRUE(std::ranges::any_of(driver->ui().access_nodes(),
                                  [](const ui::AccessNode& n) { return n.label == "New shortcut: Ctrl+J"; }));
  EXPECT_EQ(state->phase, DialogPhase::Open);
}

// A row is selected by the first click right after the search text was typed and cleared again.
TEST_F(ShortcutsWindow, ARowClickedRightAfterTheSearchWasClearedIsSelected) {
  watch_widgets();
  frame();
  frame();
  click("shortcuts.search");
  frame({ui::TextEvent{"sa"}});
  frame(tap(ToolkitKey::Backspace));
  frame(tap(ToolkitKey::Backspace));
  ASSERT_EQ(state->search, "");
  // The pointer comes with the press, in the same frame, as on a busy machine.
  const WidgetBox row = boxes.at("shortcuts.row.edit.upper");
  const float x = (row.x0 + row.x1) / 2, y = (row.y0 + row.y1) / 2;
  frame({ui::PointerMoved{x, y}, press(x, y, true), press(x, y, false)});
  frame();
  EXPECT_EQ(state->selected, make_command_call("edit.upper"));
}

// A move by keys to a row outside the view, or to its first or last visible row, centres that row
// (never past the top); a move within the view does not scroll.
TEST_F(ShortcutsWindow, KeyMovesCentreTheRowTheyReach) {
  std::vector<CommandSpec> specs;
  for (int i = 0; i < 200; ++i) specs.push_back(spec("edit.c-" + std::to_string(1000 + i), "Row " + std::to_string(1000 + i), "F5"));
  keymap = build_keymap(std::move(specs), {}, ChordLayout::Pc);
  watch_widgets();
  frame();
  frame();
  const auto scroll = [] { return child_window("/rows")->Scroll.y; };
  click("shortcuts.row.edit.c-1000");
  frame(tap(ToolkitKey::ArrowDown));
  frame();
  EXPECT_EQ(scroll(), 0);  // within the view
  const RowSet& rows = dialog_rows(*state, ShortcutsHost{keymap, &options, texts, nullptr});
  std::size_t m = 0;
  while (!std::holds_alternative<CommandRow>(rows.rows[m]) || std::get<CommandRow>(rows.rows[m]).key != "edit.c-1100") ++m;
  select_command(*state, make_command_call("edit.c-1100"));
  state->scroll_to_selection = true;
  frame();
  frame();
  const float rh = ImGui::GetTextLineHeight() + 6;
  const float h = child_window("/rows")->Size.y;
  EXPECT_NEAR(scroll(), static_cast<float>(m) * rh - (h - rh) / 2, 1.0f);
  frame(tap(ToolkitKey::Home));
  frame();
  EXPECT_EQ(scroll(), 0);
}

// The Shortcut column is as wide as the widest run of chips (each text + 10, 4 apart, plus 24), at least
// 110 and at most 40 % of the table; the chips start that far from the row's right edge minus 24.
// A click on a group's header toggles it and leaves the keyboard on it, so that Space toggles it again;
// Tab from there goes on past the table, Shift+Tab back before it.
TEST_F(ShortcutsWindow, AGroupHeaderTakesTheKeyboardAndTogglesOnSpace) {
  watch_widgets();
  frame();
  frame();
  const RowSet& rows = dialog_rows(*state, ShortcutsHost{keymap, &options, texts, nullptr});
  ASSERT_TRUE(std::holds_alternative<HeaderRow>(rows.rows.front()));
  const std::string title = std::get<HeaderRow>(rows.rows.front()).title;
  const auto& nodes = driver->ui().access_nodes();
  const auto header = std::ranges::find(nodes, title, &ui::AccessNode::label);
  ASSERT_NE(header, nodes.end());
  const float x = (header->rect.x0 + header->rect.x1) / 2, y = (header->rect.y0 + header->rect.y1) / 2;
  frame({ui::PointerMoved{x, y}});
  frame({press(x, y, true)});
  frame({press(x, y, false)});
  frame();
  EXPECT_EQ(state->collapsed, std::set<std::string>{title});
  frame(tap(ToolkitKey::Space));
  frame();
  EXPECT_TRUE(state->collapsed.empty());
  select_command(*state, make_command_call("file.save"));
  frame();
  frame(tap(ToolkitKey::Tab));
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_TRUE(keyboard_on("shortcuts.remove.0"));
  // Shift+Tab from it goes back to what stands before the table.
  frame({ui::PointerMoved{x, y}});
  frame({press(x, y, true)});
  frame({press(x, y, false)});
  frame(tap(ToolkitKey::Tab, Modifiers{.shift = true}));
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_TRUE(keyboard_on("shortcuts.searchKey"));
}

// The table is one stop for Tab however many rows, chips and buttons it holds: from the search field
// a few presses reach the keyboard view's Ctrl toggle past it; one Tab enters the table, one leaves it,
// Shift+Tab comes back. The table names the selected row for screen readers.
TEST_F(ShortcutsWindow, TheTableIsOneTabStop) {
  std::vector<CommandSpec> specs;
  for (int i = 0; i < 60; ++i) specs.push_back(spec("edit.line-" + std::to_string(i), "Line " + std::to_string(i), "Ctrl+T"));
  keymap = build_keymap(std::move(specs), {}, ChordLayout::Pc);
  options.keyboard_view = true;
  watch_widgets();
  frame();
  frame();
  const auto on_table = [&] {
    const std::optional<ui::Rect> f = ui::keyboard_focus_rect();
    const ImRect table = child_rect("/table_area");
    return f && f->width() > 0.9f * table.GetWidth() && f->height() > 0.9f * table.GetHeight();
  };
  const auto press_tab = [&](Modifiers mods = {}) {
    frame(tap(ToolkitKey::Tab, mods));
    for (int i = 0; i < 3; ++i) frame();
  };
  int presses = 0;
  while (presses < 12 && !keyboard_on("shortcuts.mod.cmd")) {
    press_tab();
    ++presses;
  }
  EXPECT_TRUE(keyboard_on("shortcuts.mod.cmd"));
  EXPECT_LE(presses, 6);

  select_command(*state, make_command_call("edit.line-3"));
  click("shortcuts.search");
  int to_table = 0;
  while (to_table < 6 && !on_table()) {
    press_tab();
    ++to_table;
  }
  ASSERT_TRUE(on_table());
  press_tab();
  EXPECT_FALSE(on_table());
  EXPECT_TRUE(keyboard_on("shortcuts.remove.0"));
  press_tab(Modifiers{.shift = true});
  EXPECT_TRUE(on_table());
  const auto& nodes = driver->ui().access_nodes();
  const auto table = std::ranges::find(nodes, std::string("Commands"), &ui::AccessNode::label);
  const auto row = std::ranges::find_if(nodes, [](const ui::AccessNode& n) {
    return n.role == "selectable" && std::ranges::find(n.tags, std::string("selected")) != n.tags.end();
  });
  ASSERT_TRUE(table != nodes.end() && row != nodes.end());
  EXPECT_EQ(row->label, "Line 3");
  EXPECT_EQ(table->active_descendant, row->id);
}

TEST_F(ShortcutsWindow, TheShortcutColumnFitsTheWidestChipRunWithinItsBounds) {
  watch_widgets();
  const auto column = [&] {
    frame();
    frame();
    const WidgetBox row = boxes.at("shortcuts.row.file.save"), chip = boxes.at("shortcuts.cell.file.save.0");
    return row.x1 - 24 - chip.x0;
  };
  const auto run = [](std::initializer_list<const char*> chips) {
    float w = 24;
    for (const char* c : chips) w += ImGui::CalcTextSize(c).x + 14;
    return std::max(w, 110.0f);
  };
  frame();
  EXPECT_NEAR(column(), run({"Ctrl+Shift+U"}), 0.5);
  keymap = build_keymap({spec("file.save", "Save", "F2")}, {}, ChordLayout::Pc);
  state->row_cache = {};  // the cache does not compare the command list
  EXPECT_NEAR(column(), 110, 0.5);  // never narrower
  set_overrides(keymap, KeymapOverrides{{{"file.save", {"Ctrl+F1", "Ctrl+F2"}}}, {}});
  EXPECT_NEAR(column(), run({"Ctrl+F1", "Ctrl+F2"}), 0.5);
  std::vector<std::string> many;
  for (int i = 1; i <= 12; ++i) many.push_back("Ctrl+Alt+Shift+F" + std::to_string(i));
  set_overrides(keymap, KeymapOverrides{{{"file.save", many}}, {}});
  const float wide = column();
  EXPECT_NEAR(wide, 0.4f * child_rect("/table_area").GetWidth(), 1.0f);
}

TEST_F(ShortcutsWindow, AnEmptyResultKeepsTheHeaderAndSaysNoMatchingCommands) {
  state->search = "nothing like this";
  frame();
  frame();
  EXPECT_TRUE(std::ranges::any_of(driver->ui().access_nodes(),
                                  [](const ui::AccessNode& n) { return n.label == "No matching commands"; }));
}

// A holder under "Currently assigned to:" is a link: it selects the holder and shows it, the search,
// group and filter reset.
TEST_F(ShortcutsWindow, AHolderLinkSelectsTheHolder) {
  frame();
  select_command(*state, make_command_call("file.save"));
  set_search_text(*state, "save");
  state->filter = ShortcutFilter::WithShortcut;
  const ShortcutsHost host{keymap, &options, texts, nullptr};
  refresh_pending_chord(*state, host, make_command_call("file.save"), parse_chord("Ctrl+D")->chord);
  frame();
  frame();
  // The link is the one control of the pane that shows the hand pointer.
  std::optional<ImRect> at;
  for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (std::string_view(w->Name).find("/detail") != std::string_view::npos) at = w->Rect();
  ASSERT_TRUE(at);
  ASSERT_TRUE(state->pending);
  ASSERT_EQ(state->pending->conflicts.size(), 1u);
  bool clicked = false;
  for (float y = at->Min.y; y < at->Max.y && !clicked; y += 4) {
    frame({ui::PointerMoved{at->Min.x + 40, y}});
    if (ImGui::GetCurrentContext()->HoveredId != 0 && ImGui::GetMouseCursor() == ImGuiMouseCursor_Hand) {
      frame({press(at->Min.x + 40, y, true)});
      frame({press(at->Min.x + 40, y, false)});
      clicked = true;
    }
  }
  ASSERT_TRUE(clicked);
  EXPECT_EQ(state->selected, make_command_call("edit.duplicate"));
  EXPECT_EQ(state->search, "");
  EXPECT_EQ(state->filter, ShortcutFilter::All);
}

// Fifty saved problems sit under a header that starts closed; opened, their box stays four rows high.
TEST_F(ShortcutsWindow, FiftySavedProblemsStayInABoxFourRowsHigh) {
  KeymapOverrides saved;
  for (int i = 0; i < 50; ++i) saved.overrides["no.such-" + std::to_string(100 + i)] = {"F5"};
  set_overrides(keymap, saved);
  frame();
  frame();
  const auto& nodes = driver->ui().access_nodes();
  const auto header = std::ranges::find(nodes, std::string("50 saved shortcuts could not be used"), &ui::AccessNode::label);
  ASSERT_NE(header, nodes.end());
  EXPECT_TRUE(std::ranges::find(header->tags, std::string("collapsed")) != header->tags.end());
  const float closed = state->bars_height;
  const float x = (header->rect.x0 + header->rect.x1) / 2, y = (header->rect.y0 + header->rect.y1) / 2;
  frame({ui::PointerMoved{x, y}});
  frame({press(x, y, true)});
  frame({press(x, y, false)});
  frame();
  const float row = ImGui::GetTextLineHeight() + 6;
  EXPECT_NEAR(child_rect("/problems").GetHeight(), 4 * row, 0.5);
  EXPECT_LT(state->bars_height, closed + 4 * row + 20);
}

// Too narrow for one row, the search bar goes to a second row under "Show:" and "Filter:"; its field is
// min(240, max(min(A, 120), A − 20 − K − 2 Sx)) wide.
TEST_F(ShortcutsWindow, TheSearchBarTakesASecondRowWhenTheBarsDoNotFit) {
  for (const float width : {1120.0f, 800.0f}) {
    driver.reset();
    driver = std::make_unique<ui::HeadlessDriver>(width, 760);
    state.emplace();
    watch_widgets();
    frame();
    frame();
    const WidgetBox filter = boxes.at("shortcuts.filter"), search = boxes.at("shortcuts.search");
    const bool two_rows = search.y0 >= filter.y1;
    EXPECT_EQ(two_rows, width < 1000) << width;
    EXPECT_NEAR(search.x1 - search.x0, 240, 0.5) << width;
  }
}

// The bottom row: editing offers Undo, Redo, Reset All…, Cancel and OK, else only Close; Summarize… is
// there unless the set bar (editing with a set store) offers it. Without editing the detail pane and
// the rows change nothing.
TEST_F(ShortcutsWindow, TheBottomRowFollowsEditingAndTheSetStore) {
  struct Case {
    bool editing, store;
    std::vector<const char*> shown, absent;
  };
  const Case cases[] = {
      {true, false, {"shortcuts.undo", "shortcuts.resetAll", "shortcuts.summarize", "shortcuts.ok"}, {"shortcuts.close"}},
      {true, true, {"shortcuts.undo", "shortcuts.ok", "shortcuts.summarize"}, {"shortcuts.close"}},
      {false, true,
       {"shortcuts.close", "shortcuts.summarize"},
       {"shortcuts.undo", "shortcuts.ok", "shortcuts.cancel", "shortcuts.new", "shortcuts.remove.0",
        "shortcuts.add.file.save", "shortcuts.reset.file.save"}},
  };
  for (const Case& c : cases) {
    options.allow_key_capture = c.editing;
    if (c.store) lend_sets();
    state.emplace();
    watch_widgets();
    frame();
    select_command(*state, make_command_call("file.save"));
    frame();
    frame();
    for (const char* id : c.shown) EXPECT_TRUE(boxes.contains(id)) << id << " " << c.editing << c.store;
    for (const char* id : c.absent) EXPECT_FALSE(boxes.contains(id)) << id << " " << c.editing << c.store;
    // Summarize… in the set bar above the search, or in the bottom row.
    const bool in_set_bar = boxes.at("shortcuts.summarize").y0 < boxes.at("shortcuts.search").y0;
    EXPECT_EQ(in_set_bar, c.editing && c.store);
  }
  click("shortcuts.close");
  EXPECT_EQ(state->phase, DialogPhase::Finished);
}

// The ids of the table, the detail pane and the bars, as automation scripts use them.
TEST_F(ShortcutsWindow, WidgetsReportTheirAutomationIds) {
  set_overrides(keymap, KeymapOverrides{{{"file.save", {"F2"}}}, {}});
  watch_widgets();
  frame();
  select_command(*state, make_command_call("file.save"));
  state->message = DialogMessage::warning("A message");
  frame();
  frame();
  for (const char* id : {"shortcuts.row.file.save", "shortcuts.cell.file.save.0", "shortcuts.add.file.save",
                         "shortcuts.reset.file.save", "shortcuts.searchKey", "shortcuts.search", "shortcuts.new",
                         "shortcuts.remove.0", "shortcuts.useDefault", "shortcuts.message.dismiss",
                         "shortcuts.resetAll", "shortcuts.undo", "shortcuts.ok"})
    EXPECT_TRUE(boxes.contains(id)) << id;
  EXPECT_FALSE(boxes.contains("shortcuts.row.1"));
  click("shortcuts.message.dismiss");
  EXPECT_FALSE(state->message);
  click("shortcuts.resetAll");
  frame();
  ASSERT_TRUE(state->prompt);
  EXPECT_TRUE(boxes.contains("shortcuts.prompt.yes"));
  EXPECT_TRUE(boxes.contains("shortcuts.prompt.cancel"));
  click("shortcuts.prompt.yes");
  EXPECT_EQ(current("file.save").size(), 1u);
  EXPECT_EQ(current("file.save")[0].chord, parse_chord("Ctrl+S")->chord);
  // Nothing overridden: Reset All… does nothing.
  frame();
  click("shortcuts.resetAll");
  EXPECT_FALSE(state->prompt);
}

}  // namespace
}  // namespace brisa::keymap
