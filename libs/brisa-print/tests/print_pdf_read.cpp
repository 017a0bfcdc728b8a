// The reader's records as JSON for the checks against qpdf and pdfinfo.
#include "print_pdf_read.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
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

// The record is written by hand into one buffer: fmt's general writes cost as much as the read.
struct Out {
  char* begin = nullptr;
  char* p = nullptr;
  char* end = nullptr;
  // Makes room for `n` more bytes; never freed, as the program ends right after writing.
  void room(std::size_t n) {
    if (static_cast<std::size_t>(end - p) >= n) return;
    const std::size_t used = static_cast<std::size_t>(p - begin);
    const std::size_t size = std::max(2 * static_cast<std::size_t>(end - begin), used + n);
    char* const grown = new char[size];
    if (used) std::memcpy(grown, begin, used);
    begin = grown;
    p = grown + used;
    end = grown + size;
  }
  void put(char c) { *p++ = c; }
  void put(std::string_view s) {
    std::memcpy(p, s.data(), s.size());
    p += s.size();
  }
  void put_int(std::int64_t v) { p = std::to_chars(p, p + 24, v).ptr; }
};

// A whole number as fmt writes the double, without the shortest-digits search; the rest through fmt.
void json_number(Out& out, double v) {
  if (v == std::trunc(v) && std::fabs(v) < 1e15 && !(v == 0 && std::signbit(v)))
    out.put_int(static_cast<std::int64_t>(v));
  else
    out.p = fmt::format_to(out.p, FMT_COMPILE("{}"), v);
}

void json_rect(Out& out, const PdfRect& r) {
  for (std::size_t i = 0; i < 4; ++i) {
    out.put(i ? ' ' : '[');
    json_number(out, r[i]);
    out.put(i < 3 ? ',' : ']');
  }
}

// Most pages repeat the box before them: its text is copied rather than written again.
struct RectText {
  PdfRect rect{};
  std::size_t at = 0;  // offset of its last text in the buffer
  std::size_t size = 0;

  void put(Out& out, const PdfRect& r) {
    const std::size_t here = static_cast<std::size_t>(out.p - out.begin);
    if (size && std::memcmp(&rect, &r, sizeof r) == 0) {
      out.put({out.begin + at, size});
    } else {
      rect = r;
      json_rect(out, r);
      size = static_cast<std::size_t>(out.p - out.begin) - here;
    }
    at = here;
  }
};

// The room a page's record can take beside its contents: two rectangles of four doubles, integers and words.
constexpr std::size_t page_room = 512;
constexpr std::size_t ref_room = 32;
constexpr std::size_t typical_page = 224;

std::size_t contents_count(const PdfDict& dict) {
  const PdfValue* c = dict_get(dict, "Contents");
  return !c ? 0 : c->kind == PdfValue::Kind::Array ? c->array.size() : 1;
}

void json_contents(Out& out, const PdfDict& dict) {
  const PdfValue* c = dict_get(dict, "Contents");
  bool first = true;
  const auto add = [&](const PdfValue& v) {
    if (v.kind != PdfValue::Kind::Ref) return;
    out.put(first ? "\"" : ", \"");
    out.put_int(v.ref.number);
    out.put(' ');
    out.put_int(v.ref.generation);
    out.put(" R\"");
    first = false;
  };
  out.put('[');
  if (c && c->kind == PdfValue::Kind::Array)
    for (const PdfValue& v : c->array) add(v);
  else if (c)
    add(*c);
  out.put(']');
}

// The file's bytes mapped rather than copied; an empty file has none to map.
struct Mapped {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  bool ok = false;
};

Mapped map_file(std::string_view path) {
  Mapped m;
  const int fd = open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return m;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    m.size = static_cast<std::size_t>(st.st_size);
    if (m.size == 0) {
      m.ok = true;
    } else if (void* p = mmap(nullptr, m.size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0); p != MAP_FAILED) {
      m.data = static_cast<const std::uint8_t*>(p);
      m.ok = true;
    }
  }
  close(fd);
  return m;
}

void write_all(const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = write(STDOUT_FILENO, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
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
  const Mapped file = files.size() == 1 ? map_file(files[0]) : Mapped{};
  if (!file.ok) {
    std::fputs("usage: brisa-print-pdf read FILE\n", stderr);
    return 2;
  }
  const auto pdf = parse_print_pdf(PdfBytes(file.data, file.size));
  if (!pdf) {
    fmt::print("{{\"error\": {}}}\n", json_string(pdf.error()));
    return 1;
  }
  // Room for what most pages take; a page with long numbers or many contents grows it.
  Out out;
  out.room(page_room + typical_page * pdf->pages.size());
  RectText media_box, box;
  out.put("{\"pages\": [");
  for (std::size_t i = 0; i < pdf->pages.size(); ++i) {
    const PrintPdfPage& p = pdf->pages[i];
    out.room(page_room + ref_room * contents_count(p.dict));
    out.put(i ? ", {\"object\": " : "{\"object\": ");
    if (p.own_object) {
      out.put('[');
      out.put_int(p.object_number);
      out.put(", ");
      out.put_int(p.generation);
      out.put(']');
    } else {
      out.put("null");
    }
    out.put(", \"media_box\": ");
    media_box.put(out, p.media_box);
    out.put(", \"box\": ");
    box.put(out, p.box);
    out.put(", \"rotation\": ");
    out.put_int(p.rotation);
    out.put(", \"contents\": ");
    json_contents(out, p.dict);
    out.put(", \"has_annotations\": ");
    out.put(p.has_annotations ? "true" : "false");
    out.put(", \"annotations_printable\": ");
    out.put(p.annotations_printable ? "true" : "false");
    out.put(", \"inherits_resources\": ");
    out.put(p.inherited_resources ? "true}" : "false}");
  }
  out.room(page_room);
  out.put("], \"next_object_number\": ");
  out.put_int(pdf->next_object_number);
  out.put(", \"uses_xref_stream\": ");
  out.put(pdf->uses_xref_stream ? "true" : "false");
  out.put(", \"startxref\": ");
  out.put_int(static_cast<std::int64_t>(pdf->startxref));
  out.put("}\n");
  write_all(out.begin, static_cast<std::size_t>(out.p - out.begin));
  // The document's thousands of values need not be freed one by one as the program ends.
  std::_Exit(0);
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
