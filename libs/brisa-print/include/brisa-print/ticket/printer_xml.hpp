// The printer driver's XML bounded as it is read: size, depth, attributes and declarations as a byte
// pre-scan counts them, a node limit and no document type declarations. Plain documents are read in
// one pass that keeps to these limits; any other is pre-scanned, then parsed by expat.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "brisa-print/ticket/xml_tree.hpp"

namespace brisa::print {

struct PrinterXmlLimit {
  std::uint64_t limit = 0;
  std::string_view noun;
};

struct PrinterXmlInvalid {
  std::string message;  // the reader's own
};

struct PrinterXmlError {
  std::variant<PrinterXmlLimit, PrinterXmlInvalid> kind;
  std::string text() const;
};

inline constexpr std::size_t kPrinterXmlMaxBytes = 16'777'216;
inline constexpr std::uint32_t kPrinterXmlMaxDepth = 256;
inline constexpr std::uint32_t kPrinterXmlMaxAttributes = 256;
inline constexpr std::uint32_t kPrinterXmlMaxDeclarations = 64;
inline constexpr std::uint32_t kPrinterXmlMaxNodes = 1'000'000;

// The tree borrows `text`.
std::expected<XmlTree, PrinterXmlError> check_printer_xml(std::string_view text);
// The same check with the pre-scan and expat reading every document: the answer the plain reader
// must give.
std::expected<XmlTree, PrinterXmlError> check_printer_xml_with_expat(std::string_view text);

}  // namespace brisa::print
