// The print-ready PDF's cross-reference sections (tables, streams, the hybrid form) and object access
// through them, following references and reading object streams once per document.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "brisa-print/pdf_object.hpp"

namespace brisa::print {

struct XrefEntry {
  enum class Kind : std::uint8_t { Free, InFile, InObjectStream };
  Kind kind = Kind::Free;
  std::uint64_t offset = 0;         // InFile
  std::uint32_t stream = 0;         // InObjectStream
  std::uint32_t index = 0;          // InObjectStream
};

// Newest definition wins: an object number, once entered, is never replaced.
using XrefTable = std::unordered_map<std::uint32_t, XrefEntry>;

struct ObjectStream {
  std::vector<std::uint8_t> data;
  struct Member {
    std::uint32_t number;
    std::uint64_t offset;  // into `data`
  };
  std::vector<Member> members;
};

// Null marks a stream that failed, so that it is not read again.
using ObjectStreamCache = std::unordered_map<std::uint32_t, std::shared_ptr<const ObjectStream>>;

struct CrossReference {
  XrefTable table;
  PdfDict trailer;
  std::uint64_t startxref = 0;
  bool uses_xref_stream = false;
  std::uint32_t next_object_number = 0;
  ParseBudget budget;  // the budget the rest of the document's reading continues with
};

struct PdfObjectStore {
  PdfBytes data;
  XrefTable table;
  ObjectStreamCache object_streams;
  ParseBudget budget;
};

// Fails with "no cross-reference table" or "the cross-reference table is damaged".
std::expected<CrossReference, std::string> read_cross_reference(PdfBytes data);
bool parse_xref_stream(const PdfDict& dict, PdfBytes data, XrefTable& table, ParseBudget& budget);
// `keep` as for parse_object, for the object a reference resolves to; a direct value is copied whole.
std::optional<PdfValue> resolve_object(PdfObjectStore& store, const PdfValue& value, PdfKeep keep = nullptr);

}  // namespace brisa::print
