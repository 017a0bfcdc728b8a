// The layer on a headless Dear ImGui context: consumed events never reach ImGui, typed memory, the
// popup slot, focus, text-field selections, paste requests, repaint deadlines, colours and the second layout pass.
#include "brisa-ui/colour.hpp"
#include "brisa-ui/headless.hpp"
#include "brisa-ui/string_field.hpp"
#include "test_keymap.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace brisa::ui {
namespace {

using namespace std::chrono_literals;

// A window with one text field; returns the field's id.
struct Field {
  char buffer[64] = "";
  ImGuiID id = 0;
  void draw(Ui& ui) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 200));
    ImGui::Begin("field-window");
    id = ImGui::GetID("##field");
    ImGui::InputText("##field", buffer, sizeof(buffer));
    ui.note_last_item();
    ImGui::End();
  }
};

// Clicks the field open: a press and a release at its position over two frames.
void click_field(HeadlessDriver& d, const std::function<void(Ui&)>& draw) {
  d.frame({PointerMoved{40, 30}}, draw);
  d.frame({PointerButtonEvent{40, 30, PointerButton::Primary, true, {}}}, draw);
  d.frame({PointerButtonEvent{40, 30, PointerButton::Primary, false, {}}}, draw);
}
void click_field(HeadlessDriver& d, Field& f) {
  click_field(d, [&](Ui& ui) { f.draw(ui); });
}

TEST(UiInput, OnlyRemainingEventsReachImGui) {
  HeadlessDriver d;
  Field f;
  auto draw = [&](Ui& ui) { f.draw(ui); };
  click_field(d, f);
  ASSERT_TRUE(d.ui().has_focus(f.id));
  // The consumer takes the first text event; the field gets only the second.
  d.frame({press(ToolkitKey::A), TextEvent{"a"}, release(ToolkitKey::A), TextEvent{"é€"}}, draw, [](Ui& ui) {
    EXPECT_TRUE(ui.consume_key(ToolkitKey::A));
    ui.consume_events([](const Event& e) { return std::holds_alternative<TextEvent>(e) && std::get<TextEvent>(e).text == "a"; });
    EXPECT_EQ(ui.input().raw.size(), 4u);
    EXPECT_EQ(ui.input().events.size(), 2u);
  });
  d.frame({}, draw);
  EXPECT_STREQ(f.buffer, "é€");
}

// A widget drawn before the field takes text the field was fed already (the menu bar a mnemonic's
// letter): only that event's characters leave Dear ImGui's queue, once, and text never fed takes none.
TEST(UiInput, TextTakenBackAfterTheFeedNeverReachesALaterField) {
  HeadlessDriver d;
  Field f;
  click_field(d, f);
  ASSERT_TRUE(d.ui().has_focus(f.id));
  d.frame({TextEvent{"fox"}, TextEvent{"f"}, TextEvent{"x"}}, [&](Ui& ui) {
    ui.take_back_fed_text("f");
    ui.take_back_fed_text("f");
    ui.take_back_fed_text("q");
    f.draw(ui);
  });
  EXPECT_STREQ(f.buffer, "foxx");
}

// Held keys skip one frame and come first in the next; a hold renewed meanwhile keeps them waiting.
TEST(UiInput, HeldKeysComeLaterInTheirOrderAndPointerEventsDoNot) {
  HeadlessDriver d;
  std::vector<std::vector<std::string>> passes;  // what each frame saw, the frames that followed included
  const auto record = [&](Ui& ui) {
    passes.emplace_back();
    for (const Event& e : ui.input().events) passes.back().push_back(describe_event(e));
  };
  using Seen = std::vector<std::vector<std::string>>;
  d.ui().hold_keys_for_a_frame();
  d.frame({TextEvent{"a"}, PointerMoved{5, 5}, press(ToolkitKey::B)}, record);
  // The keys wait for the next frame, which follows at once.
  EXPECT_EQ(passes, (Seen{{describe_event(PointerMoved{5, 5})},
                          {describe_event(TextEvent{"a"}), describe_event(press(ToolkitKey::B))}}));
  passes.clear();
  d.frame({TextEvent{"d"}}, record);
  EXPECT_EQ(passes, (Seen{{describe_event(TextEvent{"d"})}}));
}

// A field that asks for the keyboard, as a prompt's does: Dear ImGui ignores the keys and text of the
// frame it activates the field in, applies a frame's text before its keys, and reads a key as a state.
TEST(UiInput, KeysTypedIntoSlowFramesAllReachTheFieldInTheirOrder) {
  HeadlessDriver d;
  Field f;
  const auto draw = [&](Ui& ui) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 200));
    ImGui::Begin("field-window");
    f.id = ImGui::GetID("##field");
    ImGui::InputText("##field", f.buffer, sizeof(f.buffer), ImGuiInputTextFlags_EnterReturnsTrue);
    ui.note_last_item();
    if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere(-1);
    ImGui::End();
  };
  const auto key = [](ToolkitKey k) { return std::vector<Event>{press(k), release(k)}; };
  const auto keys = [&](std::initializer_list<std::vector<Event>> parts) {
    std::vector<Event> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  d.frame({}, draw);
  // Typed while the field is being activated.
  d.frame({TextEvent{"4"}}, draw);
  d.frame(keys({key(ToolkitKey::X), {TextEvent{"x"}}, {TextEvent{"y"}}}), draw);
  EXPECT_STREQ(f.buffer, "4xy");
  // Five BackSpaces in one frame, held down and released between frames too, then text after them.
  const std::vector<Event> backspace = key(ToolkitKey::Backspace);
  d.frame(keys({{TextEvent{"abcdef"}}, backspace, backspace, {press(ToolkitKey::Backspace)}}), draw);
  d.frame(keys({{release(ToolkitKey::Backspace)}, backspace, backspace, {TextEvent{"1"}}}), draw);
  EXPECT_STREQ(f.buffer, "4xya1");
  // Enter leaves the field, which takes the keyboard back; the digits typed with it reach it.
  d.frame(keys({key(ToolkitKey::Enter), {TextEvent{"2"}}, key(ToolkitKey::ArrowLeft), {TextEvent{"3"}}}), draw);
  EXPECT_STREQ(f.buffer, "4xya132");
  // Text typed right before a chord's Ctrl, read in one frame: Dear ImGui drops text while Ctrl is down.
  const Modifiers ctrl{.ctrl = true, .command = true};
  d.frame({TextEvent{"5"}, KeyEvent{ToolkitKey::ControlLeft, ToolkitKey::ControlLeft, true, false, ctrl}}, draw);
  d.frame({release(ToolkitKey::ControlLeft)}, draw);
  EXPECT_STREQ(f.buffer, "4xya1352");
  EXPECT_FALSE(d.ui().holds_input());
}

// A click read in one slow frame with keys typed into a field before it acts after them: Dear ImGui's
// field lets the keyboard go at a press elsewhere and drops that frame's keys, so the rows of a list
// the field filters took the click as the text before the keys had them.
TEST(UiInput, AClickAfterKeysTypedIntoAFieldActsOnTheListTheKeysLeft) {
  HeadlessDriver d;
  char search[32] = "";
  std::string chosen;
  float first_row_y = 0;
  const auto draw = [&](Ui&) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 200));
    ImGui::Begin("field-window");
    ImGui::InputText("##field", search, sizeof(search));
    bool first = true;
    for (const char* name : {"apple", "banana", "cherry"}) {
      if (std::string(name).find(search) == std::string::npos) continue;
      if (ImGui::Selectable(name)) chosen = name;
      if (std::exchange(first, false)) first_row_y = ImGui::GetItemRectMin().y + 4;
    }
    ImGui::End();
  };
  click_field(d, draw);
  d.frame({TextEvent{"an"}}, draw);
  d.frame({}, draw);
  ASSERT_STREQ(search, "an");
  const Modifiers ctrl{.ctrl = true, .command = true};
  const auto button = [&](bool pressed) { return PointerButtonEvent{40, first_row_y, PointerButton::Primary, pressed, {}}; };
  d.frame({press(ToolkitKey::A, ctrl), release(ToolkitKey::A, ctrl), press(ToolkitKey::Backspace),
           release(ToolkitKey::Backspace), PointerMoved{40, first_row_y}, button(true), button(false)},
          draw);
  for (int i = 0; i < 3; ++i) d.frame({}, draw);
  EXPECT_STREQ(search, "");
  EXPECT_EQ(chosen, "apple");
}

// A list that asks whether an arrow was pressed in the frame (a table that holds the keyboard) moves
// a row for each arrow one slow frame read, in the order typed.
TEST(UiInput, EveryArrowReadInOneSlowFrameMovesAListOneRow) {
  HeadlessDriver d;
  int row = 0;
  std::vector<int> rows;
  const auto list = [&](Ui& ui) {
    const auto pressed = [&](ToolkitKey key) {
      return ui.consume_events([key](const Event& e) {
        const auto* k = std::get_if<KeyEvent>(&e);
        return k != nullptr && k->pressed && k->key == key;
      }) > 0;
    };
    const bool down = pressed(ToolkitKey::ArrowDown), up = pressed(ToolkitKey::ArrowUp);
    if (down || up) rows.push_back(row += down ? 1 : -1);
  };
  d.frame({press(ToolkitKey::ArrowDown), release(ToolkitKey::ArrowDown), press(ToolkitKey::ArrowDown),
           release(ToolkitKey::ArrowDown), press(ToolkitKey::ArrowUp), release(ToolkitKey::ArrowUp),
           press(ToolkitKey::ArrowDown), release(ToolkitKey::ArrowDown)},
          list);
  EXPECT_EQ(rows, (std::vector{1, 2, 1, 2}));
  EXPECT_FALSE(d.ui().holds_input());
}

// A window that closes while its field is active takes the field's hold of the keyboard with it:
// Dear ImGui lets the field go unseen, and a focus left on it would keep the keyboard from anything.
// So does one that wipes the field's state as it closes (a passphrase).
TEST(UiInput, AFieldWhoseWindowClosedGivesUpTheFocus) {
  for (const bool wiped : {false, true}) {
    SCOPED_TRACE(wiped);
    HeadlessDriver d;
    Field f;
    bool shown = true;
    // Not noted as a widget of the layer, as most windows' fields are not.
    const auto draw = [&](Ui&) {
      if (!shown) return;
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(400, 200));
      ImGui::Begin("field-window");
      f.id = ImGui::GetID("##field");
      ImGui::InputText("##field", f.buffer, sizeof(f.buffer));
      ImGui::End();
    };
    click_field(d, draw);
    ASSERT_TRUE(d.ui().has_focus(f.id));
    shown = false;
    if (wiped) wipe_text_field(f.id);
    for (int i = 0; i < 3; ++i) d.frame({}, draw);
    EXPECT_FALSE(d.ui().focused());
  }
}

// Two clicks that reach one frame (a slow frame on a busy machine) stay two clicks: a double-click,
// also when the frames that hand them over one at a time last longer than the double-click time.
TEST(UiInput, ADoubleClickWithinOneFrameIsADoubleClick) {
  for (const double seconds : {1.0 / 60, 0.25}) {
  HeadlessDriver d;
  int doubles = 0, clicks = 0;
  const auto row = [&](Ui&) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 200));
    ImGui::Begin("rows", nullptr, ImGuiWindowFlags_NoTitleBar);
    if (ImGui::Selectable("row", false, ImGuiSelectableFlags_AllowDoubleClick)) {
      ++clicks;
      if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) ++doubles;
    }
    ImGui::End();
  };
  const auto button = [](bool pressed) { return PointerButtonEvent{20, 12, PointerButton::Primary, pressed, {}}; };
  d.frame({PointerMoved{20, 12}}, row, {}, seconds);
  d.frame({button(true), button(false), button(true), button(false)}, row, {}, seconds);
  for (int i = 0; i < 4; ++i) d.frame({}, row, {}, seconds);
  EXPECT_EQ(clicks, 2) << seconds;
  EXPECT_EQ(doubles, 1) << seconds;
  }
}

TEST(UiInput, PasteEventWithoutItsKeyStillPastesIntoTheField) {
  std::string clipboard = "system";
  HeadlessDriver d(800, 600, PlatformHooks{[&] { return std::optional(clipboard); }, [&](const std::string& t) { clipboard = t; }});
  Field f;
  auto draw = [&](Ui& ui) { f.draw(ui); };
  click_field(d, f);
  // A paste request (as the text-field menu makes) arrives with the next frame.
  d.ui().request_system_paste();
  EXPECT_EQ(d.ui().repaint().wait_timeout_ms(std::chrono::steady_clock::now()), 0);
  d.frame({}, draw);
  d.frame({}, draw);
  EXPECT_STREQ(f.buffer, "system");
  // A Paste event with its own text wins over the clipboard's.
  d.frame({PasteEvent{"+carried"}}, draw);
  d.frame({}, draw);
  EXPECT_STREQ(f.buffer, "system+carried");
  // Select all and copy with the key chord: the field writes the clipboard.
  d.frame({press(ToolkitKey::A, kCtrl), release(ToolkitKey::A, kCtrl)}, draw);
  d.frame({press(ToolkitKey::C, kCtrl), CopyEvent{}}, draw);
  d.frame({release(ToolkitKey::C, kCtrl)}, draw);
  EXPECT_EQ(clipboard, "system+carried");
}

TEST(UiInput, TextFieldSelectionReadAndWritten) {
  HeadlessDriver d;
  Field f;
  std::snprintf(f.buffer, sizeof(f.buffer), "hello world");
  auto draw = [&](Ui& ui) { f.draw(ui); };
  click_field(d, f);
  ASSERT_TRUE(d.ui().has_text_field_state(f.id));
  EXPECT_TRUE(d.ui().set_text_field_selection(f.id, FieldSelection{5, 0}));
  EXPECT_EQ(d.ui().text_field_selection(f.id), (FieldSelection{5, 0}));
  // Past the end is clamped.
  EXPECT_TRUE(d.ui().set_text_field_selection(f.id, FieldSelection{3, 99}));
  EXPECT_EQ(d.ui().text_field_selection(f.id), (FieldSelection{3, 11}));
  // The selection is the field's: typing replaces it.
  d.frame({TextEvent{"X"}}, draw);
  d.frame({}, draw);
  EXPECT_STREQ(f.buffer, "helX");
  EXPECT_FALSE(d.ui().set_text_field_selection(12345, FieldSelection{}));
  EXPECT_FALSE(d.ui().text_field_selection(12345).has_value());
}

// A field over a std::string takes text far past the string's first storage, and clearing it
// empties the string, not just its characters.
TEST(UiInput, StringFieldResizesItsString) {
  HeadlessDriver d;
  std::string text;
  auto draw = [&](Ui& ui) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 200));
    ImGui::Begin("field-window");
    ImGui::InputText("##field", text.data(), text.capacity() + 1, ImGuiInputTextFlags_CallbackResize, grow_string,
                     &text);
    ui.note_last_item();
    ImGui::End();
  };
  click_field(d, draw);
  const std::string typed = std::string(300, 'x') + "é€";
  d.frame({TextEvent{typed}}, draw);
  d.frame({}, draw);
  EXPECT_EQ(text, typed);
  d.frame({press(ToolkitKey::A, kCtrl), release(ToolkitKey::A, kCtrl)}, draw);
  d.frame({press(ToolkitKey::Backspace), release(ToolkitKey::Backspace)}, draw);
  d.frame({}, draw);
  EXPECT_EQ(text.size(), 0u);
}

// A focused editor of a tab that is no longer shown must not keep the keys from the one shown now.
TEST(UiInput, AWidgetThatIsNoLongerDrawnGivesUpTheFocus) {
  HeadlessDriver d;
  const WidgetId old_editor = 77, new_editor = 78;
  d.ui().request_focus(old_editor);
  d.frame({}, [&](Ui& ui) { ui.note_widget(old_editor, Rect{0, 0, 100, 100}); });
  ASSERT_TRUE(d.ui().has_focus(old_editor));
  // Focus asked for a widget before it is first drawn is kept.
  d.ui().request_focus(new_editor);
  d.frame({}, [&](Ui& ui) { ui.note_widget(old_editor, Rect{0, 0, 100, 100}); });
  EXPECT_TRUE(d.ui().has_focus(new_editor));
  d.ui().request_focus(old_editor);
  d.frame({}, [&](Ui& ui) { ui.note_widget(new_editor, Rect{0, 0, 100, 100}); });
  EXPECT_FALSE(d.ui().focused());
}

TEST(UiInput, FocusKeepsNavigationKeysAndSurrendersAsSet) {
  HeadlessDriver d;
  const WidgetId editor = 77;
  auto draw = [&](Ui& ui) {
    ui.note_widget(editor, Rect{0, 0, 100, 100});
    if (ui.has_focus(editor)) ui.keep_navigation_keys(editor);
  };
  d.ui().request_focus(editor);
  d.frame({}, draw);
  ASSERT_TRUE(d.ui().has_focus(editor));
  d.frame({press(ToolkitKey::Tab), press(ToolkitKey::ArrowLeft), press(ToolkitKey::Home)}, draw);
  const ImGuiIO& io = ImGui::GetIO();
  EXPECT_FALSE(io.KeysDown[static_cast<int>(ToolkitKey::Tab)]);
  EXPECT_FALSE(io.KeysDown[static_cast<int>(ToolkitKey::ArrowLeft)]);
  EXPECT_TRUE(io.KeysDown[static_cast<int>(ToolkitKey::Home)]);
  // The focused widget still finds them in the remaining list.
  d.frame({press(ToolkitKey::Tab)}, [&](Ui& ui) {
    draw(ui);
    EXPECT_TRUE(ui.consume_key(ToolkitKey::Tab));
  });

  // On clicks (the default): a press elsewhere keeps the focus, the click takes it.
  d.frame({PointerButtonEvent{300, 300, PointerButton::Primary, true, {}}}, draw);
  EXPECT_TRUE(d.ui().has_focus(editor));
  d.frame({PointerButtonEvent{300, 300, PointerButton::Primary, false, {}}}, draw);
  EXPECT_FALSE(d.ui().has_focus(editor));
  // A click on the widget itself keeps it.
  d.ui().request_focus(editor);
  d.frame({PointerButtonEvent{50, 50, PointerButton::Primary, true, {}},
           PointerButtonEvent{50, 50, PointerButton::Primary, false, {}}}, draw);
  EXPECT_TRUE(d.ui().has_focus(editor));
  EXPECT_EQ(d.ui().widgets_under_pointer(), std::vector<WidgetId>{editor});
  // A button elsewhere whose click sends the focus to the widget: the release frame keeps it there.
  d.frame({PointerButtonEvent{300, 300, PointerButton::Primary, true, {}}}, draw);
  d.frame({PointerButtonEvent{300, 300, PointerButton::Primary, false, {}}}, [&](Ui& ui) {
    draw(ui);
    ui.request_focus(editor);
  });
  EXPECT_TRUE(d.ui().has_focus(editor));
  d.ui().set_focus_surrender(FocusSurrender::Never);
  d.frame({PointerButtonEvent{300, 300, PointerButton::Primary, true, {}},
           PointerButtonEvent{300, 300, PointerButton::Primary, false, {}}}, draw);
  EXPECT_TRUE(d.ui().has_focus(editor));
  d.ui().set_focus_surrender(FocusSurrender::OnPress);
  d.frame({PointerButtonEvent{300, 300, PointerButton::Primary, true, {}}}, draw);
  EXPECT_FALSE(d.ui().has_focus(editor));
}

TEST(UiInput, ShortPressReachesImGuiForOneFrame) {
  HeadlessDriver d;
  d.frame({press(ToolkitKey::Enter), release(ToolkitKey::Enter)});
  const int enter = static_cast<int>(ToolkitKey::Enter);
  EXPECT_TRUE(ImGui::GetIO().KeysDown[enter]);
  d.frame({});
  EXPECT_FALSE(ImGui::GetIO().KeysDown[enter]);
}

// A press and release within one frame: the release reaches ImGui a frame later, where the combo opens
// its list, which the toolkit draws unseen in its first frame. The next frame must come by itself.
TEST(UiInput, AClickWithinOneFrameShowsTheListItOpensWithoutMoreInput) {
  HeadlessDriver d;
  const auto draw = [](Ui&) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 200));
    ImGui::Begin("combo-window");
    if (ImGui::BeginCombo("##pick", "(none)")) {
      ImGui::Selectable("Greet");
      ImGui::EndCombo();
    }
    ImGui::End();
  };
  d.frame({PointerMoved{40, 30}}, draw);
  d.frame({PointerButtonEvent{40, 30, PointerButton::Primary, true, {}},
           PointerButtonEvent{40, 30, PointerButton::Primary, false, {}}},
          draw);
  d.frame({}, draw);  // the frame a main loop draws after input
  for (int i = 0; i < 5 && d.ui().repaint().deadline(); ++i) d.frame({}, draw);
  const ImGuiWindow* list = ImGui::FindWindowByName("##Combo_00");
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->Active && !list->Hidden);
}

TEST(UiInput, WheelIsSmoothedOverFrames) {
  HeadlessDriver d;
  d.frame({});
  d.frame({WheelEvent{0, -50, {}}}, {}, {}, 0.02);
  const float first = d.ui().smooth_scroll_delta().second;
  EXPECT_LT(first, 0);
  EXPECT_GT(first, -50);
  float total = first;
  for (int i = 0; i < 30 && d.ui().repaint().deadline(); ++i) {
    d.frame({}, {}, {}, 0.02);
    total += d.ui().smooth_scroll_delta().second;
  }
  EXPECT_FLOAT_EQ(total, -50);
  EXPECT_FALSE(d.ui().repaint().deadline().has_value());
}

// The wheel over a window that floats above a panel scrolls that window, never the panel's widget.
TEST(UiInput, WheelOverAFloatingWindowLeavesTheWidgetBehindIt) {
  HeadlessDriver d;
  float behind = 0, floating_scroll = 0;
  const auto draw = [&](Ui& ui) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 600));
    ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBringToFrontOnFocus);
    behind += ui.smooth_scroll_delta().second;  // a widget that scrolls under the pointer, as the text does
    ImGui::End();
    ImGui::SetNextWindowPos(ImVec2(100, 100));
    ImGui::SetNextWindowSize(ImVec2(200, 100));
    ImGui::Begin("floating");
    for (int i = 0; i < 40; ++i) ImGui::TextUnformatted("row");
    floating_scroll = ImGui::GetScrollY();
    ImGui::End();
  };
  for (const auto& [x, floating_moves] : {std::pair{150.0f, true}, std::pair{500.0f, false}}) {
    behind = 0;
    const float scroll_before = floating_scroll;
    d.frame({PointerMoved{x, 150}}, draw);
    d.frame({WheelEvent{0, -50, {}}}, draw);
    for (int i = 0; i < 30; ++i) d.frame({}, draw);
    EXPECT_EQ(floating_scroll > scroll_before, floating_moves) << x;
    EXPECT_FLOAT_EQ(behind, floating_moves ? 0 : -50) << x;
  }
}

TEST(UiState, PassCounterAndPopupSlot) {
  HeadlessDriver d;
  d.frame({});
  d.frame({});
  EXPECT_EQ(d.ui().pass(), 2u);
  Ui& ui = d.ui();
  ui.open_popup(1);
  ui.open_popup(2);  // one slot: the second replaces the first
  EXPECT_FALSE(ui.is_popup_open(1));
  EXPECT_TRUE(ui.is_popup_open(2));
  ui.toggle_popup(2);
  EXPECT_FALSE(ui.open_popup_id().has_value());
}

TEST(Memory, TypedEntries) {
  Memory m;
  m.insert<std::uint64_t>(7, 42);
  EXPECT_EQ(m.get<int>(7), nullptr);  // another type finds nothing
  ASSERT_NE(m.get<std::uint64_t>(7), nullptr);
  EXPECT_EQ(*m.get<std::uint64_t>(7), 42u);
  m.insert<bool>(7, true);  // a second type under the same id leaves the first alone
  EXPECT_EQ(*m.get<std::uint64_t>(7), 42u);
  EXPECT_EQ(m.take<bool>(7), true);
  EXPECT_EQ(m.take<bool>(7), std::nullopt);
  m.get_or_insert<std::string>(8) += "x";
  m.get_or_insert<std::string>(8) += "y";
  EXPECT_EQ(*m.get<std::string>(8), "xy");
  m.remove<std::uint64_t>(7);
  EXPECT_EQ(m.size(), 1u);
}

TEST(Repaint, Deadlines) {
  const auto t0 = std::chrono::steady_clock::time_point{} + 10s;
  RepaintScheduler r;
  EXPECT_EQ(r.wait_timeout_ms(t0), -1);  // idle: wait for an event however long
  r.request_repaint_after(1s, t0);
  r.request_repaint_after(250ms, t0);  // the earlier deadline wins
  r.request_repaint_after(2s, t0);
  EXPECT_EQ(r.wait_timeout_ms(t0), 250);
  EXPECT_EQ(r.wait_timeout_ms(t0 + 100ms + 500us), 150);  // rounded up, never early
  r.begin_frame(t0 + 100ms);  // a frame before the deadline keeps it
  EXPECT_EQ(r.wait_timeout_ms(t0 + 100ms), 150);
  r.begin_frame(t0 + 250ms);  // the frame that meets it clears it
  EXPECT_EQ(r.wait_timeout_ms(t0 + 250ms), -1);
  r.request_repaint(t0 + 300ms);
  EXPECT_EQ(r.wait_timeout_ms(t0 + 300ms), 0);
}

TEST(Colour, PremultipliedToStraight) {
  EXPECT_EQ(to_straight_alpha({0x18, 0x18, 0x1C, 0xFF}), 0xFF1C1818u);
  EXPECT_EQ(to_straight_alpha({0x40, 0x20, 0x00, 0x80}), 0x80004080u);
  EXPECT_EQ(to_straight_alpha({0x00, 0x00, 0x00, 0x00}), 0u);
  EXPECT_EQ(to_straight_alpha({0x01, 0x00, 0x02, 0x02}), 0x02FF0080u);
}

TEST(UiRelayout, ASecondPassSeesNoEventsAndComesOncePerFrame) {
  HeadlessDriver d;
  std::vector<std::size_t> passes;  // the events each pass saw
  bool ask = true;
  const auto draw = [&](Ui& ui) {
    passes.push_back(ui.input().events.size());
    ImGui::Begin("relayout-window");
    ImGui::Button("button");
    ImGui::End();
    if (ask) ui.request_relayout("test: asked in every pass");
  };
  d.frame({KeyEvent{ToolkitKey::A, ToolkitKey::A, true, false, {}}}, draw);
  EXPECT_EQ(passes, (std::vector<std::size_t>{1, 0}));
  EXPECT_EQ(d.ui().relayout_reason(), "test: asked in every pass");
  ask = false;
  passes.clear();
  d.frame({}, draw);  // the second pass's own request is not carried into this frame
  EXPECT_EQ(passes, (std::vector<std::size_t>{0}));
  EXPECT_GT(d.vertex_count(), 0);
}

}  // namespace
}  // namespace brisa::ui
