// The print-ready PDF reader's bottom layer: values, a bounded lexer, indirect objects and the
// document-wide budget that caps the work any input can cause.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brisa::print {

using PdfBytes = std::span<const std::uint8_t>;

struct PdfValue;
struct PdfDictEntry;

// Entries in the order of the last occurrence of each key; keys are unique after parsing.
struct PdfDict {
  std::vector<PdfDictEntry> entries;
};

struct PdfRef {
  std::uint32_t number = 0;
  std::uint16_t generation = 0;
};

struct PdfValue {
  enum class Kind : std::uint8_t { Null, Bool, Number, Name, String, Array, Dict, Ref };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::string text;  // Number and String as written (String with its delimiters); Name decoded
  std::vector<PdfValue> array;
  PdfDict dict;
  PdfRef ref;
};

struct PdfDictEntry {
  std::string key;
  PdfValue value;
};

bool operator==(const PdfDict& a, const PdfDict& b);
bool operator==(const PdfValue& a, const PdfValue& b);

const PdfValue* dict_get(const PdfDict& dict, std::string_view key);

// Document-wide counters shared by every parse of one document; `exceeded` is sticky.
struct ParseBudget {
  static constexpr std::uint64_t max_entries = 500'000;
  static constexpr std::uint64_t max_decoded = 33'554'432;
  static constexpr std::uint64_t max_objects = 250'000;
  static constexpr std::uint64_t max_bytes = 16'777'216;
  std::uint64_t entries = 0;
  std::uint64_t decoded = 0;
  std::uint64_t objects = 0;
  std::uint64_t bytes = 0;
  bool exceeded = false;
  // Positions of "endstream" in the document's bytes, made in one pass on first need, so that a
  // stream without a usable /Length costs a binary search rather than a scan at each lookup.
  std::optional<std::vector<std::uint64_t>> endstream_positions;

  // Whether any document total is already past its limit.
  bool totals_over() const;
};

struct PdfLexer {
  static constexpr std::uint64_t window_objects = 32'000;
  static constexpr std::uint64_t window_bytes = 1'048'576;
  PdfBytes data;
  std::uint64_t pos = 0;
  std::uint64_t objects = 0;
  std::uint64_t bytes = 0;
  std::uint64_t max_objects = window_objects;
  std::uint64_t max_bytes = window_bytes;
  bool exceeded = false;

  // A lexer with the fixed windows.
  static PdfLexer fixed(PdfBytes data, std::uint64_t pos);
  // A lexer with the standard windows taken from what is left of `budget`.
  static PdfLexer standard(PdfBytes data, std::uint64_t pos, const ParseBudget& budget);
};

struct IndirectObject {
  PdfValue value;
  std::uint32_t number = 0;
  std::optional<PdfBytes> stream;  // a slice of the input, never a copy
};

// Names the entries of a top-level dictionary that a parse builds; the others are read with the same checks
// and budget charges but keep only their kind (and a reference's target). /Length is always built. A
// reader that needs only a few entries of many objects, such as the page count, is spared the rest.
using PdfKeep = bool (*)(std::string_view key);

std::optional<PdfValue> parse_object(PdfLexer& lexer, int depth, PdfKeep keep = nullptr);
std::optional<std::uint64_t> read_uint(PdfLexer& lexer);
bool expect_keyword(PdfLexer& lexer, std::string_view word);
// Skips white space and comments, then reads one regular token (possibly empty) into a view of the data.
std::optional<std::string_view> read_token(PdfLexer& lexer);
std::optional<IndirectObject> parse_indirect_object(PdfBytes data, std::uint64_t offset, ParseBudget& budget,
                                                    PdfKeep keep = nullptr);
bool charge_budget(ParseBudget& budget, const PdfLexer& lexer);
std::optional<std::int64_t> object_to_integer(const PdfValue& value);
// The text of a Number read as a finite double.
std::optional<double> object_to_double(const PdfValue& value);

}  // namespace brisa::print
