// The hex view's frame driven headlessly: pointer, keys, typing, clipboard events, drawing, the viewer.
#include <gtest/gtest.h>
#include <imgui.h>

#include "hex/hex_input.hpp"
#include "hex/hex_widget.hpp"
#include "platform/testing/support.hpp"
#include "test_files.hpp"

#include <brisa-ui/headless.hpp>

namespace penwright::hex {
namespace {

namespace ui = brisa::ui;

// Runs the view in a headless window and keeps what a test looks at afterwards: the texts sent to
// the clipboard, in order, and whether the last frame changed bytes.
struct HexWidgetTest : ::testing::Test {
  std::vector<std::string> clipboard;
  ui::HeadlessDriver driver{900, 600, ui::PlatformHooks{{}, [this](const std::string& t) { clipboard.push_back(t); }}};
  bool changed = false;

  // The area and font size here must agree with layout_of, and the id is the one the tests give
  // focus to.
  HexViewFrame frame_for() {
    HexViewFrame f;
    f.area = {0, 0, 880, 580};
    f.id = 4242;
    f.font_size = 14;
    f.mono = &driver.font();
    f.proportional = &driver.font();
    return f;
  }
  // Each call is one frame, and `changed` is overwritten by it, so check it before running the
  // next.
  void run(HexView& view, std::vector<ui::Event> events) {
    driver.frame(std::move(events), [&](ui::Ui& u) {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({900, 600});
      ImGui::Begin("hex-test", nullptr, ImGuiWindowFlags_NoDecoration);
      changed = show_hex_view(u, view, frame_for());
      ImGui::End();
    });
  }
  // Repeats the frame's own layout from the same area, font size and the measured width of "0", so
  // that a test can aim the pointer at a byte's cell.
  HexLayout layout_of(HexView& view) {
    const ImVec2 g = driver.font().CalcTextSizeA(14, 1e9f, 0, "0");
    return hex_layout(0, 0, 880, 580, g.x, g.y, 14, view_size(view));
  }
  static ui::Event key(ui::ToolkitKey k, ui::Modifiers m = {}) { return ui::KeyEvent{k, std::nullopt, true, false, m}; }
};

TEST_F(HexWidgetTest, ClickTypeMoveAndUndoThroughTheFrame) {
  HexView view = new_hex_view(ByteBuffer(64, 0));
  // A frame without events puts the window in place before the pointer arrives, as ImGui finds
  // what is hovered from windows it already knows.
  run(view, {});
  const HexLayout l = layout_of(view);
  const float x = l.hex_cell_x(5) + 1, y = l.first_row_y + l.row_height * 0.5f;
  run(view, {ui::PointerMoved{x, y}, ui::PointerButtonEvent{x, y, ui::PointerButton::Primary, true, {}}});
  run(view, {ui::PointerButtonEvent{x, y, ui::PointerButton::Primary, false, {}}});
  EXPECT_EQ(view.caret, 5u);
  EXPECT_TRUE(driver.ui().has_focus(4242));

  // The first digit fills the high half of byte 5 and the second the low half; only then does the
  // caret move on to 6.
  run(view, {ui::TextEvent{"4"}, ui::TextEvent{"1"}});
  EXPECT_TRUE(changed);
  EXPECT_EQ(std::get<ByteBuffer>(view.source)[5], 0x41);
  EXPECT_EQ(view.caret, 6u);
  // The first shifted arrow anchors the selection at 6 and the second brings the caret to 4. Both
  // ends count, so three bytes are copied: 00 41 00.
  run(view, {key(ui::ToolkitKey::ArrowLeft, {.shift = true}), key(ui::ToolkitKey::ArrowLeft, {.shift = true})});
  EXPECT_FALSE(changed);
  EXPECT_EQ(view.caret, 4u);
  run(view, {ui::CopyEvent{}});
  ASSERT_EQ(clipboard.size(), 1u);
  EXPECT_EQ(clipboard[0], "00 41 00");
  EXPECT_EQ(view.status, "Copied 3 bytes");
  EXPECT_GT(driver.vertex_count(), 1000);
  ASSERT_FALSE(driver.ui().access_nodes().empty());
  EXPECT_EQ(driver.ui().access_nodes().back().label, "Hex view, offset 4 of 64");
}

TEST_F(HexWidgetTest, PasteEventsAndTheInsertKey) {
  HexView view = new_hex_view({1, 2, 3});
  driver.ui().request_focus(4242);
  // Events apply in order within one frame: the key turns on Insert mode before the paste, so the
  // two bytes go in front of 1 2 3 instead of replacing 1 and 2. The paste accepts commas and 0x
  // prefixes.
  run(view, {key(ui::ToolkitKey::Insert), ui::PasteEvent{"AA, 0xBB"}});
  EXPECT_TRUE(view.insert_mode);
  EXPECT_TRUE(changed);
  EXPECT_EQ(std::get<ByteBuffer>(view.source), (ByteBuffer{0xAA, 0xBB, 1, 2, 3}));
  EXPECT_EQ(view.status, "Pasted 2 bytes");
  // A paste still awaited makes the frame ask for a later repaint, even with no input.
  view.pending_paste = true;
  run(view, {});
  EXPECT_TRUE(driver.ui().repaint().deadline().has_value());
}

// Each Page Down moves by the visible rows times 16 bytes. Two hundred of them stay far from the
// end of the file, so the caret is an exact multiple, and the cache must stay within its page
// limit all the way.
TEST_F(HexWidgetTest, TheViewerPagesDownATenGigabyteFileWithBoundedMemory) {
  platform::testing::TempDir dir;
  const auto path = dir / "ten.bin";
  testing::make_sparse(path, 10'000'000'000ull);
  auto view = open_large_file_view(path);
  ASSERT_TRUE(view);
  driver.ui().request_focus(4242);
  const std::uint64_t page = 16 * layout_of(*view).visible_rows;
  for (int i = 0; i < 200; ++i) run(*view, {key(ui::ToolkitKey::PageDown)});
  EXPECT_EQ(view->caret, 200 * page);
  EXPECT_LE(page_cache_bytes_held(std::get<PageCache>(view->source)), max_pages * page_size);
  // Typing and pasting reach the viewer but only set the status; no byte changes.
  run(*view, {ui::TextEvent{"41"}, ui::PasteEvent{"41"}});
  EXPECT_FALSE(changed);
  EXPECT_EQ(view->status, "The large-file viewer is read-only");
  EXPECT_TRUE(hex_status_line(*view).find("Large-file viewer (read-only)") != std::string::npos);
}

}  // namespace
}  // namespace penwright::hex
