// The reader's records as JSON for the checks against qpdf and pdfinfo.
#include "print_pdf_read.hpp"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "brisa-print/pdf_pages.hpp"
#include "fuzz_print_pdf.hpp"

using namespace brisa::print;

namespace {

std::string json_rect(const PdfRect& r) { return fmt::format("[{}, {}, {}, {}]", r[0], r[1], r[2], r[3]); }

std::string json_contents(const PdfDict& dict) {
  const PdfValue* c = dict_get(dict, "Contents");
  std::vector<std::string> refs;
  const auto add = [&](const PdfValue& v) {
    if (v.kind == PdfValue::Kind::Ref) refs.push_back(json_string(fmt::format("{} {} R", v.ref.number, v.ref.generation)));
  };
  if (c && c->kind == PdfValue::Kind::Array)
    for (const PdfValue& v : c->array) add(v);
  else if (c)
    add(*c);
  return fmt::format("[{}]", fmt::join(refs, ", "));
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
  std::string out = "{\"pages\": [";
  for (std::size_t i = 0; i < pdf->pages.size(); ++i) {
    const PrintPdfPage& p = pdf->pages[i];
    out += fmt::format(
        "{}{{\"object\": {}, \"media_box\": {}, \"box\": {}, \"rotation\": {}, \"contents\": {}, "
        "\"has_annotations\": {}, \"annotations_printable\": {}, \"inherits_resources\": {}}}",
        i ? ", " : "", p.own_object ? fmt::format("[{}, {}]", p.object_number, p.generation) : "null",
        json_rect(p.media_box), json_rect(p.box), p.rotation, json_contents(p.dict), p.has_annotations,
        p.annotations_printable, p.inherited_resources != nullptr);
  }
  out += fmt::format("], \"next_object_number\": {}, \"uses_xref_stream\": {}, \"startxref\": {}}}\n",
                     pdf->next_object_number, pdf->uses_xref_stream, pdf->startxref);
  std::fwrite(out.data(), 1, out.size(), stdout);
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
