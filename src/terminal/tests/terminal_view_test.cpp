// The terminal widget driven headlessly: size, chords, paste, wheel, scrolling back, selection, and
// the pixels of line-drawing and fallback glyphs.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include <brisa-ui/font_atlas.hpp>
#include <brisa-ui/font_install.hpp>
#include <brisa-ui/headless.hpp>

#include "terminal/terminal_screen.hpp"
#include "terminal/terminal_view.hpp"
#include "view/theme_ui.hpp"

namespace penwright::terminal {
namespace {

namespace ui = brisa::ui;
using K = ui::ToolkitKey;

// Fixture for the view tests. The view draws `screen` once per run() and `out` is overwritten by
// that frame, so a test must check `out` before it runs another one.
struct TerminalViewTest : ::testing::Test {
  std::vector<std::string> clipboard;
  int paste_requests = 0;
  // The hooks write to `clipboard` and `paste_requests` through `this`. Those members are declared
  // first, so they are built before the driver and outlive it.
  ui::HeadlessDriver driver{900, 600, ui::PlatformHooks{[this] { ++paste_requests; return std::optional<std::string>("from clipboard"); },
                                                        [this](const std::string& t) { clipboard.push_back(t); }}};
  TerminalScreen screen{24, 80};
  float wheel = 0;
  bool input = true;
  ImVec2 size{800, 400};
  TerminalViewOutput out;

  // Draws exactly one frame: the events are delivered together, and `seconds` is the time that
  // frame is said to take, which the blinking test raises. The host window fills the driver's 900
  // by 600 surface, so widget positions are also surface positions.
  void run(std::vector<ui::Event> events, double seconds = 1.0 / 60) {
    driver.frame(std::move(events), [&](ui::Ui& u) {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({900, 600});
      ImGui::Begin("terminal-test", nullptr, ImGuiWindowFlags_NoDecoration);
      ImGui::BeginChild("area", size);
      out = terminal_view(u, screen, wheel, input, "Test terminal", false);
      ImGui::EndChild();
      ImGui::End();
    }, {}, seconds);
  }
  // A click in the cell's middle gives the widget the focus.
  ImVec2 cell(int row, int col) const {
    // Repeats the view's own cell metrics: the width of an M at size 13, and a rounded height of
    // at least 14. The offsets 8 + 6 and 8 + 2 are where cell (0, 0) starts, so clicks land in the
    // wrong cell if the view's margins or font size change and these do not.
    const ImVec2 m = const_cast<ui::HeadlessDriver&>(driver).font().CalcTextSizeA(13, 1e9f, 0, "M");
    const float h = std::round(std::max(m.y, 14.0f));
    return {8 + 6 + (static_cast<float>(col) + 0.5f) * m.x, 8 + 2 + (static_cast<float>(row) + 0.5f) * h};
  }
  // Press and release go into separate frames, so after a click `out` describes the release frame,
  // not the press.
  void click(int row, int col) {
    const ImVec2 p = cell(row, col);
    run({ui::PointerMoved{p.x, p.y}, ui::PointerButtonEvent{p.x, p.y, ui::PointerButton::Primary, true, {}}});
    run({ui::PointerButtonEvent{p.x, p.y, ui::PointerButton::Primary, false, {}}});
  }
  // Two clicks on the cell, after one elsewhere so that no earlier click counts.
  void double_click(int row, int col) {
    click(5, 40);
    click(row, col);
    // At the default frame time the two presses are two frames apart, about 33 ms, which counts as
    // a double click and selects the word under the cell.
    click(row, col);
  }
  static ui::Event key(K k, ui::Modifiers m = {}) { return ui::KeyEvent{k, std::nullopt, true, false, m}; }
};

TEST_F(TerminalViewTest, TheScreenFollowsTheAreaAndNeverGoesBelowItsMinimum) {
  run({});
  EXPECT_EQ(screen.cols(), out.cols);
  EXPECT_EQ(screen.rows(), out.rows);
  EXPECT_GT(out.cols, 50);
  // Far too small for ten columns, so the view has to apply its minimum, and the screen must be
  // resized to that same minimum rather than to the raw area.
  size = {20, 20};
  run({});
  EXPECT_GE(out.cols, 10);
  EXPECT_GE(out.rows, 2);
  EXPECT_EQ(screen.rows(), out.rows);
  EXPECT_EQ(screen.cols(), out.cols);
}

TEST_F(TerminalViewTest, ChordsActOnceThroughTheirClipboardEvents) {
  screen.feed("hello world");
  run({});
  click(0, 1);
  ASSERT_TRUE(out.focused);
  // Three events in one frame: their bytes must come out joined in the order of the events, Ctrl+A
  // as 0x01, then the text, then Enter as a carriage return.
  run({key(K::A, {.ctrl = true, .command = true}), ui::TextEvent{"x"}, key(K::Enter)});
  EXPECT_EQ(out.bytes, "\x01x\r");
  const ui::Modifiers ctrl{.ctrl = true, .command = true}, ctrl_shift{.ctrl = true, .shift = true, .command = true};
  double_click(0, 1);
  // A chord arrives both as a key and as a clipboard event in the same frame. Only one of them may
  // act: here the key sends 0x03 and the copy event must do nothing.
  run({key(K::C, ctrl), ui::CopyEvent{}});  // Ctrl+C interrupts, even with a selection
  EXPECT_EQ(out.bytes, "\x03");
  EXPECT_TRUE(clipboard.empty());
  double_click(0, 1);
  run({key(K::C, ctrl_shift), ui::CopyEvent{}});
  EXPECT_EQ(out.bytes, "");
  // Exactly one entry shows that the key and its copy event did not both copy. It is an ASSERT
  // because the next line indexes the first entry.
  ASSERT_EQ(clipboard.size(), 1u);
  EXPECT_EQ(clipboard[0], "hello");
  EXPECT_EQ(out.copied, "hello");
  // Ctrl+X sends 0x18 through its key, while Ctrl+V sends nothing through its key and pastes
  // through its event. Both CR LF and a lone LF become a single CR, as if Enter had been typed.
  run({key(K::X, ctrl), ui::CutEvent{}, key(K::V, ctrl), ui::PasteEvent{"a\r\nb\nc"}});
  // The literal is split because `a` is a hex digit: written in one piece, `\x18a` would be read
  // as a single escape.
  EXPECT_EQ(out.bytes, "\x18" "a\rb\rc");
  run({key(K::V, ctrl_shift), ui::PasteEvent{"skipped"}});  // the chord asks for the paste that follows
  EXPECT_EQ(out.bytes, "");
  // The text returned by the paste hook is only delivered with the next frame, so an empty one is
  // run to receive it.
  run({});
  EXPECT_EQ(paste_requests, 1);
  EXPECT_EQ(out.bytes, "from clipboard");
  screen.feed("\x1b[?2004h");
  // With bracketed paste on, the pasted text holds the closing marker itself. It must be dropped,
  // or the program would see the paste end early and take the rest as typed input.
  run({ui::PasteEvent{"ls\x1b[201~\n"}});
  EXPECT_EQ(out.bytes, "\x1b[200~ls\r\x1b[201~");

  input = false;  // read-only: Ctrl+C copies, nothing is sent
  double_click(0, 1);
  run({key(K::C, ctrl), ui::CopyEvent{}, ui::TextEvent{"y"}, key(K::PageUp, {.shift = true})});
  EXPECT_EQ(out.bytes, "");
  EXPECT_EQ(out.copied, "hello");
}

TEST_F(TerminalViewTest, WordsWheelAndScrollingBack) {
  screen.feed("foo/bar baz\r\n");
  for (int i = 0; i < 60; ++i) screen.feed("line\r\n");
  // The sixty lines have pushed the first text into the scrollback, so the cursor goes home and
  // the words are written again over row 0, where the double click lands. A slash belongs to a
  // word, a space ends it.
  screen.feed("\x1b[Hfoo/bar baz");
  run({});
  double_click(0, 0);
  run({key(K::C, {.ctrl = true, .shift = true, .command = true}), ui::CopyEvent{}});
  EXPECT_EQ(out.copied, "foo/bar");

  // Shift+PageUp scrolls by one row less than a page, so one row of the old view stays visible:
  // with 26 rows the offset becomes 25. The chord is used up by the view and sends no bytes.
  run({key(K::PageUp, {.shift = true})});
  EXPECT_EQ(out.bytes, "");
  EXPECT_EQ(screen.scrollback_offset(), static_cast<std::size_t>(out.rows - 1));
  run({key(K::PageUp)});
  EXPECT_EQ(out.bytes, "\x1b[5~");
  EXPECT_EQ(screen.scrollback_offset(), 0u);  // typing returns to the live screen

  // Switches to the alternate screen. A huge wheel turn there may send at most 30 bytes in a
  // frame, and three frames in a row would also show a backlog carried from one to the next.
  screen.feed("\x1b[?1049h");
  run({});
  for (int i = 0; i < 3; ++i) {
    const ImVec2 p = cell(3, 3);
    run({ui::PointerMoved{p.x, p.y}, ui::WheelEvent{0, 400, {}}});
    EXPECT_LE(out.bytes.size(), 30u);
  }
}

// The centres of the glyphs drawn in the colour, and the vertices of fills in it.
struct Drawn {
  std::vector<float> glyph_centres;
  // Counts vertices, not shapes: one filled rectangle adds 4.
  int fills = 0;
};
// Sorts the frame's vertices of one exact packed colour into fills and glyphs by their texture
// coordinates. ImGui gives solid shapes the coordinate of the atlas's white pixel, while glyphs
// point at their own image.
Drawn drawn(const ImDrawData& data, std::uint32_t colour) {
  Drawn d;
  const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
  for (int l = 0; l < data.CmdListsCount; ++l) {
    const ImVector<ImDrawVert>& v = data.CmdLists[l]->VtxBuffer;
    for (int i = 0; i < v.Size; ++i) {
      const bool fill = v[i].uv.x == white.x && v[i].uv.y == white.y;
      if (fill && v[i].col == colour) ++d.fills;
      // A glyph is a quad of four vertices, its corners first and third.
      if (!fill && v[i].col == colour && i + 3 < v.Size) {
        d.glyph_centres.push_back((v[i].pos.x + v[i + 2].pos.x) / 2);
        // Together with the loop's own increment this moves on by four vertices, to the start of
        // the next quad. Without it the other corners would be taken for further glyphs.
        i += 3;
      }
    }
  }
  return d;
}

TEST_F(TerminalViewTest, ReverseScreenNewlineModeAndMarksOverTheirCharacter) {
  // The cell width is the distance between two neighbouring cell centres, and the left edge lies
  // half a cell before the first. With a width of 8 and an edge at 14, a glyph centred at 26 gives
  // floor(12 / 8) = column 1.
  const float cell_w = cell(0, 1).x - cell(0, 0).x;
  const float left = cell(0, 0).x - cell_w / 2;
  const auto column = [&](float x) { return static_cast<int>(std::floor((x - left) / cell_w)); };
  // An e, a combining acute accent, an x, the horizontal line U+2500 and a y: five glyphs in four
  // cells.
  screen.feed("e\xcc\x81x\xe2\x94\x80y");
  run({});
  std::vector<int> columns;
  const std::uint32_t text = view::to_imgui_colour(view::active_palette().text);
  for (float x : drawn(driver.draw_data(), text).glyph_centres) columns.push_back(column(x));
  EXPECT_EQ(columns, (std::vector<int>{0, 0, 1, 2, 3}));  // the mark is drawn over its e
  // No fill in the text colour, so the horizontal line above was drawn as a glyph and not as a
  // rectangle.
  EXPECT_EQ(drawn(driver.draw_data(), text).fills, 0);

  screen.feed("\x1b[?5h\x1b[7mi");  // the whole screen in inverse: the text colour behind it
  run({});
  // More than 4 vertices means more than a single rectangle, so the colour lies behind more than
  // the one inverse cell.
  EXPECT_GT(drawn(driver.draw_data(), text).fills, 4);
  // and inverse text in it as ordinary text, on the editor's background
  const std::uint32_t background = view::to_imgui_colour(view::active_palette().editor_background);
  // The inverse i is the one glyph left in the text colour, since the two inversions cancel for
  // it; the other characters are now drawn in another colour.
  EXPECT_EQ(drawn(driver.draw_data(), text).glyph_centres.size(), 1u);
  EXPECT_GT(drawn(driver.draw_data(), background).fills, 0);
  screen.feed("\x1b[?5l");
  run({});
  EXPECT_EQ(drawn(driver.draw_data(), text).fills, 4);  // the inverse i's cell alone

  // Blinking text comes and goes, the rest stays; a frame is asked for when it changes.
  screen.feed("\x1b[0m\x1b[2J\x1b[H\x1b[5mb\x1b[25mx");
  std::vector<std::size_t> glyphs;
  std::vector<bool> repaints;
  for (int i = 0; i < 4; ++i) {
    // Four frames of 0.3 s cover 1.2 s. The checks below ask only that two glyphs and one glyph
    // each turn up in some frame, so they do not depend on the phase in which blinking starts.
    run({}, 0.3);
    glyphs.push_back(drawn(driver.draw_data(), text).glyph_centres.size());
    repaints.push_back(driver.ui().repaint().deadline().has_value());
  }
  EXPECT_NE(std::find(glyphs.begin(), glyphs.end(), 2u), glyphs.end());
  EXPECT_NE(std::find(glyphs.begin(), glyphs.end(), 1u), glyphs.end());
  EXPECT_EQ(repaints, (std::vector<bool>(4, true)));
  // Once the blinking text is erased no repaint may stay scheduled, or an idle terminal would keep
  // drawing frames.
  screen.feed("\x1b[2J");
  run({}, 1.0);
  run({}, 1.0);
  EXPECT_FALSE(driver.ui().repaint().deadline().has_value());

  click(0, 1);
  // Newline mode makes Enter send CR LF instead of CR. The mode is fed before the frame that holds
  // the key, as the bytes are made in that frame.
  screen.feed("\x1b[20h");
  run({key(K::Enter)});
  EXPECT_EQ(out.bytes, "\r\n");
  screen.feed("\x1b[20l");
  run({key(K::Enter)});
  EXPECT_EQ(out.bytes, "\r");
}

// The frame's pixels inked in the colour: its triangles sampled at pixel centres within their clip
// rectangles, the texture's alpha (nearest) at each.
struct Ink {
  int width, height;
  std::vector<bool> at;
  // Pixels are stored row by row. A position outside the image counts as not inked, so callers may
  // probe past the edges.
  bool operator()(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && at[y * width + x]; }
};
// A small software rasteriser for ImGui's output. It gives real coverage where drawn() gives only
// quad positions, which is what the tests of clipping and of line heights need.
Ink ink(const ImDrawData& data, std::uint32_t colour, int width, int height) {
  Ink out{width, height, std::vector<bool>(static_cast<std::size_t>(width) * height)};
  const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  const auto alpha = [&](ImVec2 uv) {
    // Clamped because a coordinate of exactly 1.0 would index one texel past the end of the row.
    const int x = std::clamp(static_cast<int>(uv.x * atlas.TexWidth), 0, atlas.TexWidth - 1);
    const int y = std::clamp(static_cast<int>(uv.y * atlas.TexHeight), 0, atlas.TexHeight - 1);
    return (atlas.TexPixelsRGBA32[y * atlas.TexWidth + x] >> IM_COL32_A_SHIFT) & 0xFF;
  };
  for (int l = 0; l < data.CmdListsCount; ++l) {
    const ImDrawList& list = *data.CmdLists[l];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      for (unsigned t = 0; t + 2 < cmd.ElemCount; t += 3) {
        const ImDrawVert* v[3];
        // Indices are relative to the command's vertex offset, and the command's own triangles
        // start at its index offset.
        for (unsigned k = 0; k < 3; ++k) v[k] = &list.VtxBuffer[cmd.VtxOffset + list.IdxBuffer[cmd.IdxOffset + t + k]];
        // Only the first vertex is compared, so a triangle is taken to have one colour throughout.
        if (v[0]->col != colour) continue;
        // Twice the signed area of the triangle a, b, (x, y); its sign tells on which side of the
        // edge the point lies.
        const auto edge = [](ImVec2 a, ImVec2 b, float x, float y) { return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x); };
        const float area = edge(v[0]->pos, v[1]->pos, v[2]->pos.x, v[2]->pos.y);
        // A triangle without area covers nothing, and the weights below divide by the area.
        if (area == 0) continue;
        const float lo_x = std::max({std::min({v[0]->pos.x, v[1]->pos.x, v[2]->pos.x}), cmd.ClipRect.x, 0.0f});
        const float hi_x = std::min({std::max({v[0]->pos.x, v[1]->pos.x, v[2]->pos.x}), cmd.ClipRect.z, float(width)});
        const float lo_y = std::max({std::min({v[0]->pos.y, v[1]->pos.y, v[2]->pos.y}), cmd.ClipRect.y, 0.0f});
        const float hi_y = std::min({std::max({v[0]->pos.y, v[1]->pos.y, v[2]->pos.y}), cmd.ClipRect.w, float(height)});
        for (int y = static_cast<int>(std::floor(lo_y)); y < hi_y; ++y)
          for (int x = static_cast<int>(std::floor(lo_x)); x < hi_x; ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            // The loops start at a rounded-down pixel whose centre may lie outside the bounds, so
            // each centre is tested again.
            if (px < lo_x || px >= hi_x || py < lo_y || py >= hi_y) continue;
            // Weights of the three corners. Dividing by the signed area makes them positive inside
            // for either winding. For corners (0,0), (4,0), (0,4) the area is 16, and the point
            // (1,1) gets 8/16, 4/16 and the remaining 0.25.
            const float w0 = edge(v[1]->pos, v[2]->pos, px, py) / area, w1 = edge(v[2]->pos, v[0]->pos, px, py) / area;
            const float w2 = 1 - w0 - w1;
            if (w0 < 0 || w1 < 0 || w2 < 0) continue;
            const ImVec2 uv{w0 * v[0]->uv.x + w1 * v[1]->uv.x + w2 * v[2]->uv.x, w0 * v[0]->uv.y + w1 * v[1]->uv.y + w2 * v[2]->uv.y};
            // Faint antialiased edges, up to 64 of 255, do not count as ink.
            if (alpha(uv) > 64) out.at[y * width + x] = true;
          }
      }
    }
  }
  return out;
}

// The terminal's monospace face with Symbola as its fallback, as the system fonts give it: Symbola's
// scan lines are hairlines that hint to nothing at this size, and its control pictures are wider than
// a cell.
struct FallbackGlyphTest : TerminalViewTest {
  void SetUp() override {
    std::ifstream in("/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf", std::ios::binary);
    ASSERT_TRUE(in) << "Symbola is missing";
    const ui::FontData symbola{ui::owned_font_bytes({std::istreambuf_iterator<char>(in), {}}), 0, {}, {}};
    const ui::FontData& mono = *ui::default_font_definitions().faces.find("DejaVu Sans Mono");
    // Must come before the ImGui::GetIO() call below, which reads the current context.
    driver.font();  // the driver's context is current
    // The two faces get separate ranges, so the scan lines and the wide symbols can come only from
    // Symbola, while ASCII and U+2500 come from the monospace face.
    ASSERT_TRUE(ui::build_atlas(*ImGui::GetIO().Fonts, {{"Monospace", 12, {{mono, {{0x20, 0x7E}, {0x2500, 0x2500}}},
                                                                        {symbola, {{0x23BA, 0x23BD}, {0x2424, 0x2424},
                                                                                   {0x240B, 0x240B}, {0x2A7D, 0x2A7E}}}}}}));
    // Measured after the atlas is rebuilt, since the new font decides the cell size. The formula
    // is the same as in cell().
    const ImVec2 m = driver.font().CalcTextSizeA(13, 1e9f, 0, "M");
    cell_w = m.x;
    cell_h = std::round(std::max(m.y, 14.0f));
  }
  float cell_w = 0, cell_h = 0;
  // 14 and 10 are the sums 8 + 6 and 8 + 2 from cell(), here for the cell's edges instead of its
  // centre.
  float left(int col) const { return 14 + static_cast<float>(col) * cell_w; }
  float top(int row) const { return 10 + static_cast<float>(row) * cell_h; }
  // The pixel columns whose centres lie in the cells from `col`, `n` of them.
  std::pair<int, int> columns(int col, int n = 1) const {
    // A half-open range: pixel x has its centre at x + 0.5, so the first one inside is ceil(left -
    // 0.5). With cells 7.5 wide, cell 0 spans 14 to 21.5 and gives columns 14 to 20; cell 1 starts
    // at 21, so neighbours never share a column.
    return {static_cast<int>(std::ceil(left(col) - 0.5f)), static_cast<int>(std::ceil(left(col + n) - 0.5f))};
  }
  Ink frame_ink(std::uint32_t colour) {
    run({});
    return ink(driver.draw_data(), colour, 900, 600);
  }
};

TEST_F(FallbackGlyphTest, ScanLinesRunAcrossTheirCellsAtTheirHeight) {
  screen.feed("\x1b(0opqrs\x1b[38;2;200;0;0ms");
  const std::uint32_t text = view::to_imgui_colour(view::active_palette().text);
  const std::uint32_t red = view::to_imgui_colour({200, 0, 0, 255});
  const Ink ink_text = frame_ink(text), ink_red = frame_ink(red);
  // Cell, scan line of nine, colour.
  for (const auto& [col, line, is_red] : {std::tuple{0, 1, false}, {1, 3, false}, {3, 7, false}, {4, 9, false}, {5, 9, true}}) {
    const Ink& inked = is_red ? ink_red : ink_text;
    const int at = static_cast<int>(std::floor(top(0) + (static_cast<float>(line) - 0.5f) / 9 * cell_h));
    const auto [from, to] = columns(col);
    // Every column must be inked, the outermost too, so that lines in neighbouring cells join
    // without a gap.
    for (int x = from; x < to; ++x) EXPECT_TRUE(inked(x, at)) << "cell " << col << " column " << x;
    // Nothing else in the cell or above and below it; the outer columns may hold a neighbour's reach.
    for (int y = static_cast<int>(top(0)) - 4; y < static_cast<int>(top(1)) + 4; ++y)
      for (int x = from + 1; x < to - 1; ++x) EXPECT_TRUE(y == at || !inked(x, y)) << "cell " << col << " at " << x << "," << y;
  }
}

TEST_F(FallbackGlyphTest, WideFallbackGlyphsStayInTheirCells) {
  // Plain and bold, every other cell.
  screen.feed("\x1b(0y z h i\r\n\x1b[1my z h i");
  const Ink inked = frame_ink(view::to_imgui_colour(view::active_palette().text));
  for (int row = 0; row < 2; ++row)
    for (int col = -1; col < 9; ++col) {
      // Runs from the cell left of the text to the one after its last glyph, so overflow on either
      // side is caught.
      const auto [from, to] = columns(col);
      int n = 0;
      for (int y = static_cast<int>(top(row)); y < static_cast<int>(top(row + 1)); ++y)
        for (int x = from; x < to; ++x) n += inked(x, y);
      const bool glyph = col >= 0 && col < 8 && col % 2 == 0;
      // Glyph cells need more than 4 inked pixels, so a glyph that vanished would fail as well;
      // the spaces between them must hold none at all.
      EXPECT_TRUE(glyph ? n > 4 : n == 0) << n << " pixels in row " << row << " cell " << col;
    }
}

TEST_F(FallbackGlyphTest, AWideCharactersUnderlineSpansBothItsCells) {
  // A character two cells wide, underlined, then a plain space in cell 2 and an x.
  screen.feed("\x1b[4m\xE4\xB8\xAD\x1b[24m x");
  const Ink inked = frame_ink(view::to_imgui_colour(view::active_palette().text));
  const auto underlined = [&](int x) {
    // Looks for ink in the bottom three pixel rows of row 0, so the exact height and thickness of
    // the underline may vary.
    for (int y = static_cast<int>(top(1)) - 3; y < static_cast<int>(top(1)); ++y)
      if (inked(x, y)) return true;
    return false;
  };
  const auto [from, to] = columns(0, 2);
  for (int x = from + 1; x < to - 1; ++x) EXPECT_TRUE(underlined(x)) << "column " << x;
  // The space right after it must stay bare, which shows that the underline ends with the second
  // cell.
  const auto [space_from, space_to] = columns(2);
  for (int x = space_from + 1; x < space_to - 1; ++x) EXPECT_FALSE(underlined(x)) << "column " << x;
}

}  // namespace
}  // namespace penwright::terminal
