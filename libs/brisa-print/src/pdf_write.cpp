// PDF text for the print path's incremental updates.
#include "brisa-print/pdf_write.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include <fmt/compile.h>
#include <fmt/format.h>

namespace brisa::print {
namespace {

// Bytes a PDF name can't hold as they are: controls and space, everything from 0x7F up, the
// delimiters, and '#' itself, which starts an escape.
constexpr std::array<bool, 256> kEscapedInName = [] {
  std::array<bool, 256> escaped{};
  for (int c = 0; c < 256; ++c)
    escaped[static_cast<std::size_t>(c)] =
        c <= 0x20 || c >= 0x7F || std::string_view("#%()/<>[]{}").find(static_cast<char>(c)) != std::string_view::npos;
  return escaped;
}();

// Formats onto the output without a string between, the format parsed when compiled.
template <class Compiled, class... Args>
void append_format(PdfOut& out, const Compiled& format, const Args&... args) {
  fmt::memory_buffer text;
  fmt::format_to(std::back_inserter(text), format, args...);
  out.insert(out.end(), text.begin(), text.end());
}

// Every entry gets a subsection of its own with a count of 1, so the object numbers may have gaps.
// The "\r\n" ending brings the entry to the fixed 20 bytes. The trailer is taken by value, so
// adding Size leaves the caller's copy as it was.
void write_classic_section(PdfOut& out, const std::vector<UpdateEntry>& entries, PdfDict trailer,
                           std::uint32_t next_number) {
  const std::uint64_t x = out.size();
  append(out, "xref\n");
  for (const UpdateEntry& e : entries) {
    append_format(out, FMT_COMPILE("{} 1\n{:010} {:05} n\r\n"), e.number, e.offset, e.generation);
  }
  add(trailer, "Size", integer_value(next_number));
  append(out, "trailer\n");
  write_dict(out, trailer);
  append_format(out, FMT_COMPILE("\nstartxref\n{}\n%%EOF\n"), x);
}

void write_stream_section(PdfOut& out, std::vector<UpdateEntry> entries, PdfDict trailer, std::uint32_t own) {
  const std::uint64_t x = out.size();
  // The section is itself an object and must be listed in its own table. Its offset is known
  // already, since nothing has been appended since x was taken.
  entries.push_back({own, 0, x});
  // Bytes needed for x, which is also enough for offsets recorded while the output was shorter.
  // For x = 70000 there are 47 leading zero bits, 47 / 8 is 5, and 8 - 5 gives 3 bytes. An x of 0
  // would give no bytes, hence the minimum of 1.
  const int width = std::max(1, 8 - std::countl_zero(x) / 8);
  std::string data;
  PdfValue index;
  index.kind = PdfValue::Kind::Array;
  for (const UpdateEntry& e : entries) {
    // A record is the type 1 (object in the file), the offset with its high byte first, and two
    // bytes of generation. The W array below must state these same widths, or a reader splits the
    // records wrongly.
    data += '\x01';
    for (int i = width - 1; i >= 0; --i) data += static_cast<char>((e.offset >> (8 * i)) & 0xFF);
    data += static_cast<char>(e.generation >> 8);
    data += static_cast<char>(e.generation & 0xFF);
    index.array.push_back(integer_value(e.number));
    index.array.push_back(integer_value(1));
  }
  PdfValue w;
  w.kind = PdfValue::Kind::Array;
  w.array = {integer_value(1), integer_value(static_cast<std::uint64_t>(width)), integer_value(2)};
  add(trailer, "Type", name_value("XRef"));
  // Widened before adding, so that the sum can't wrap at 32 bits.
  add(trailer, "Size", integer_value(std::uint64_t{own} + 1));
  add(trailer, "W", std::move(w));
  add(trailer, "Index", std::move(index));
  // Length can be stated only once the records are built, so the dictionary is written after the
  // loop.
  add(trailer, "Length", integer_value(data.size()));
  append_format(out, FMT_COMPILE("{} 0 obj\n"), own);
  write_dict(out, trailer);
  append(out, "\nstream\n");
  append(out, data);
  append_format(out, FMT_COMPILE("\nendstream\nendobj\nstartxref\n{}\n%%EOF\n"), x);
}

}  // namespace

void append(PdfOut& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

PdfValue integer_value(std::uint64_t n) {
  PdfValue v;
  v.kind = PdfValue::Kind::Number;
  v.text = std::to_string(n);
  return v;
}

PdfValue name_value(std::string_view name) {
  PdfValue v;
  v.kind = PdfValue::Kind::Name;
  v.text = name;
  return v;
}

void add(PdfDict& dict, std::string_view key, PdfValue value) { dict.entries.push_back({std::string(key), std::move(value)}); }

PdfValue array_value(std::vector<PdfValue> elements) {
  PdfValue v;
  v.kind = PdfValue::Kind::Array;
  v.array = std::move(elements);
  return v;
}

// PDF has no exponent notation, so numbers are written in fixed form with at most four decimals.
// 0.75 is formatted as "0.7500" and trimmed to "0.75". NaN and infinity have no PDF form and
// become 0.
std::string format_pdf_number(double x) {
  if (!std::isfinite(x)) return "0";
  // Whole numbers, the most common by far, have no decimals to trim; -0 is written as 0.
  if (std::abs(x) < 1e15 && x == std::trunc(x)) return std::to_string(static_cast<std::int64_t>(x));
  fmt::memory_buffer written;
  fmt::format_to(std::back_inserter(written), FMT_COMPILE("{:.4f}"), x);
  std::string_view text(written.data(), written.size());
  while (!text.empty() && text.back() == '0') text.remove_suffix(1);
  if (!text.empty() && text.back() == '.') text.remove_suffix(1);
  // A tiny negative such as -0.00001 is formatted as "-0.0000" and trimmed to "-0", which is
  // written as a plain 0.
  if (text.empty() || text == "-" || text == "-0") return "0";
  return std::string(text);
}

PdfValue number_value(double x) {
  PdfValue v;
  v.kind = PdfValue::Kind::Number;
  v.text = format_pdf_number(x);
  return v;
}

void write_name(PdfOut& out, std::string_view bytes) {
  out.push_back('/');
  constexpr std::string_view kHex = "0123456789ABCDEF";
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    // An escaped byte becomes '#' and two hex digits, so a space is written as #20. The unsigned
    // copy keeps bytes above 127 from indexing the table with a negative number.
    if (kEscapedInName[c]) {
      const char escaped[] = {'#', kHex[c >> 4], kHex[c & 0xF]};
      out.insert(out.end(), escaped, escaped + 3);
    } else {
      out.push_back(c);
    }
  }
}

void write_value(PdfOut& out, const PdfValue& value) {
  switch (value.kind) {
    case PdfValue::Kind::Null: append(out, "null"); return;
    case PdfValue::Kind::Bool: append(out, value.boolean ? "true" : "false"); return;
    // Written as stored, so the text of a string value must already carry its delimiters and
    // escapes.
    case PdfValue::Kind::Number:
    case PdfValue::Kind::String: append(out, value.text); return;
    case PdfValue::Kind::Name: write_name(out, value.text); return;
    case PdfValue::Kind::Array:
      out.push_back('[');
      for (std::size_t i = 0; i < value.array.size(); ++i) {
        if (i > 0) out.push_back(' ');
        // Arrays and dictionaries recurse through write_value and write_dict, so the stack depth
        // follows the nesting of the value.
        write_value(out, value.array[i]);
      }
      out.push_back(']');
      return;
    case PdfValue::Kind::Dict: write_dict(out, value.dict); return;
    case PdfValue::Kind::Ref: append_format(out, FMT_COMPILE("{} {} R"), value.ref.number, value.ref.generation); return;
  }
}

// Nothing is needed between a value and the next key, because the key's own '/' ends the value
// before it.
void write_dict(PdfOut& out, const PdfDict& dict) {
  append(out, "<<");
  for (const PdfDictEntry& e : dict.entries) {
    write_name(out, e.key);
    out.push_back(' ');
    write_value(out, e.value);
  }
  append(out, ">>");
}

// The offset must be recorded before the header goes out, since the table has to point at the
// object number. The caller still has to write the body and "endobj".
void begin_object(PdfOut& out, std::uint32_t number, std::uint16_t generation, std::vector<UpdateEntry>& entries) {
  entries.push_back({number, generation, out.size()});
  append_format(out, FMT_COMPILE("{} {} obj\n"), number, generation);
}

void write_stream_object(PdfOut& out, std::uint32_t number, std::string_view data, std::vector<UpdateEntry>& entries) {
  begin_object(out, number, 0, entries);
  // Length counts the data alone; the newline before "endstream" isn't part of it.
  append_format(out, FMT_COMPILE("<</Length {}>>\nstream\n"), data.size());
  append(out, data);
  append(out, "\nendstream\nendobj\n");
}

// Closes an incremental update: the new section lists just the changed objects and links back to
// the older one through Prev. The section takes the same form, table or stream, as the document
// already uses.
std::expected<void, std::string> finish_update(PdfOut& out, const PrintPdf& doc, std::vector<UpdateEntry> entries,
                                               std::uint32_t next_number) {
  // Subsections are written in rising object number. The stable sort keeps entries with equal
  // numbers in the order they were recorded.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const UpdateEntry& a, const UpdateEntry& b) { return a.number < b.number; });
  PdfDict trailer;
  // A reader takes the newest trailer as the document's, so these keys must be carried over or the
  // catalogue and the encryption settings would be lost. Keys the old trailer lacks are left out.
  for (const std::string_view key : {"Root", "Info", "ID", "Encrypt"}) {
    if (const PdfValue* v = dict_get(doc.trailer, key)) add(trailer, key, *v);
  }
  add(trailer, "Prev", integer_value(doc.startxref));
  if (!doc.uses_xref_stream) {
    write_classic_section(out, entries, std::move(trailer), next_number);
    return {};
  }
  // The stream form uses up next_number for the section itself, and its Size is one more. At
  // 4294967295 that Size would no longer fit in 32 bits. The classic form adds no object and needs
  // no such check.
  if (next_number == 4'294'967'295u) {
    return std::unexpected(std::string("the print-ready PDF can't be fitted to the paper: too many objects"));
  }
  write_stream_section(out, std::move(entries), std::move(trailer), next_number);
  return {};
}

}  // namespace brisa::print
