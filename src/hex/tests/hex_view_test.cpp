// Byte edits, undo and redo, insertion and deletion, Go To and the hex text of a selection.
#include <gtest/gtest.h>

#include "hex/hex_view.hpp"
#include "view_bytes.hpp"

namespace penwright::hex {
namespace {

using testing::bytes_of;

using RowColumn = std::pair<std::uint64_t, std::uint64_t>;

// With 16 bytes to a row, offset 100 is row 6, column 4. Eight rows above that would be negative,
// so the scroll stops at 0. Offset 5000 is clamped to the last byte, 999, which is row 62, column
// 7, and the view scrolls to row 54. The jump also drops the selection and a half-typed byte.
TEST(HexGoTo, ClampsAndPlacesTheRowEightBelowTheTop) {
  HexView view = new_hex_view(ByteBuffer(1000, 0));
  view.anchor = 3;
  view.low_nibble = true;
  EXPECT_EQ(hex_go_to_offset(view, 100), RowColumn(6, 4));
  EXPECT_EQ(view.scroll_row, 0.0);
  EXPECT_FALSE(view.anchor);
  EXPECT_FALSE(view.low_nibble);
  EXPECT_EQ(hex_go_to_offset(view, 5000), RowColumn(62, 7));
  EXPECT_EQ(view.caret, 999u);
  EXPECT_EQ(view.scroll_row, 54.0);

  // An empty buffer has no last byte to clamp to, so the caret stays at 0.
  HexView empty = new_hex_view({});
  EXPECT_EQ(hex_go_to_offset(empty, 7), RowColumn(0, 0));
  EXPECT_EQ(empty.caret, 0u);
}

// The count includes the byte under the caret: 6 bytes with the caret at 2 leave 4. The huge count
// is chosen because 2 + (UINT64_MAX - 1) wraps to 0, which would look like a valid end.
TEST(HexInsertDelete, DeletePastTheEndFailsAndChangesNothing) {
  HexView view = new_hex_view({1, 2, 3, 4, 5, 6});
  view.caret = 2;
  EXPECT_EQ(hex_insert_delete(view, 10, true).error(), "Only 4 bytes follow the cursor");
  // A count that would wrap p + count must not pass the check.
  EXPECT_EQ(hex_insert_delete(view, UINT64_MAX - 1, true).error(), "Only 4 bytes follow the cursor");
  EXPECT_EQ(bytes_of(view), (ByteBuffer{1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(view.undo.empty());

  // Deleting exactly what remains is allowed.
  ASSERT_TRUE(hex_insert_delete(view, 4, true));
  EXPECT_EQ(bytes_of(view), (ByteBuffer{1, 2}));
  hex_undo(view);
  EXPECT_EQ(bytes_of(view), (ByteBuffer{1, 2, 3, 4, 5, 6}));
}

// The insertion works without Insert mode and leaves the caret on the first new byte. Undo
// restores the caret of the edit, 1, and not the place it was moved to since.
TEST(HexInsertDelete, InsertPutsSpacesAtTheCaretAsOneStep) {
  HexView view = new_hex_view({0xAA, 0xBB});
  view.caret = 1;
  ASSERT_TRUE(hex_insert_delete(view, 3, false));
  EXPECT_EQ(bytes_of(view), (ByteBuffer{0xAA, 0x20, 0x20, 0x20, 0xBB}));
  EXPECT_EQ(view.caret, 1u);
  view.caret = 4;
  hex_undo(view);
  EXPECT_EQ(bytes_of(view), (ByteBuffer{0xAA, 0xBB}));
  EXPECT_EQ(view.caret, 1u);
}

// The new length would wrap as well, since 2 + UINT64_MAX is 1. The request has to come back as an
// error, with the bytes and the undo stack as they were.
TEST(HexInsertDelete, AnInsertionThatCannotBeAllocatedFailsWithAMessage) {
  HexView view = new_hex_view({1, 2});
  EXPECT_EQ(hex_insert_delete(view, UINT64_MAX, false).error(),
            "Not enough memory to insert 18446744073709551615 bytes");
  EXPECT_EQ(bytes_of(view), (ByteBuffer{1, 2}));
  EXPECT_TRUE(view.undo.empty());
}

// A view whose source is a page cache is the viewer, even with no file behind it.
TEST(HexInsertDelete, TheViewerIsReadOnly) {
  HexView view;
  view.source = PageCache{};
  EXPECT_EQ(hex_insert_delete(view, 1, false).error(), "The large-file viewer is read-only");
}

TEST(HexWrite, InsertAppendsAtTheEndAndOverwriteLengthensPastIt) {
  HexView insert = new_hex_view({1, 2, 3});
  insert.insert_mode = true;
  insert.caret = 3;
  write_bytes_at_caret(insert, {9, 9});
  EXPECT_EQ(bytes_of(insert), (ByteBuffer{1, 2, 3, 9, 9}));
  EXPECT_EQ(insert.caret, 5u);

  // Bytes 7 and 8 replace 5 and 6, while 9 and 10 lengthen the buffer. Undo therefore has to
  // shorten it again as well as restore the two old bytes.
  HexView over = new_hex_view({1, 2, 3, 4, 5, 6});
  over.caret = 4;
  write_bytes_at_caret(over, {7, 8, 9, 10});
  EXPECT_EQ(bytes_of(over), (ByteBuffer{1, 2, 3, 4, 7, 8, 9, 10}));
  hex_undo(over);
  EXPECT_EQ(bytes_of(over), (ByteBuffer{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(over.caret, 4u);
  hex_redo(over);
  EXPECT_EQ(bytes_of(over), (ByteBuffer{1, 2, 3, 4, 7, 8, 9, 10}));
  EXPECT_EQ(over.caret, 8u);
}

// After the undo and the second write the undo depth is 1 again, but the bytes are 2 0 0 and not
// the synced 1 0 0. A synced depth kept at 1 would make the view look unchanged against the text,
// so the new edit must clear it.
TEST(HexHistory, ANewEditAfterUndoDropsRedoAndTheSyncedDepthBeyondIt) {
  HexView view = new_hex_view({0, 0, 0});
  write_bytes_at_caret(view, {1});
  view.synced_depth = 1;  // the text was synced after the first edit
  hex_undo(view);
  EXPECT_EQ(view.redo.size(), 1u);
  EXPECT_EQ(view.synced_depth, 1u);  // undo does not touch it
  write_bytes_at_caret(view, {2});
  EXPECT_TRUE(view.redo.empty());
  EXPECT_FALSE(view.synced_depth);
  EXPECT_EQ(bytes_of(view), (ByteBuffer{2, 0, 0}));
}

// Write, undo and redo each count once. A redo with an empty stack changes no byte and must not
// count.
TEST(HexHistory, EveryChangeRaisesTheRevision) {
  HexView view = new_hex_view({0});
  const auto r0 = view.revision;
  write_bytes_at_caret(view, {1});
  hex_undo(view);
  hex_redo(view);
  EXPECT_EQ(view.revision, r0 + 3);
  hex_redo(view);  // nothing to redo
  EXPECT_EQ(view.revision, r0 + 3);
}

// The selection from 2 to 4 includes both ends and would cover three bytes, but only two exist
// from offset 2.
TEST(HexSelection, DeleteSelectionClipsToTheEnd) {
  HexView view = new_hex_view({1, 2, 3, 4});
  view.insert_mode = true;
  view.anchor = 2;
  view.caret = 4;  // after the last byte, as Insert mode allows
  delete_hex_selection(view);
  EXPECT_EQ(bytes_of(view), (ByteBuffer{1, 2}));
  EXPECT_EQ(view.caret, 2u);
  EXPECT_FALSE(view.anchor);
}

// The anchor may lie after the caret; the bytes are still copied in file order, with both ends
// included. An anchor on the caret itself counts as no selection, just like a missing anchor.
TEST(HexCopy, SelectedBytesAsUpperCaseHexPairs) {
  HexView view = new_hex_view({0x00, 0x0A, 0xFF, 0x20});
  view.anchor = 3;
  view.caret = 1;
  EXPECT_EQ(copy_hex_selection(view), "0A FF 20");
  view.anchor = 1;
  EXPECT_FALSE(copy_hex_selection(view));
  view.anchor.reset();
  EXPECT_FALSE(copy_hex_selection(view));
}

// The limit counts selected bytes, not characters of hex text. One byte too many gives a message
// and no clipboard text, so the caller has nothing to put on the clipboard.
TEST(HexCopy, TheCommandRefusesSelectionsOverSixteenMebibytes) {
  HexView view = new_hex_view(ByteBuffer(copy_limit + 1, 0x41));
  view.anchor = 0;
  view.caret = copy_limit;  // copy_limit + 1 bytes
  HexCopyOutcome refused = hex_copy_selected_view(view);
  EXPECT_FALSE(refused.clipboard);
  EXPECT_EQ(refused.status, "The selection is larger than 16 MiB; select less to copy it");
  EXPECT_TRUE(refused.problem);

  view.caret = 2;
  HexCopyOutcome copied = hex_copy_selected_view(view);
  EXPECT_EQ(copied.clipboard, "41 41 41");
  EXPECT_EQ(copied.status, "Copied the selected bytes as hex");

  // Without a selection the command does nothing and reports nothing.
  view.anchor.reset();
  EXPECT_FALSE(hex_copy_selected_view(view).status);
}

}  // namespace
}  // namespace penwright::hex
