/*
 * Splits Markdown into a flat list of blocks, line by line, and splits one block's text into
 * styled runs. Each line is tested against the block openers in a fixed order, and a line that
 * matches none joins the pending paragraph. A blank line or a line that opens another block
 * flushes that paragraph first, which keeps the blocks in document order. Between fences the tests
 * are bypassed and lines are collected as written. Block texts keep their inline markers until
 * markdown_inline_runs is called on them.
 */
#include "preview/markdown_blocks.hpp"

#include "penwright-text/unicode.hpp"

#include <algorithm>
#include <array>

namespace penwright::preview {
namespace {

bool ascii_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// ASCII bytes are tested directly; only a byte from 0x80 up is decoded, to catch spaces such as
// U+00A0.
std::string_view trim_leading(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      if (!ascii_space(byte)) break;
      ++pos;
      continue;
    }
    std::size_t next = pos;
    if (!text::is_white_space(text::next_char(text, next))) break;
    pos = next;
  }
  return text.substr(pos);
}

std::string_view trim_trailing(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.back()) < 0x80 && ascii_space(text.back())) text.remove_suffix(1);
  // A last byte below 0x80 is a whole character, already known not to be a space, so decoding is
  // needed only for the rest.
  if (text.empty() || static_cast<unsigned char>(text.back()) < 0x80) return text;
  // Walk forward, remembering where the last non-space character ended.
  std::size_t end = 0;
  // next_char moves pos past the character it reads, so `end` lands just behind it. Text that is
  // all white space leaves `end` at 0.
  for (std::size_t pos = 0; pos < text.size();) {
    if (!text::is_white_space(text::next_char(text, pos))) end = pos;
  }
  return text.substr(0, end);
}

// An empty cell passes as well, because all_of holds for an empty range.
bool is_delimiter_cell(std::string_view cell) {
  return std::ranges::all_of(cell, [](char c) { return c == '-' || c == ':' || c == ' '; });
}

// Strips the outer bars and splits at the inner ones: "|a|b|" becomes "a|b" and then the cells "a"
// and "b". The row joins the last block if that is a table and otherwise starts a new one.
void add_table_row(std::string_view t, std::vector<MarkdownBlock>& blocks) {
  const auto first = t.find_first_not_of('|');
  t = first == std::string_view::npos ? std::string_view{} : t.substr(first);
  // When nothing is left, find_last_not_of returns npos, and npos + 1 wraps to 0, giving an empty
  // view.
  t = t.substr(0, t.find_last_not_of('|') + 1);
  std::vector<std::string> cells;
  for (std::size_t start = 0;;) {
    const auto bar = t.find('|', start);
    // For the last cell `bar` is npos, and substr cuts the oversized count at the end of the text.
    cells.emplace_back(trim_white_space(t.substr(start, bar - start)));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  auto* table = blocks.empty() ? nullptr : std::get_if<Table>(&blocks.back());
  if (std::ranges::all_of(cells, is_delimiter_cell)) {
    // The delimiter row itself is not stored. If it comes first, it opens an empty table for the
    // rows after it.
    if (!table) blocks.emplace_back(Table{});
    return;
  }
  if (table)
    table->rows.push_back(std::move(cells));
  else
    blocks.emplace_back(Table{{std::move(cells)}});
}

bool is_fence(std::string_view t) { return t.starts_with("```"); }

}  // namespace

std::string_view trim_white_space(std::string_view text) { return trim_trailing(trim_leading(text)); }

void flush_pending_text(std::string& buffer, std::vector<MarkdownBlock>& blocks) {
  const auto trimmed = trim_white_space(buffer);
  // `trimmed` points into the buffer, so the copy must be made before the clear.
  if (!trimmed.empty()) blocks.emplace_back(Paragraph{std::string(trimmed)});
  buffer.clear();
}

std::vector<MarkdownBlock> parse_markdown_blocks(std::string_view text) {
  std::vector<MarkdownBlock> blocks;
  std::string paragraph;
  std::string code;
  bool in_code = false;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto feed = text.find('\n', start);
    auto line = text.substr(start, feed == std::string_view::npos ? std::string_view::npos : feed - start);
    start = feed == std::string_view::npos ? text.size() : feed + 1;
    // A carriage return is dropped only as part of a CR LF pair, so one at the very end of the
    // text stays.
    if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    const auto t = trim_leading(line);
    if (in_code) {
      if (is_fence(t)) {
        blocks.emplace_back(Code{std::move(code)});
        // A moved-from string has an unspecified value, so it is cleared before the next fence
        // collects into it.
        code.clear();
        in_code = false;
      } else {
        code.append(line);
        code.push_back('\n');
      }
      continue;
    }
    // The whole opening line is dropped, including a language name after the backticks.
    if (is_fence(t)) {
      flush_pending_text(paragraph, blocks);
      in_code = true;
      continue;
    }
    if (t.empty()) {
      flush_pending_text(paragraph, blocks);
      continue;
    }
    if (t.starts_with('#')) {
      flush_pending_text(paragraph, blocks);
      // For a line of hashes alone find_first_not_of gives npos, which min turns into the line's
      // length. All hashes are removed but the level stops at 6: "######## x" gives level 6 and
      // the text "x".
      const auto hashes = std::min(t.find_first_not_of('#'), t.size());
      blocks.emplace_back(Heading{std::string(trim_white_space(t.substr(hashes))),
                                  static_cast<std::uint32_t>(std::min<std::size_t>(hashes, 6))});
      continue;
    }
    if (t.starts_with('|')) {
      flush_pending_text(paragraph, blocks);
      add_table_row(t, blocks);
      continue;
    }
    if (t.starts_with("---") || t.starts_with("***") || t.starts_with("___")) {
      flush_pending_text(paragraph, blocks);
      blocks.emplace_back(Rule{});
      continue;
    }
    if (t.starts_with("- ") || t.starts_with("* ") || t.starts_with("+ ")) {
      flush_pending_text(paragraph, blocks);
      // Four leading spaces give indent 2; a single tab gives 0, because the division drops the
      // remainder.
      blocks.emplace_back(Bullet{std::string(t.substr(2)), static_cast<std::uint32_t>((line.size() - t.size()) / 2)});
      continue;
    }
    if (t.starts_with('>')) {
      flush_pending_text(paragraph, blocks);
      blocks.emplace_back(Quote{std::string(trim_white_space(t.substr(1)))});
      continue;
    }
    // Everything before the first ". " must be digits: "12. item" gives "12" and "item", while
    // "See 3. x" stays paragraph text. The test dot > 0 is needed because all_of would accept an
    // empty number.
    if (const auto dot = t.find(". ");
        dot != std::string_view::npos && dot > 0 &&
        std::ranges::all_of(t.substr(0, dot), [](char c) { return c >= '0' && c <= '9'; })) {
      flush_pending_text(paragraph, blocks);
      blocks.emplace_back(Numbered{std::string(t.substr(0, dot)), std::string(t.substr(dot + 2))});
      continue;
    }
    if (!paragraph.empty()) paragraph.push_back(' ');
    paragraph.append(t);
  }
  // A fence still open at the end of the text keeps the lines collected so far. The paragraph is
  // empty in that case, since the opening fence flushed it.
  if (in_code) blocks.emplace_back(Code{std::move(code)});
  flush_pending_text(paragraph, blocks);
  return blocks;
}

namespace {

// Where the next inline marker starts; find_first_of would search its set once for every byte.
std::size_t next_marker(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '`' || text[i] == '*' || text[i] == '[') return i;
  return std::string_view::npos;
}

}  // namespace

std::vector<InlineRun> markdown_inline_runs(std::string_view text) {
  struct Marker {
    std::string_view open, close;
    RunKind kind;  // of the content
    bool link;
  };
  // The first match wins, so "**" must stand before "*"; otherwise "**a**" would open as emphasis.
  static constexpr std::array<Marker, 4> markers{{{"`", "`", RunKind::Code, false},
                                                   {"**", "**", RunKind::Strong, false},
                                                   {"*", "*", RunKind::Emphasis, false},
                                                   {"[", "]", RunKind::Plain, true}}};
  std::vector<InlineRun> runs;
  runs.reserve(8);  // most blocks hold a few runs: no regrowth for them
  const auto add = [&](RunKind kind, std::string_view piece) {
    if (piece.empty()) return;
    // Adjacent plain pieces merge, so "a * b" with its unclosed marker comes out as one run
    // instead of three.
    if (!runs.empty() && runs.back().kind == kind && kind == RunKind::Plain)
      runs.back().text.append(piece);
    else
      runs.push_back({kind, std::string(piece)});
  };
  while (!text.empty()) {
    const auto at = next_marker(text);
    if (at == std::string_view::npos) {
      add(RunKind::Plain, text);
      break;
    }
    add(RunKind::Plain, text.substr(0, at));
    text.remove_prefix(at);
    // The result is dereferenced unchecked: each character next_marker stops at needs an entry in
    // `markers` that matches it alone.
    const auto& marker = *std::ranges::find_if(markers, [&](const Marker& m) { return text.starts_with(m.open); });
    text.remove_prefix(marker.open.size());
    const auto close = text.find(marker.close);
    if (close == std::string_view::npos) {
      // Without a closing marker the opening one is ordinary text, and the scan resumes right
      // behind it.
      add(RunKind::Plain, marker.open);
      continue;
    }
    const auto content = text.substr(0, close);
    text.remove_prefix(close + marker.close.size());
    if (!marker.link) {
      add(marker.kind, content);
      continue;
    }
    // A label wholly in backticks becomes a code run: "[`f`](u)" gives "f".
    if (content.size() >= 2 && content.starts_with('`') && content.ends_with('`')) {
      const auto first = content.find_first_not_of('`');
      if (first != std::string_view::npos)
        add(RunKind::Code, content.substr(first, content.find_last_not_of('`') + 1 - first));
    } else {
      add(RunKind::Plain, content);
    }
    // The link target is dropped: "[a](b) c" gives the plain text "a c".
    if (text.starts_with('(')) {
      const auto paren = text.find(')');
      text.remove_prefix(paren == std::string_view::npos ? text.size() : paren + 1);
    }
  }
  return runs;
}

}  // namespace penwright::preview
