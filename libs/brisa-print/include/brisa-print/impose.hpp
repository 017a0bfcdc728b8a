// The print-ready PDF with its sheets placed on the paper and, when the duplex state is known,
// its copies laid out in collated order, as an incremental update of the bytes that were read.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "brisa-print/pdf_pages.hpp"
#include "brisa-print/placement.hpp"

namespace brisa::print {

enum class DuplexState : std::uint8_t { OneSided = 0, TwoSided = 1, Undetermined = 2 };

// The copies cannot be laid out in the file; the caller asks the driver for them instead.
struct Declined {};

struct ImposeError {
  std::string text;
};

using ImposeResult = std::variant<std::vector<std::uint8_t>, Declined, ImposeError>;

ImposeResult impose_sheets(const PrintPdf& doc, const std::vector<SheetPlacement>& placements, std::uint32_t copies,
                           DuplexState duplex);

}  // namespace brisa::print
