// The status bar's items, its hover and hint texts, and the text-field clipboard gestures.
#include <brisa-keymap/keymap.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "brisa-ui/headless.hpp"

#include "app/app_ops.hpp"
#include "brisa-keymap/overrides.hpp"
#include "commands/catalog_parser.hpp"
#include "commands/clipboard_slots_state.hpp"
#include "commands/registration.hpp"
#include "commands/status_bar.hpp"
#include "commands/text_field_menu.hpp"
#include "dispatch_test_app.hpp"
#include "oracle.hpp"
#include "settings/store.hpp"
#include "view/theme_ui.hpp"

namespace penwright::commands {
namespace {

using testing::TempDir;
using testing::TestWindow;
using brisa::ui::Event;
using brisa::ui::KeyEvent;
using brisa::ui::ToolkitKey;

// Checks what the window tells the user about its state and how clipboard gestures are rewritten
// before a text field sees them. The status bar tests change a TestWindow's App or document and
// compare the resulting items; texts() keeps only their wording, in order, so a test can state the
// whole row at once. The hover test draws real headless frames instead, because a tooltip exists
// only among ImGui's windows. The text field tests need no window: they build an event list by
// hand and look at what is left in it.
std::vector<std::string> texts(const std::vector<StatusItem>& items) {
  std::vector<std::string> out;
  for (const StatusItem& i : items) out.push_back(i.text);
  return out;
}

TEST(StatusBar, ReadyWithoutATabAndTheClipboardItem) {
  TestWindow w;
  EXPECT_EQ(texts(status_bar_items(w.app)), std::vector<std::string>{"Ready"});
  // Slot 3 is made active directly, with no document open, so the second item must come from the
  // clipboard state alone.
  w.app.clipboards->active = 3;
  const auto items = status_bar_items(w.app);
  EXPECT_EQ(texts(items), (std::vector<std::string>{"Ready", "Clipboard 3"}));
  EXPECT_EQ(items[1].colour, ItemColour::Accent);
}

TEST(StatusBar, DocumentItems) {
  TestWindow w;
  w.open_text("ab\ncde\u0301\u0302f\n");
  doc::Document& d = w.document();
  d.bom = true;
  d.line_ending = doc::LineEnding::Crlf;
  d.read_only = true;
  // The selections hold 2, 5 and 0 characters, which gives "7 selected", while the empty one still
  // counts among the "3 carets".
  editor::set_selections(w.view(), {{0, 2}, {3, 8}, {9, 9}});
  w.view().primary = 1;
  const auto items = status_bar_items(w.app);
  EXPECT_EQ(texts(items), (std::vector<std::string>{"Ln 2, Col 4", "3 carets", "7 selected", "UTF-8 BOM", "CRLF",
                                                    "Plain Text", "INS", "Read Only"}));
  EXPECT_TRUE(items[0].go_to);
  EXPECT_EQ(items.back().colour, ItemColour::Warning);

  editor::set_selection(w.view(), 3, 3);
  w.view().overwrite = true;
  EXPECT_EQ(texts(status_bar_items(w.app))[0], "Ln 2, Col 1");
  EXPECT_EQ(texts(status_bar_items(w.app))[4], "OVR");
}

TEST(StatusBar, HexViewShowsNoPositionButHex) {
  TestWindow w;
  w.open_text("abc");
  ASSERT_EQ(w.run("edit.hex-functions.hex-edit"), DispatchResult::Done);
  // The full row is compared, so this also shows that INS is gone in the hex view and that "Hex"
  // takes the last place.
  EXPECT_EQ(texts(status_bar_items(w.app)), (std::vector<std::string>{"UTF-8", "LF", "Plain Text", "Hex"}));
}

// A binary file opens read-only only to keep its decoded text from edits: its bytes are edited and
// saved in the hex view, so "Read Only" shows only when the user or the file makes it so.
TEST(StatusBar, BinaryFileInTheHexViewIsNotShownReadOnly) {
  TempDir dir;
  TestWindow w;
  // The length 5 is passed because a string built from the literal alone would end at its zero
  // byte and hold just "AB".
  ASSERT_TRUE(app::open_path(w.app, dir.write("b.dat", std::string("AB\0CD", 5)), std::nullopt, false));
  EXPECT_EQ(texts(status_bar_items(w.app)).back(), "Hex");
  // The document is already read-only from opening, so the first run clears the flag and the
  // second sets it again, now as the user's own choice. The flag's value is the same as before;
  // what differs is who set it, and that decides whether "Read Only" is shown.
  ASSERT_EQ(w.run("edit.read-only"), DispatchResult::Done);
  ASSERT_EQ(w.run("edit.read-only"), DispatchResult::Done);
  EXPECT_TRUE(w.document().read_only);
  EXPECT_THAT(texts(status_bar_items(w.app)), ::testing::Contains("Read Only"));
}

// View As lifts the read-only flag of a lossy open once the text decodes cleanly; one the user set
// stays.
TEST(DispatchFile, ViewAsACleanEncodingLiftsTheReadOnlyOfALossyDecode) {
  // Both passes open the same bytes and end with the same text; they differ only in whether the
  // user also set the flag. The file's literal is split after \x41 because a hex escape takes in
  // as many hex digits as follow, and "abc" would be read as part of it.
  for (const bool user : {false, true}) {
    TempDir dir;
    TestWindow w;
    // The fallback must be an encoding that cannot decode 0x81, or the open would not be lossy and
    // the flag would not be set for View As to lift.
    w.app.settings->prefs.files.fallback_encoding = "WIN-1252";
    // "、abc" in Shift_JIS; 0x81 is no character in Windows-1252.
    ASSERT_TRUE(app::open_path(w.app, dir.write("j.txt", "\x81\x41" "abc\n"), std::nullopt, false));
    ASSERT_TRUE(w.document().read_only);
    if (user) {
      // Toggling off and on leaves the document read-only as before, but through the command, so
      // View As must now keep the flag.
      ASSERT_EQ(w.run("edit.read-only"), DispatchResult::Done);
      ASSERT_EQ(w.run("edit.read-only"), DispatchResult::Done);
    }
    ASSERT_EQ(w.run("view.view-as-file-encoding", R"({"encoding": "CP932"})"), DispatchResult::Done);
    EXPECT_EQ(w.text(), "\u3001abc\n");
    EXPECT_EQ(w.document().read_only, user) << user;
  }
}

// The time is passed in, so the test needs no waiting. The deadline itself already counts as
// expired: with a limit of 8 seconds the message is visible at 7 and gone at 8, and clearing draws
// the line at the same moment.
TEST(StatusBar, MessagesExpireAtTheirDeadline) {
  TestWindow w;
  const auto now = std::chrono::steady_clock::now();
  w.app.status = app::StatusMessage{"gone soon", now + std::chrono::seconds(8), app::StatusKind::Problem};
  EXPECT_NE(visible_status_message(w.app, now + std::chrono::seconds(7)), nullptr);
  EXPECT_EQ(visible_status_message(w.app, now + std::chrono::seconds(8)), nullptr);
  clear_expired_status(w.app, now + std::chrono::seconds(7));
  EXPECT_TRUE(w.app.status);
  clear_expired_status(w.app, now + std::chrono::seconds(8));
  EXPECT_FALSE(w.app.status);
}

// The hover text follows the keymap, so a rebound Go To shows its new chord.
TEST(StatusBar, HoverAndHintTextsFollowTheBindings) {
  TestWindow w;
  EXPECT_EQ(goto_hover_text(w.app), "Go To (Ctrl+G)");
  EXPECT_EQ(empty_page_hint(w.app), "Press Ctrl+N or double-click here for a new file");
  // An entry in the table replaces the command's default chords, and an empty list leaves the
  // command without one. The keymap is registered anew after each change, since the texts are read
  // from the keymap and not from this table.
  brisa::keymap::KeymapOverrides overrides;
  overrides.overrides["search.goto"] = {"Ctrl+Shift+J"};
  overrides.overrides["file.new-file"] = {};
  *w.app.keymap = register_commands(*w.app.catalog, overrides);
  EXPECT_EQ(goto_hover_text(w.app), "Go To (Ctrl+Shift+J)");
  // With no chord for a new file the hint must not name a key, so it starts with the double click
  // instead.
  EXPECT_EQ(empty_page_hint(w.app), "Double-click here for a new file");
  overrides.overrides["search.goto"] = {};
  *w.app.keymap = register_commands(*w.app.catalog, overrides);
  // Without a chord the brackets go too, rather than staying behind empty.
  EXPECT_EQ(goto_hover_text(w.app), "Go To");
}

TEST(StatusBar, AMessageWiderThanItsRoomIsCutBetweenCharacters) {
  // One point per character, so room counts characters.
  auto chars = [](std::string_view t) {
    return static_cast<float>(std::count_if(t.begin(), t.end(), [](char c) { return (c & 0xC0) != 0x80; }));
  };
  struct Case {
    std::string_view text;
    float room;
    std::string_view shown;
  };
  const Case cases[] = {
      {"fits", 4, "fits"},
      {"too long", 5, "too \u2026"},
      {"a\u00e9\u00e9\u00e9b", 4, "a\u00e9\u00e9\u2026"},
      {"abc", 0, "\u2026"},
  };
  for (const Case& c : cases) EXPECT_EQ(fit_status_message(c.text, c.room, chars), c.shown) << c.text;
}

// A save failure names its path several times; its end, which says whether the file survived, must stay
// readable in the hover text.
TEST(StatusBar, ACutMessageShowsWhollyOnHover) {
  TestWindow w;
  brisa::ui::HeadlessDriver driver{400, 100};
  const std::string text = "Could not save /a/long/path/one.txt: could not save /a/long/path/one.txt: cannot save "
                           "/a/long/path/one.txt: the disk is full; the original file was not changed";
  // Runs one complete frame with the bar in a window 400 wide and 24 high at the top left, so
  // fixed pointer coordinates land on it.
  auto frame = [&](std::vector<Event> events) {
    driver.frame(std::move(events), [&](brisa::ui::Ui&) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(400, 24));
      ImGui::Begin("status", nullptr, ImGuiWindowFlags_NoDecoration);
      bool clicked = false;
      show_status_bar(w.app, view::active_palette(), clicked);
      ImGui::End();
    });
  };
  // ImGui keeps a window's record after it stops being drawn, so finding the tooltip by name is
  // not enough. Active tells whether this frame drew it, which matters for the second message,
  // when the record from the first one still exists.
  auto tooltip_shown = [] {
    ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
    return tip && tip->Active;
  };
  // The long message needs more than the bar's width and must bring up a tooltip; the short one
  // fits and must not.
  for (const std::string& message : {text, std::string("Saved one.txt")}) {
    // The hour keeps the message from expiring while the frames run.
    w.app.status = app::StatusMessage{message, std::chrono::steady_clock::now() + std::chrono::hours(1),
                                      app::StatusKind::Problem};
    // ImGui picks the hovered window from those laid out in earlier frames. On the first pass the
    // bar does not exist before this frame, so only the second one can find the pointer over it.
    frame({brisa::ui::PointerMoved{390, 12}});
    frame({brisa::ui::PointerMoved{391, 12}});
    EXPECT_EQ(tooltip_shown(), message == text) << message;
  }
}

// Sets ctrl and command together, as on a PC, where the toolkit's command modifier is the Ctrl
// key.
KeyEvent press(ToolkitKey key, bool ctrl, bool shift, bool alt) {
  KeyEvent e;
  e.key = key;
  e.pressed = true;
  e.modifiers.ctrl = e.modifiers.command = ctrl;
  e.modifiers.shift = shift;
  e.modifiers.alt = alt;
  return e;
}

TEST(TextFieldMenu, InsertKeyGestures) {
  struct Case {
    KeyEvent key;
    const char* result;  // what the event became: "copy", "cut", "removed" or "key"
    bool paste;
  };
  // Ctrl+Insert copies, Shift+Delete cuts, and Shift+Insert pastes with or without Ctrl. Alt turns
  // each of the gestures tried with it back into a plain key, and so does Ctrl added to
  // Shift+Delete.
  const Case cases[] = {
      {press(ToolkitKey::Insert, true, false, false), "copy", false},
      {press(ToolkitKey::Delete, false, true, false), "cut", false},
      {press(ToolkitKey::Insert, false, true, false), "removed", true},
      {press(ToolkitKey::Insert, true, true, false), "removed", true},
      {press(ToolkitKey::Insert, true, false, true), "key", false},
      {press(ToolkitKey::Delete, false, true, true), "key", false},
      {press(ToolkitKey::Delete, true, true, false), "key", false},
  };
  for (const Case& c : cases) {
    // The text event comes first so that the key sits at index 1, and so that the last check can
    // prove unrelated events keep their place.
    std::vector<Event> events{brisa::ui::TextEvent{"x"}, c.key};
    bool paste = false;
    translate_insert_keys(events, c.key.modifiers, false, paste);
    EXPECT_EQ(paste, c.paste) << c.result;
    // The size has to be tested first: after a removal there is no events[1] to look at. A paste
    // leaves no event behind and is reported through the flag alone.
    const std::string got = events.size() == 1                                           ? "removed"
                            : std::holds_alternative<brisa::ui::CopyEvent>(events[1]) ? "copy"
                            : std::holds_alternative<brisa::ui::CutEvent>(events[1])  ? "cut"
                                                                                       : "key";
    EXPECT_EQ(got, c.result);
    EXPECT_TRUE(std::holds_alternative<brisa::ui::TextEvent>(events[0]));
  }
}

// Here no Insert key event arrives, just a copy event while Shift is down and the third argument
// is true. The copy must turn into the paste flag, and the text event must stay.
TEST(TextFieldMenu, ShiftWithInsertHeldDropsCopyEventsForAPaste) {
  std::vector<Event> events{brisa::ui::CopyEvent{}, brisa::ui::TextEvent{"y"}};
  brisa::ui::Modifiers shift;
  shift.shift = true;
  bool paste = false;
  translate_insert_keys(events, shift, true, paste);
  EXPECT_TRUE(paste);
  ASSERT_EQ(events.size(), 1u);
}

// The clipboard events leave the list and come back as command ids in the order they arrived,
// while the typed text stays for the field. The paste event's own text "t" is not part of the
// result.
TEST(TextFieldMenu, ClipboardEventsBecomeCommandsInOrder) {
  std::vector<Event> events{brisa::ui::PasteEvent{"t"}, brisa::ui::TextEvent{"a"}, brisa::ui::CutEvent{},
                            brisa::ui::CopyEvent{}};
  EXPECT_EQ(take_clipboard_events(events), (std::vector<std::string>{"edit.paste", "edit.cut", "edit.copy"}));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<brisa::ui::TextEvent>(events[0]));
}

}  // namespace
}  // namespace penwright::commands
