// Line ranges and indents read straight from the document's rope.
#include "doc/line_range.hpp"

namespace penwright::doc {

// Both functions read the rope directly into a fresh string: one joins whole lines with the
// terminators stored after them, the other gathers blanks chunk by chunk until another character
// appears.
std::string line_range_text(const Document& doc, std::uint64_t first, std::uint64_t last) {
  std::string out;
  for (std::uint64_t line = first; line <= last; ++line) {
    out += line_text(doc, line);
    out += line_terminator_at(doc, line);
  }
  return out;
}

std::string leading_rope_indent(const Document& doc, std::uint64_t line) {
  (void)line_terminator_at(doc, line);  // aborts past the end
  std::string indent;
  const std::size_t line_start = doc.text.line_to_byte(line);
  for (rope::Rope::ChunkCursor c(doc.text, line_start); c.valid(); c.next()) {
    std::string_view chunk = c.view();
    // The cursor's first chunk may begin before the line, so the bytes ahead of it are cut off.
    if (c.start() < line_start) chunk.remove_prefix(line_start - c.start());
    const std::size_t n = chunk.find_first_not_of(" \t");
    indent.append(chunk.substr(0, n));
    // In a chunk made wholly of blanks n is npos, and the indent runs on into the next chunk.
    if (n != std::string_view::npos) break;
  }
  return indent;
}

}  // namespace penwright::doc
