// The reader's records as JSON for the checks against qpdf and pdfinfo.
#include "print_pdf_read.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <fstream>
#include <string>

#include <fmt/compile.h>
#include <fmt/format.h>

#include "brisa-print/pdf_pages.hpp"
#include "fuzz_print_pdf.hpp"

using namespace brisa::print;

namespace {

// One buffer for the whole record, formats compiled: the thousand pages' JSON costs as much as the read.
using Out = std::back_insert_iterator<fmt::memory_buffer>;

// A whole number as fmt writes the double, without the shortest-digits search.
void json_number(Out out, double v) {
  if (v == std::trunc(v) && std::fabs(v) < 1e15 && !(v == 0 && std::signbit(v)))
    fmt::format_to(out, FMT_COMPILE("{}"), static_cast<std::int64_t>(v));
  else
    fmt::format_to(out, FMT_COMPILE("{}"), v);
}

void json_rect(Out out, const PdfRect& r) {
  for (std::size_t i = 0; i < 4; ++i) {
    *out++ = i ? ' ' : '[';
    json_number(out, r[i]);
    *out++ = i < 3 ? ',' : ']';
  }
}

void json_contents(Out out, const PdfDict& dict) {
  const PdfValue* c = dict_get(dict, "Contents");
  bool first = true;
  const auto add = [&](const PdfValue& v) {
    if (v.kind != PdfValue::Kind::Ref) return;
    fmt::format_to(out, FMT_COMPILE("{}\"{} {} R\""), first ? "" : ", ", v.ref.number, v.ref.generation);
    first = false;
  };
  *out++ = '[';
  if (c && c->kind == PdfValue::Kind::Array)
    for (const PdfValue& v : c->array) add(v);
  else if (c)
    add(*c);
  *out++ = ']';
}

}  // namespace

bool read_file(std::string_view path, std::string& out) {
  std::ifstream in{std::string(path), std::ios::binary};
  if (!in) return false;
  in.seekg(0, std::ios::end);
  out.resize(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  return static_cast<bool>(in.read(out.data(), static_cast<std::streamsize>(out.size())));
}

std::string json_string(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') out += fmt::format("\\{}", c);
    else if (static_cast<unsigned char>(c) < 0x20) out += fmt::format("\\u{:04x}", c);
    else out += c;
  }
  return out + "\"";
}

int print_pdf_read(const std::vector<std::string_view>& files) {
  std::string bytes;
  if (files.size() != 1 || !read_file(files[0], bytes)) {
    std::fputs("usage: brisa-print-pdf read FILE\n", stderr);
    return 2;
  }
  const auto pdf = parse_print_pdf(PdfBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (!pdf) {
    fmt::print("{{\"error\": {}}}\n", json_string(pdf.error()));
    return 1;
  }
  fmt::memory_buffer buffer;
  buffer.reserve(pdf->pages.size() * 256);
  const Out out(buffer);
  fmt::format_to(out, FMT_COMPILE("{{\"pages\": ["));
  for (std::size_t i = 0; i < pdf->pages.size(); ++i) {
    const PrintPdfPage& p = pdf->pages[i];
    fmt::format_to(out, FMT_COMPILE("{}{{\"object\": "), i ? ", " : "");
    if (p.own_object) fmt::format_to(out, FMT_COMPILE("[{}, {}]"), p.object_number, p.generation);
    else fmt::format_to(out, FMT_COMPILE("null"));
    fmt::format_to(out, FMT_COMPILE(", \"media_box\": "));
    json_rect(out, p.media_box);
    fmt::format_to(out, FMT_COMPILE(", \"box\": "));
    json_rect(out, p.box);
    fmt::format_to(out, FMT_COMPILE(", \"rotation\": {}, \"contents\": "), p.rotation);
    json_contents(out, p.dict);
    fmt::format_to(out, FMT_COMPILE(", \"has_annotations\": {}, \"annotations_printable\": {}, \"inherits_resources\": {}}}"),
                   p.has_annotations, p.annotations_printable, p.inherited_resources != nullptr);
  }
  fmt::format_to(out, FMT_COMPILE("], \"next_object_number\": {}, \"uses_xref_stream\": {}, \"startxref\": {}}}\n"),
                 pdf->next_object_number, pdf->uses_xref_stream, pdf->startxref);
  std::fwrite(buffer.data(), 1, buffer.size(), stdout);
  // The document's thousands of values need not be freed one by one as the program ends.
  std::fflush(stdout);
  std::_Exit(0);
  return 0;
}

int print_pdf_fuzz(const std::vector<std::string_view>& files) {
  std::string bytes;
  for (const std::string_view f : files) {
    if (!read_file(f, bytes)) {
      std::fprintf(stderr, "brisa-print-pdf: cannot read %s\n", std::string(f).c_str());
      return 1;
    }
    fuzz_print_pdf(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  fmt::print("{{\"inputs\": {}}}\n", files.size());
  return 0;
}
