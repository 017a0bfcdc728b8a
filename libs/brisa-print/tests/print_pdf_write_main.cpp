// brisa-print-pdf-write write [options] IN OUT: the print-ready PDF of a UTF-8 file, for the peer checks.
// brisa-print-pdf hands its write command here, so that its reader and imposer start without the layout's
// text libraries.
#include <charconv>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "brisa-print/pdf_print_writer.hpp"

namespace {

using namespace brisa::print;

// Returns the exit status 2, so that a caller can end with it in one statement. The text goes to
// stderr and leaves stdout to the JSON result.
int usage() {
  std::fputs(
      "usage: brisa-print-pdf write [--paper A4|Letter|Legal] [--landscape] [--margin MM] [--font-size PT]\n"
      "       [--line-numbers] [--no-header] [--tab-width N] [--pages F-L] [--title T] IN OUT\n",
      stderr);
  return 2;
}

// The whole text has to be the number: "12" passes, while "12mm" stops before the end and fails,
// as does an empty text. A minus sign fails for an unsigned T.
template <class T>
bool parse_number(std::string_view s, T& out) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty() || args[0] != "write") return usage();
  PageSettings page;
  float font_size = 10.0f;
  std::size_t tab_width = 4;
  std::optional<PageRange> range;
  std::string title;
  std::vector<std::string_view> files;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view a = args[i];
    // A value option given last, such as a closing --title, matches none of its branches and falls
    // through to the refusal of unknown options.
    const bool has_value = i + 1 < args.size();
    if (a == "--landscape") {
      page.landscape = true;
    } else if (a == "--line-numbers") {
      page.line_numbers = true;
    } else if (a == "--no-header") {
      page.header = false;
    } else if (a == "--paper" && has_value) {
      const std::string_view v = args[++i];
      if (v == "A4") page.paper = Paper::A4;
      else if (v == "Letter") page.paper = Paper::Letter;
      else if (v == "Legal") page.paper = Paper::Legal;
      else return usage();
    } else if (a == "--margin" && has_value) {
      if (!parse_number(args[++i], page.margin_mm)) return usage();
    } else if (a == "--font-size" && has_value) {
      if (!parse_number(args[++i], font_size)) return usage();
    } else if (a == "--tab-width" && has_value) {
      if (!parse_number(args[++i], tab_width)) return usage();
    } else if (a == "--title" && has_value) {
      title = args[++i];
    } else if (a == "--pages" && has_value) {
      const std::string_view v = args[++i];
      // "2-5" splits into 2 and 5. "3", "3-" and "-5" are refused, since both sides must hold a
      // number, and the range is set after both have parsed.
      const std::size_t dash = v.find('-');
      PageRange r;
      if (dash == std::string_view::npos || !parse_number(v.substr(0, dash), r.first) ||
          !parse_number(v.substr(dash + 1), r.last))
        return usage();
      range = r;
    } else if (a.starts_with("--")) {
      return usage();
    } else {
      files.push_back(a);
    }
  }
  // Checked before a file is opened, so a wrong command line leaves OUT as it was.
  if (files.size() != 2) return usage();
  std::ifstream in{std::string(files[0]), std::ios::binary};
  if (!in) {
    std::fprintf(stderr, "brisa-print-pdf: cannot read %s\n", std::string(files[0]).c_str());
    return 1;
  }
  in.seekg(0, std::ios::end);
  std::string text(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  const PrintLayout layout = lay_out_pages(text, page, font_size, tab_width, range);
  // The swap gives the buffer back, where clear() would keep its capacity.
  std::string().swap(text);  // the layout holds the lines; the text's memory is not needed for the PDF
  const PrintReadyPdf pdf = write_print_pdf(layout, title);
  std::ofstream out{std::string(files[1]), std::ios::binary};
  out << pdf.bytes;
  // The flush brings out a write error before success is reported. A file that could not be opened
  // ends here too, because its stream has already failed.
  if (!out.flush()) {
    std::fprintf(stderr, "brisa-print-pdf: cannot write %s\n", std::string(files[1]).c_str());
    return 1;
  }
  fmt::print("{{\"pages\": {}, \"total\": {}}}\n", pdf.pages_written, layout.total_pages);
  return 0;
}
