// Bringing edited bytes back into the text, the modified test, the hex-edit toggle and the save seam.
#include <gtest/gtest.h>

#include "doc/history.hpp"
#include "hex/hex_input.hpp"
#include "hex/hex_sync.hpp"
#include "view_bytes.hpp"

namespace penwright::hex {
namespace {

using doc::Document;

using testing::bytes_of;

// The é is one byte, E9, in ISO-8859-1 but two in UTF-8, so the byte check shows that the view is
// filled through the document's own encoding.
TEST(HexToggle, OnShowsTheEncodedTextAndOffBringsEditsBack) {
  Document document = Document::from_text("h\u00e9", io::LineEnding::Lf, "ISO-8859-1");
  std::optional<HexView> view;
  EXPECT_FALSE(hex_edit_toggle(document, view, false).status);
  ASSERT_TRUE(view);
  EXPECT_EQ(bytes_of(*view), (ByteBuffer{'h', 0xE9}));
  EXPECT_FALSE(document_is_modified(document, &*view));

  view->caret = 0;
  hex_type_text(*view, "41");
  EXPECT_TRUE(document_is_modified(document, &*view));
  // Turning the view off brings the bytes into the text first and drops the view only when that
  // works; an empty status means there was nothing to report.
  EXPECT_FALSE(hex_edit_toggle(document, view, false).status);
  EXPECT_FALSE(view);
  EXPECT_EQ(document.text.to_string(), "A\u00e9");
  // The whole hex session arrives in the text as one undo step.
  EXPECT_EQ(document.undo_stack.size(), 1u);
}

// The text counts as modified by undo depth: typing 7a moves the view one step from the depth
// synced on opening, and the undo brings it back. Leaving hex editing then has nothing to write,
// so the text gains no undo step.
TEST(HexToggle, AnEditUndoneToTheSyncedDepthChangesNoText) {
  Document document = Document::from_text("abc", io::LineEnding::Lf, "UTF-8");
  std::optional<HexView> view;
  hex_edit_toggle(document, view, false);
  hex_type_text(*view, "7a");
  hex_undo(*view);
  EXPECT_FALSE(document_is_modified(document, &*view));
  hex_edit_toggle(document, view, false);
  EXPECT_EQ(document.text.to_string(), "abc");
  EXPECT_TRUE(document.undo_stack.empty());
}

// The euro sign has no ISO-8859-1 byte, so the toggle is refused before any view is made.
TEST(HexToggle, TextTheEncodingCannotHoldStaysText) {
  Document document = Document::from_text("\u20ac", io::LineEnding::Lf, "ISO-8859-1");
  std::optional<HexView> view;
  ToggleOutcome outcome = hex_edit_toggle(document, view, false);
  EXPECT_FALSE(view);
  EXPECT_TRUE(outcome.problem);
  EXPECT_TRUE(outcome.status->starts_with("Hex editing needs the text in ISO-8859-1: ")) << *outcome.status;
}

// Overwriting the o of "ok" with FF gives FF 6B, and FF can occur nowhere in UTF-8. The sync must
// then leave both sides as they were, or the user's bytes would be lost.
TEST(HexSync, BytesThatAreNotValidKeepTheViewAndTheText) {
  Document document = Document::from_text("ok", io::LineEnding::Lf, "UTF-8");
  std::optional<HexView> view;
  hex_edit_toggle(document, view, false);
  hex_type_text(*view, "FF");
  SyncOutcome sync = sync_text_from_hex(document, *view, false);
  EXPECT_EQ(sync.result, SyncResult::NotValid);
  EXPECT_EQ(sync.encoding, "UTF-8");
  EXPECT_EQ(document.text.to_string(), "ok");
  EXPECT_TRUE(document_is_modified(document, &*view));

  ToggleOutcome toggle = hex_edit_toggle(document, view, false);
  ASSERT_TRUE(view);
  EXPECT_EQ(toggle.status, "The bytes are not valid UTF-8; the hex view stays open");

  // Bytes that cannot become text are still saved, exactly as the view holds them.
  auto raw = prepare_text_save(document, *view, false);
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->bytes, (ByteBuffer{0xFF, 'k'}));
  EXPECT_EQ(raw->status, "Saved the bytes as they are: they are not valid UTF-8");

  // With the edit undone the view is back at its synced depth, so there are no raw bytes to hand
  // over.
  hex_undo(*view);
  EXPECT_FALSE(prepare_text_save(document, *view, false));
}

TEST(HexSync, TakesTheByteOrderMarkAndLeavesBinaryDocumentsAlone) {
  Document document = Document::from_text("a", io::LineEnding::Lf, "UTF-8");
  HexView view = new_hex_view_for_text({'a'}, io::default_encoding());
  view.insert_mode = true;
  write_bytes_at_caret(view, {0xEF, 0xBB, 0xBF});
  // The last argument marks a binary document, whose text must not follow the bytes.
  EXPECT_EQ(sync_text_from_hex(document, view, true).result, SyncResult::Unchanged);
  EXPECT_EQ(document.text.to_string(), "a");
  EXPECT_EQ(sync_text_from_hex(document, view, false).result, SyncResult::Synced);
  EXPECT_EQ(document.text.to_string(), "a");  // the mark is not text
  EXPECT_TRUE(document.bom);
  // The sync records the undo depth it reached, which is why the next call finds nothing to do.
  EXPECT_EQ(view.synced_depth, 1u);
  EXPECT_EQ(sync_text_from_hex(document, view, false).result, SyncResult::Unchanged);
}

}  // namespace
}  // namespace penwright::hex
