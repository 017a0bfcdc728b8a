/*
 * Lays out preview blocks and paints them in a scrolling ImGui child window, doing the costly
 * layout only for blocks that come into view. Painter turns one block into a LaidBlock of text
 * galleys and filled rectangles, placed relative to the block's top left corner, and paint adds
 * the screen position. draw_preview_body keeps these in the caller's PreviewLayout, next to a
 * height for each block that is an estimate until the block is laid out.
 */
#include "preview/preview_view.hpp"

#include <algorithm>
#include <string>

#include <brisa-ui/font_install.hpp>
#include <imgui.h>

#include "view/fonts_ui.hpp"
#include "view/theme.hpp"
#include "view/theme_ui.hpp"

namespace penwright::preview {
namespace {

using brisa::ui::StyledRun;

// Serves as the visitor for std::visit, so each alternative of MarkdownBlock needs an operator()
// here. The palette is held by reference and must outlive the Painter.
struct Painter {
  const view::ThemePalette& palette;
  float size;   // S
  float width;  // the available width

  std::uint32_t colour(view::Rgba c) const { return view::to_imgui_colour(c); }

  StyledRun plain(std::string_view text, float at) const {
    return {text, view::fonts::proportional(), at, colour(palette.text), 0};
  }

  std::vector<StyledRun> inline_runs(const std::vector<InlineRun>& runs, float at) const {
    std::vector<StyledRun> out;
    for (const InlineRun& run : runs) {
      switch (run.kind) {
        case RunKind::Plain: out.push_back(plain(run.text, at)); break;
        case RunKind::Code:
          out.push_back({run.text, view::fonts::monospace(), 0.92f * at, colour(palette.string),
                         colour(palette.control_fill)});
          break;
        case RunKind::Strong:
          out.push_back({run.text, view::fonts::semibold(), at, colour(palette.text), 0});
          break;
        case RunKind::Emphasis:
          out.push_back({run.text, view::fonts::italic(), at, colour(palette.text), 0});
          break;
      }
    }
    return out;
  }

  void text(LaidBlock& b, float x, float y, std::span<const StyledRun> runs, float wrap) const {
    // A wrap width of 0 leaves lines unwrapped, as the code blocks use it, so a column with no
    // room left is held at 1 instead.
    place(b, x, y, layout(runs, std::max(wrap, 1.0f)));
  }

  // The characters the fonts lack are asked of the system's faces; the atlas build that adds them
  // lays the blocks out again.
  static brisa::ui::StyledGalley layout(std::span<const StyledRun> runs, float wrap = 0) {
    for (const StyledRun& run : runs) brisa::ui::note_missing_glyphs(run.text, run.font);
    return brisa::ui::layout_styled_galley(runs, wrap);
  }

  static void place(LaidBlock& b, float x, float y, brisa::ui::StyledGalley galley) {
    b.texts.push_back({x, y, std::move(galley)});
    // Read from the stored element, since `galley` has been moved from. The block then grows to
    // enclose the text's lower right corner.
    const auto& g = b.texts.back().galley;
    b.height = std::max(b.height, y + g.height);
    b.width = std::max(b.width, x + g.width);
  }

  void inline_text(LaidBlock& b, float x, float y, std::string_view source, float at, float wrap) const {
    const auto runs = markdown_inline_runs(source);
    text(b, x, y, inline_runs(runs, at), wrap);
  }

  LaidBlock operator()(const Heading& h) const {
    LaidBlock b;
    // At a base size of 14, level 1 is drawn at 26 and level 6 at 16, so every level stays larger
    // than the body text.
    const StyledRun run{h.text, view::fonts::semibold(), size + 14 - 2.0f * static_cast<float>(h.level),
                        colour(palette.text), 0};
    text(b, 0, 4, {&run, 1}, width);
    return b;
  }
  LaidBlock operator()(const Paragraph& p) const {
    LaidBlock b;
    inline_text(b, 0, 0, p.text, size, width);
    return b;
  }
  LaidBlock marker_row(std::string_view marker, float gap, std::string_view source) const {
    LaidBlock b;
    const StyledRun run = plain(marker, size);
    text(b, gap, 0, {&run, 1}, width);
    // The marker is placed first because b.width then tells where it ends. The text starts one
    // item spacing further right and wraps within what remains, so its later lines do not run
    // under the marker.
    const float x = b.width + ImGui::GetStyle().ItemSpacing.x;
    inline_text(b, x, 0, source, size, width - x);
    return b;
  }
  LaidBlock operator()(const Bullet& item) const {
    // Indent 0 puts the bullet at 8, indent 2 at 36.
    return marker_row("•", 8 + 14 * static_cast<float>(item.indent), item.text);
  }
  LaidBlock operator()(const Numbered& item) const { return marker_row(item.number + ".", 8, item.text); }
  LaidBlock operator()(const Code& c) const {
    LaidBlock b;
    std::string_view code = c.text;
    // The parser ends each code line with a feed, which would otherwise show as an empty last
    // line. Code that is all white space becomes empty, as npos + 1 wraps to 0.
    code = code.substr(0, code.find_last_not_of(" \t\r\n") + 1);
    const StyledRun run{code, view::fonts::monospace(), 0.9f * size, colour(palette.text), 0};
    // Code lines stay as written: a wide one scrolls sideways instead of wrapping.
    place(b, 8, 8, layout({&run, 1}));
    // Sized after the text is placed: text 40 high at y 8 makes b.height 48, and the fill ends at
    // 56. Code wider than the panel widens the fill with it.
    b.fills.push_back({0, 0, std::max(width, b.width + 8), b.height + 8, colour(palette.control_fill), 6});
    b.height += 8;
    return b;
  }
  LaidBlock operator()(const Quote& q) const {
    LaidBlock b;
    // The text is inset by 10 on both sides, hence width - 20.
    inline_text(b, 10, 4, q.text, size, width - 20);
    b.fills.push_back({0, 0, width, b.height + 4, colour(palette.sunken_background), 0});
    b.height += 4;
    return b;
  }
  LaidBlock operator()(const Rule&) const {
    LaidBlock b;
    // A line one unit thick in the middle of a block 7 high, the same height that estimate gives.
    b.fills.push_back({0, 3, width, 4, colour(palette.separator), 0});
    b.height = 7;
    return b;
  }
  LaidBlock operator()(const Table& t) const {
    LaidBlock b;
    // Starts at 1 so that a table without rows does not divide by zero below.
    std::size_t columns = 1;
    for (const auto& row : t.rows) columns = std::max(columns, row.size());
    // With a width of 616, three columns get 200 each. Twelve would get 50 and are raised to 60,
    // which makes the table 720 wide and lets it scroll sideways.
    const float column_width = std::max((width - 16) / static_cast<float>(columns), 60.0f);
    const float pad = 4;
    float y = 0;
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
      const std::size_t first = b.texts.size();
      for (std::size_t c = 0; c < t.rows[r].size(); ++c) {
        const float x = static_cast<float>(c) * column_width + pad;
        if (r == 0) {
          std::string header = t.rows[r][c];
          // The header is drawn as one semibold run without inline parsing, so its backticks are
          // taken out by hand.
          std::erase(header, '`');
          const StyledRun run{header, view::fonts::semibold(), size, colour(palette.text), 0};
          text(b, x, y + pad, {&run, 1}, column_width - 2 * pad);
        } else {
          inline_text(b, x, y + pad, t.rows[r][c], 0.95f * size, column_width - 2 * pad);
        }
      }
      // The tallest cell sets the row's height, so this has to wait until all its cells are laid
      // out; `first` marks where the row's texts begin.
      float row_height = size + 2 * pad;
      for (std::size_t i = first; i < b.texts.size(); ++i)
        row_height = std::max(row_height, b.texts[i].galley.height + 2 * pad);
      // Shades every second row, starting with the one below the header. The fourth value is the
      // bottom edge, not a height.
      if (r % 2 == 1)
        b.fills.push_back({0, y, column_width * static_cast<float>(columns), y + row_height,
                           colour(palette.sunken_background), 0});
      y += row_height;
    }
    // place has raised the height only to the bottom of the lowest text; y also counts the padding
    // below it.
    b.height = std::max(y, size);
    b.width = std::max(b.width, column_width * static_cast<float>(columns));
    return b;
  }
};

// A cheap guess at a block's height without laying it out. At size 14 and width 770 a character
// counts as 7.7 wide, so 100 fit a line, and 300 make 3 lines of 16.8, or 50.4. The length is in
// bytes, so text beyond ASCII is guessed too tall.
float estimate(const MarkdownBlock& block, float size, float width) {
  const auto lines = [&](std::size_t chars) {
    const float per_line = std::max(width / (0.55f * size), 1.0f);
    return std::max(1.0f, static_cast<float>(chars) / per_line) * size * 1.2f;
  };
  return std::visit(
      [&]<typename B>(const B& b) -> float {
        if constexpr (std::is_same_v<B, Rule>) return 7;
        else if constexpr (std::is_same_v<B, Table>) return static_cast<float>(std::max<std::size_t>(b.rows.size(), 1)) * (size + 8);
        else if constexpr (std::is_same_v<B, Code>) return static_cast<float>(std::ranges::count(b.text, '\n') + 1) * size + 16;
        else return lines(b.text.size()) + (std::is_same_v<B, Heading> ? 16.0f : 0.0f);
      },
      block);
}

void paint(ImDrawList& list, ImVec2 at, const LaidBlock& b) {
  // Fills go first so that the texts lie on top, whatever order the block was built in.
  for (const auto& f : b.fills)
    list.AddRectFilled(ImVec2(at.x + f.x0, at.y + f.y0), ImVec2(at.x + f.x1, at.y + f.y1), f.colour, f.rounding);
  for (const auto& t : b.texts) brisa::ui::paint_styled_galley(list, at.x + t.x, at.y + t.y, t.galley);
}

void weak_label(const view::ThemePalette& palette, const char* text) {
  ImGui::PushStyleColor(ImGuiCol_Text, view::to_imgui_colour(palette.weak_text));
  ImGui::TextWrapped("%s", text);
  ImGui::PopStyleColor();
}

}  // namespace

void draw_preview_body(brisa::ui::Ui&, PreviewStyle style, PreviewKind kind, const PreviewContent* content,
                       std::uint64_t generation, const view::ThemePalette& palette, PreviewLayout& layout) {
  const float gap = preview_gap(style);
  const float size = preview_base_size(style);
  if (!ImGui::BeginChild("###preview-scroll", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar)) {
    // ImGui requires EndChild even when BeginChild returns false.
    ImGui::EndChild();
    return;
  }
  // Must be matched by the PopStyleVar at the end, so no branch in between may return early. The
  // horizontal spacing is kept because marker_row reads it.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, gap));
  if (kind == PreviewKind::Other) {
    weak_label(palette, "The preview shows Markdown and HTML documents.");
  } else if (!content) {
    weak_label(palette, "Preparing the preview…");
  } else {
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const std::size_t count = kind == PreviewKind::Markdown ? content->blocks.size() : content->html_lines.size();
    const std::uint64_t atlas = brisa::ui::atlas_builds(*ImGui::GetCurrentContext());
    // The count test also guards the indexing below: blocks and heights must each have one entry
    // per content item.
    if (layout.generation != generation || layout.width != width || layout.style != style ||
        layout.blocks.size() != count || layout.atlas != atlas) {
      layout.generation = generation;
      layout.atlas = atlas;
      layout.width = width;
      layout.style = style;
      layout.blocks.assign(count, std::nullopt);
      layout.heights.resize(count);
      // Every block needs a height at once, because the positions of later blocks and the scroll
      // range are sums of them.
      for (std::size_t i = 0; i < count; ++i)
        layout.heights[i] = kind == PreviewKind::Markdown
                                ? estimate(content->blocks[i], size, width)
                                : estimate(MarkdownBlock{Paragraph{content->html_lines[i]}}, size, width);
    }
    const Painter painter{palette, size, width};
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float top = ImGui::GetScrollY();
    const float bottom = top + ImGui::GetWindowHeight();
    ImDrawList& list = *ImGui::GetWindowDrawList();
    float y = 0;
    float widest = width;
    for (std::size_t i = 0; i < count; ++i) {
      // Both sides are measured from the top of the content: with top at 500, a block at y 450 and
      // 60 high reaches 510 and is drawn.
      if (y + layout.heights[i] >= top && y <= bottom) {
        auto& laid = layout.blocks[i];
        if (!laid) {
          if (kind == PreviewKind::Markdown) {
            laid = std::visit(painter, content->blocks[i]);
          } else {
            LaidBlock line;
            const StyledRun run = painter.plain(content->html_lines[i], size);
            painter.text(line, 0, 0, {&run, 1}, width);
            laid = std::move(line);
          }
          // The real height replaces the estimate before y moves on, so the next block already
          // lands in the right place in this frame.
          layout.heights[i] = laid->height;
        }
        // The origin already includes the scroll offset, so only y is added.
        paint(list, ImVec2(origin.x, origin.y + y), *laid);
        widest = std::max(widest, laid->width);
      }
      y += layout.heights[i] + (i + 1 < count ? gap : 0);
    }
    // Painting into the draw list does not move ImGui's cursor, so this item claims the full size
    // that the scrollbars work from.
    ImGui::Dummy(ImVec2(widest, std::max(y, 1.0f)));
  }
  ImGui::PopStyleVar();
  ImGui::EndChild();
}

}  // namespace penwright::preview
