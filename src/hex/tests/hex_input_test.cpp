// Keys, typing, pasting, clipboard requests, pointer hits and the status line of the hex view.
#include <gtest/gtest.h>

#include "hex/hex_input.hpp"
#include "view_bytes.hpp"

namespace penwright::hex {
namespace {

using testing::bytes_of;

// Drives the hex view's input functions without a window. The tests build a HexView from bytes,
// feed it keys, typed text, pastes, clipboard requests or pointer hits, and then check the bytes,
// caret, anchor, undo depth and status it is left with. Steps within a test build on each other,
// since the view carries its mode, pane and pending digit from one call to the next. The helper
// here drops the clipboard requests, so tests that look at them hold their own.
bool press(HexView& view, HexKey key, KeyModifiers mods = {}) {
  ClipboardRequests requests;
  return hex_key_press(view, key, mods, 4, requests);
}

TEST(HexTyping, TwoDigitsMakeOneByteAndOneUndoStep) {
  HexView view = new_hex_view({0x00, 0x77});
  EXPECT_TRUE(hex_type_text(view, "4"));
  // The first digit is written at once as the high half, and the caret waits on the byte for the
  // second.
  EXPECT_EQ(bytes_of(view)[0], 0x40);
  EXPECT_TRUE(view.low_nibble);
  EXPECT_EQ(view.caret, 0u);
  EXPECT_TRUE(hex_type_text(view, "1"));
  EXPECT_EQ(bytes_of(view)[0], 0x41);
  EXPECT_EQ(view.caret, 1u);
  // The second digit joins the first one's undo step, so a single undo goes back to 0x00, not to
  // 0x40.
  EXPECT_EQ(view.undo.size(), 1u);
  hex_undo(view);
  EXPECT_EQ(bytes_of(view), (ByteBuffer{0x00, 0x77}));
  EXPECT_EQ(view.caret, 0u);
}

TEST(HexTyping, DigitsInsertInInsertModeAndSkipOtherCharacters) {
  HexView view = new_hex_view({0xAA});
  view.insert_mode = true;
  // The skipped characters do not break a pair: b and 7 make 0xB7 across the " g " between them.
  // The C then inserts 0xC0 and waits for its low half, with 0xAA pushed behind it.
  EXPECT_TRUE(hex_type_text(view, "b g 7\u00e9C"));
  EXPECT_EQ(bytes_of(view), (ByteBuffer{0xB7, 0xC0, 0xAA}));
  EXPECT_TRUE(view.low_nibble);
}

TEST(HexTyping, APendingHighDigitIsClearedByACaretMoveOrAnotherEdit) {
  HexView view = new_hex_view({0x00, 0x00, 0x00});
  hex_type_text(view, "4");
  // The move gives up the low half of byte 0, which stays 0x40.
  press(view, HexKey::ArrowRight);
  EXPECT_FALSE(view.low_nibble);
  hex_type_text(view, "5");  // starts a new byte at offset 1
  EXPECT_EQ(bytes_of(view), (ByteBuffer{0x40, 0x50, 0x00}));

  view.text_pane = true;
  // Z is 0x5A and replaces the half-typed 0x50 at offset 1; the caret goes to 2, where the 6
  // starts a fresh byte.
  hex_type_text(view, "Z");  // another edit: writes at the caret and moves on
  view.text_pane = false;
  EXPECT_FALSE(view.low_nibble);
  hex_type_text(view, "6");
  EXPECT_EQ(bytes_of(view), (ByteBuffer{0x40, 0x5A, 0x60}));

  // Tab and the Insert key keep it: the second digit completes the byte.
  press(view, HexKey::Tab);
  // The second Tab returns to the hex pane; in the text pane the 1 would be written as the
  // character 0x31.
  press(view, HexKey::Tab);
  hex_type_text(view, "1");
  EXPECT_EQ(bytes_of(view), (ByteBuffer{0x40, 0x5A, 0x61}));
}

TEST(HexTyping, ASaveBetweenTheDigitsLeavesTheDocumentModified) {
  HexView view = new_hex_view({0x00});
  hex_type_text(view, "4");
  // The synced depth is 1 here. If the second digit still joined that step, the depth would stay 1
  // and the document would pass for saved while holding 0x41.
  view.synced_depth = view.undo.size();  // saved or synced with 0x40
  hex_type_text(view, "1");
  EXPECT_NE(view.synced_depth, view.undo.size());
}

TEST(HexTyping, TheTextPaneOfABinaryDocumentWritesLatin1OrUtf8) {
  HexView view = new_hex_view({});
  view.text_pane = true;
  // Set only to show that typing drops the anchor.
  view.anchor = 0;
  // U+00E9 fits in one Latin-1 byte, while U+20AC lies above 0xFF and is written as three UTF-8
  // bytes. Each character is an undo step of its own.
  EXPECT_TRUE(hex_type_text(view, "\u00e9\u20ac"));
  EXPECT_EQ(bytes_of(view), (ByteBuffer{0xE9, 0xE2, 0x82, 0xAC}));
  EXPECT_EQ(view.undo.size(), 2u);
  EXPECT_FALSE(view.anchor);
}

TEST(HexTyping, TheTextPaneOfATextDocumentWritesItsEncodingsBytes) {
  HexView utf8 = new_hex_view_for_text({}, *io::find_encoding("UTF-8"));
  utf8.text_pane = true;
  hex_type_text(utf8, "\u00e9");
  EXPECT_EQ(bytes_of(utf8), (ByteBuffer{0xC3, 0xA9}));

  HexView utf16 = new_hex_view_for_text({}, *io::find_encoding("UTF-16LE"));
  utf16.text_pane = true;
  hex_type_text(utf16, "A");
  EXPECT_EQ(bytes_of(utf16), (ByteBuffer{0x41, 0x00}));

  HexView latin = new_hex_view_for_text({}, *io::find_encoding("ISO-8859-1"));
  latin.text_pane = true;
  // A character the encoding lacks is left out and named in the status, but the rest of the text
  // is still written.
  EXPECT_TRUE(hex_type_text(latin, "\u20ac\u00e9"));
  EXPECT_EQ(bytes_of(latin), (ByteBuffer{0xE9}));
  EXPECT_EQ(latin.status, "U+20AC has no bytes in ISO-8859-1");
}

TEST(HexTyping, TheViewerIgnoresTyping) {
  HexView view;
  view.source = PageCache{};
  EXPECT_FALSE(hex_type_text(view, "41"));
  EXPECT_FALSE(view.low_nibble);
}

TEST(HexPaste, HexPiecesSeparatedBySpacesAndCommas) {
  EXPECT_EQ(parse_hex_paste("de, ad BE,0xEF"), (ByteBuffer{0xDE, 0xAD, 0xBE, 0xEF}));
  // A no-break space separates pieces too, and each piece may carry its own prefix in either case.
  EXPECT_EQ(parse_hex_paste("0X0a\u00a0ff"), (ByteBuffer{0x0A, 0xFF}));
  // Separators alone parse to an empty buffer, which is distinct from the failure returned for an
  // odd digit count or a non-digit.
  EXPECT_EQ(parse_hex_paste(" , "), ByteBuffer{});
  EXPECT_FALSE(parse_hex_paste("abc"));
  EXPECT_FALSE(parse_hex_paste("de xy"));

  HexView view = new_hex_view({0, 0, 0, 0, 0, 0});
  view.caret = 1;
  // In Overwrite mode the four bytes replace offsets 1 to 4, so the size stays 6 and the caret
  // lands on 5.
  EXPECT_TRUE(hex_paste_text(view, "de, ad BE,0xEF"));
  EXPECT_EQ(bytes_of(view), (ByteBuffer{0, 0xDE, 0xAD, 0xBE, 0xEF, 0}));
  EXPECT_EQ(view.status, "Pasted 4 bytes");
  EXPECT_EQ(view.caret, 5u);

  // One bad piece refuses the whole paste, even though "ab" is valid; no undo step is added.
  EXPECT_FALSE(hex_paste_text(view, "ab c"));
  EXPECT_EQ(view.status, "The clipboard does not hold hex bytes; press Tab to paste it as text");
  EXPECT_EQ(view.undo.size(), 1u);
}

TEST(HexPaste, InsertModeReplacesTheSelectionAndTheTextPaneTakesUtf8) {
  HexView view = new_hex_view({1, 2, 3, 4});
  view.insert_mode = true;
  view.text_pane = true;
  // The selection includes the caret's byte: anchor 1 and caret 2 cover the values 2 and 3, which
  // the two UTF-8 bytes replace.
  view.anchor = 1;
  view.caret = 2;
  EXPECT_TRUE(hex_paste_text(view, "\u00e9"));
  EXPECT_EQ(bytes_of(view), (ByteBuffer{1, 0xC3, 0xA9, 4}));
  EXPECT_FALSE(view.anchor);

  HexView viewer;
  viewer.source = PageCache{};
  EXPECT_FALSE(hex_paste_text(viewer, "41"));
  EXPECT_EQ(viewer.status, "The large-file viewer is read-only");
}

TEST(HexClipboard, CopyAndCut) {
  HexView view = new_hex_view({'h', 'i', 0xFF, '!'});
  view.text_pane = true;
  view.anchor = 0;
  view.caret = 1;
  RequestOutcome copied = carry_out_requests(view, {.copy = true});
  EXPECT_EQ(copied.clipboard, "hi");
  EXPECT_EQ(view.status, "Copied 2 bytes");
  view.caret = 2;
  EXPECT_EQ(carry_out_requests(view, {.copy = true}).clipboard, "hi\u00ff");  // not UTF-8: Latin-1

  // A refused cut does not fall back to a copy: the clipboard stays unset and the bytes stay put.
  RequestOutcome refused = carry_out_requests(view, {.cut = true});
  EXPECT_EQ(view.status, "Cut needs Insert mode: press the Insert key");
  EXPECT_FALSE(refused.clipboard);
  EXPECT_EQ(bytes_of(view).size(), 4u);

  view.insert_mode = true;
  view.text_pane = false;
  RequestOutcome cut = carry_out_requests(view, {.cut = true});
  // The pane decides the format: the hex pane gives upper-case pairs with spaces, the text pane
  // gives characters.
  EXPECT_EQ(cut.clipboard, "68 69 FF");
  EXPECT_TRUE(cut.changed);
  EXPECT_EQ(bytes_of(view), (ByteBuffer{'!'}));
  EXPECT_EQ(view.caret, 0u);

  carry_out_requests(view, {.copy = true});
  EXPECT_EQ(view.status, "Nothing is selected to copy");
  // A paste request only asks for the clipboard's text here; no bytes change in this call.
  EXPECT_TRUE(carry_out_requests(view, {.paste = true}).request_paste);
}

TEST(HexClipboard, ACutOverSixteenMebibytesIsRefusedAndDeletesNothing) {
  HexView view = new_hex_view(ByteBuffer(20 * 1024 * 1024, 0x41));
  view.insert_mode = true;
  view.anchor = 0;
  view.caret = 20 * 1024 * 1024 - 1;
  // The deletion depends on the copy having succeeded. Deleting after a refused copy would lose
  // bytes that are not on the clipboard.
  RequestOutcome cut = carry_out_requests(view, {.cut = true});
  EXPECT_FALSE(cut.clipboard);
  EXPECT_FALSE(cut.changed);
  EXPECT_EQ(view.status, "The selection is larger than 16 MiB; select less to copy it");
  EXPECT_EQ(view_size(view), 20u * 1024 * 1024);
  EXPECT_TRUE(view.undo.empty());
}

TEST(HexKeys, MotionsAndTheirLimits) {
  // Forty bytes make rows starting at 0, 16 and 32, the last one only eight bytes long.
  HexView view = new_hex_view(ByteBuffer(40, 0));
  view.caret = 39;
  press(view, HexKey::ArrowRight);
  EXPECT_EQ(view.caret, 39u);  // Overwrite: stays on the last byte
  view.insert_mode = true;
  press(view, HexKey::ArrowRight);
  EXPECT_EQ(view.caret, 40u);  // Insert: after the last byte
  // Offset 40 still belongs to the row starting at 32. Shift plants the anchor where the caret was
  // before the move.
  press(view, HexKey::Home, {.shift = true});
  EXPECT_EQ(view.caret, 32u);
  EXPECT_EQ(view.anchor, 40u);
  // End stops on the last byte even in Insert mode, not after it, and without Shift it drops the
  // anchor.
  press(view, HexKey::End);
  EXPECT_EQ(view.caret, 39u);
  EXPECT_FALSE(view.anchor);
  // A page move that runs past the start goes to byte 0 and does not keep the column, which would
  // give 7.
  press(view, HexKey::PageUp);
  EXPECT_EQ(view.caret, 0u);
  press(view, HexKey::PageDown);
  EXPECT_EQ(view.caret, 39u);
  press(view, HexKey::Home, {.ctrl = true});
  EXPECT_EQ(view.caret, 0u);
  press(view, HexKey::ArrowUp);
  press(view, HexKey::ArrowLeft);
  EXPECT_EQ(view.caret, 0u);
  press(view, HexKey::ArrowDown);
  EXPECT_EQ(view.caret, 16u);
  press(view, HexKey::End, {.ctrl = true});
  EXPECT_EQ(view.caret, 39u);
}

TEST(HexKeys, BackspaceDeleteAndInsert) {
  HexView view = new_hex_view({1, 2, 3});
  view.caret = 1;
  EXPECT_FALSE(press(view, HexKey::Backspace));  // Overwrite: nothing
  press(view, HexKey::Insert);
  ASSERT_TRUE(view.insert_mode);
  EXPECT_TRUE(press(view, HexKey::Backspace));
  EXPECT_EQ(bytes_of(view), (ByteBuffer{2, 3}));
  EXPECT_EQ(view.caret, 0u);
  EXPECT_TRUE(press(view, HexKey::Delete));
  EXPECT_EQ(bytes_of(view), (ByteBuffer{3}));
  // The caret may stand after the last byte in Insert mode, where Delete has nothing to remove.
  view.caret = 1;
  EXPECT_FALSE(press(view, HexKey::Delete));  // at the end: silent

  ClipboardRequests requests;
  hex_key_press(view, HexKey::Insert, {.shift = true}, 4, requests);
  hex_key_press(view, HexKey::Insert, {.ctrl = true}, 4, requests);
  hex_key_press(view, HexKey::Delete, {.shift = true}, 4, requests);
  EXPECT_TRUE(requests.paste && requests.copy && requests.cut);
  EXPECT_TRUE(view.insert_mode);
}

TEST(HexLayoutTest, ClicksMapToBytesAcrossTheGapAndIntoTheTextPane) {
  HexView view = new_hex_view(ByteBuffer(64, 0));
  const HexLayout l = hex_layout(0, 0, 900, 300, 10, 14, 14, 64);
  EXPECT_EQ(l.row_height, 17);  // 14 * 1.2 rounded
  EXPECT_EQ(l.hex_x, 108);
  EXPECT_EQ(l.text_x, 608);
  EXPECT_EQ(l.visible_rows, 16u);
  // Eight cells of three characters, plus one character for the gap in the middle of the row, make
  // 25.
  EXPECT_EQ(l.hex_cell_x(8), 108 + 25 * 10);
  // The middle of row 1, which holds offsets 16 to 31.
  const float y = l.first_row_y + l.row_height * 1.5f;
  EXPECT_EQ(hex_hit_test(l, view, l.hex_cell_x(8) + 1, y).offset, 24u);  // the ninth byte of row 1
  EXPECT_EQ(hex_hit_test(l, view, l.hex_cell_x(7) + 15, y).offset, 23u);
  HexHit text = hex_hit_test(l, view, l.text_cell_x(3) + 2, y);
  EXPECT_TRUE(text.text_pane);
  EXPECT_EQ(text.offset, 19u);
  // A point beyond the last row and column is clamped to the last byte.
  EXPECT_EQ(hex_hit_test(l, view, 5000, 5000).offset, 63u);

  // Set by hand to show that a click gives up a half-typed byte, as a caret key does.
  view.low_nibble = true;
  hex_pointer(view, text, PointerPhase::Click, false);
  EXPECT_EQ(view.caret, 19u);
  EXPECT_TRUE(view.text_pane);
  EXPECT_FALSE(view.low_nibble);
  // The extending click keeps the old caret, 19, as the anchor.
  hex_pointer(view, {30, true}, PointerPhase::Click, true);
  EXPECT_EQ(view.anchor, 19u);
  // A drag start plants a new anchor in place of 19; the drags that follow move only the caret.
  hex_pointer(view, {2, false}, PointerPhase::DragStart, false);
  hex_pointer(view, {9, false}, PointerPhase::Drag, false);
  EXPECT_EQ(view.anchor, 2u);
  EXPECT_EQ(view.caret, 9u);
}

TEST(HexLayoutTest, WheelAndCaretScrolling) {
  HexView view = new_hex_view(ByteBuffer(160, 0));  // 10 rows
  const HexLayout l = hex_layout(0, 0, 900, 300, 10, 14, 14, 160);
  // Twenty rows of 17 points down, clamped to 9 so that the last of the ten rows can still reach
  // the top.
  hex_wheel(view, l, -17 * 20);
  EXPECT_EQ(view.scroll_row, 9.0);
  hex_wheel(view, l, 17 * 100);
  EXPECT_EQ(view.scroll_row, 0.0);
  view.caret = 150;
  // Byte 150 is in row 9, so with four rows visible the top row becomes 6: the view scrolls just
  // far enough.
  keep_caret_visible(view, 4);
  EXPECT_EQ(view.scroll_row, 6.0);
  view.caret = 3;
  keep_caret_visible(view, 4);
  EXPECT_EQ(view.scroll_row, 0.0);
}

TEST(HexTexts, StatusLineAndLabels) {
  HexView view = new_hex_view({0x00, 0xAB});
  view.caret = 1;
  EXPECT_EQ(hex_status_line(view), "Offset 0x1 (1) of 2 bytes  byte 0xAB = 171   Overwrite   Hex pane");
  // After the last byte there is no value to show, so the status line leaves out its byte part.
  view.caret = 2;
  view.insert_mode = true;
  view.text_pane = true;
  view.status = "Pasted 2 bytes";
  EXPECT_EQ(hex_status_line(view), "Offset 0x2 (2) of 2 bytes   Insert   Text pane   Pasted 2 bytes");
  EXPECT_EQ(hex_access_label(view), "Hex view, offset 2 of 2");
  // 0xFFFFFFFF is the last value that fits in eight digits; one more widens the column to twelve.
  EXPECT_EQ(offset_digits((std::uint64_t{1} << 32) - 1), 8u);
  EXPECT_EQ(offset_digits(std::uint64_t{1} << 32), 12u);
  EXPECT_EQ(row_offset_text(0x1F0, 8), "000001F0");
}

}  // namespace
}  // namespace penwright::hex
