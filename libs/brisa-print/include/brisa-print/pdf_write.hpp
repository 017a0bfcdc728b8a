// The writing half of the print PDF layer: values as PDF text, indirect objects and streams, and
// the incremental update's cross-reference section and trailer.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "brisa-print/pdf_object.hpp"
#include "brisa-print/pdf_pages.hpp"

namespace brisa::print {

using PdfOut = std::vector<std::uint8_t>;

struct UpdateEntry {
  std::uint32_t number = 0;
  std::uint16_t generation = 0;
  std::uint64_t offset = 0;  // the output length when the object's header was begun
};

std::string format_pdf_number(double x);
// Plain decimal, names and entries made for the values the print path writes.
PdfValue integer_value(std::uint64_t n);
PdfValue name_value(std::string_view name);
PdfValue array_value(std::vector<PdfValue> elements);
void append(PdfOut& out, std::string_view text);
void add(PdfDict& dict, std::string_view key, PdfValue value);
PdfValue number_value(double x);
void write_name(PdfOut& out, std::string_view bytes);
void write_value(PdfOut& out, const PdfValue& value);
void write_dict(PdfOut& out, const PdfDict& dict);
void begin_object(PdfOut& out, std::uint32_t number, std::uint16_t generation, std::vector<UpdateEntry>& entries);
void write_stream_object(PdfOut& out, std::uint32_t number, std::string_view data, std::vector<UpdateEntry>& entries);
// Closes the update begun on `doc`'s bytes; the only error is a cross-reference stream without an
// object number of its own.
std::expected<void, std::string> finish_update(PdfOut& out, const PrintPdf& doc, std::vector<UpdateEntry> entries,
                                               std::uint32_t next_number);

}  // namespace brisa::print
