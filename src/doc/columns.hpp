// Caret stops and columns of a Document: grapheme-cluster boundaries within a line, grapheme
// columns, and display columns with tab stops and double-width characters.
#pragma once

#include <cstdint>
#include <vector>

#include "doc/document.hpp"

namespace penwright::doc {

// Each query segments one line's content only, so a line break is never inside a cluster and the
// cost grows with that line's length. The tab width 0 counts as 1.

// Char offsets from the line's start: 0, then the end of each cluster. Aborts past the last line.
std::vector<std::uint64_t> line_grapheme_starts(const Document& doc, std::uint64_t line);
// The next caret stop; from the end of a line's content, the start of the next line.
std::uint64_t next_grapheme_boundary(const Document& doc, std::uint64_t position);
// The previous caret stop; from the start of a line, the end of the previous line's content.
std::uint64_t prev_grapheme_boundary(const Document& doc, std::uint64_t position);
// 1-based column counted in clusters; a position inside a cluster reports the column after it.
std::uint64_t grapheme_column(const Document& doc, std::uint64_t position);
// 0-based display column; a position in the terminator gives the column of the content's end.
std::uint64_t display_column(const Document& doc, std::uint64_t position, std::uint64_t tab_width);
// The position in the line (clamped to the last line) nearest to a display column: the nearer
// edge of a wide character or a tab, the content's end beyond it.
std::uint64_t char_at_display_column(const Document& doc, std::uint64_t line, std::uint64_t column,
                                     std::uint64_t tab_width);

}  // namespace penwright::doc
