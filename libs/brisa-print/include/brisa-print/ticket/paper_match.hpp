// The printer's paper for a sheet size: matched by size within 250 µm, display names and a table of
// standard sizes breaking ties and rescuing papers that report one side only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "brisa-print/ticket/schema_doc.hpp"
#include "brisa-print/ticket/schema_ops.hpp"

namespace brisa::print {

// Points × 25400 / 72, rounded half away from zero, clamped to 0 … 4294967295.
std::uint32_t points_to_micrometres(double points);

// One per option of the first PageMediaSize feature of the keywords namespace, in order.
std::vector<PrinterPaper> printer_papers(const SchemaDocument& capabilities);

// The names a paper of the standard size (s, l) in points goes by, short side first; empty when the
// size is not standard.
std::vector<std::string_view> standard_size_aliases(double short_side, double long_side);

// The display name starts with the alias (ASCII case folded, on a character boundary) and what
// follows is empty, or only characters neither letters nor digits, or such characters and then a digit.
bool paper_name_matches(std::optional<std::string_view> display_name, std::string_view alias);

// The index of the paper for a page of that width and height in points, or none.
std::optional<std::size_t> match_paper(const std::vector<PrinterPaper>& papers, double width_pt, double height_pt);

}  // namespace brisa::print
