// Decoding of the streams the print-ready PDF reader reads itself: FlateDecode with a PNG predictor,
// every byte charged to the document's budget.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "brisa-print/pdf_object.hpp"

namespace brisa::print {

struct InflateResult {
  enum class Status : std::uint8_t { Ok, TooLarge, Failed };
  Status status = Status::Failed;
  std::vector<std::uint8_t> bytes;  // for Failed, what was produced before the failure
};

// Inflates into a buffer doubling up to `limit`; `zlib_header` false reads raw deflate data.
InflateResult inflate_bounded(PdfBytes raw, std::uint64_t limit, bool zlib_header);
std::optional<std::vector<std::uint8_t>> undo_png_predictor(std::vector<std::uint8_t> bytes,
                                                            const PdfDict& decode_parms, std::uint64_t limit);
std::optional<std::vector<std::uint8_t>> decode_stream(const PdfDict& dict, PdfBytes raw, ParseBudget& budget);

}  // namespace brisa::print
