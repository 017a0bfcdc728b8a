// penwright-preview-dump: `markdown FILE` prints the preview's blocks as JSON, `html FILE` prints
// the HTML preview text; the checks compare them with other renderers.
#include "brisa-json/writer.hpp"
#include "preview/html_preview.hpp"
#include "preview/markdown_blocks.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

using namespace penwright::preview;

namespace {

void write_runs(brisa::json::Writer& w, const std::string& text) {
  // Indexed by the numeric value of RunKind, so the order here must match the enumerators' order.
  static constexpr const char* kinds[] = {"plain", "code", "strong", "emphasis"};
  w.key("runs");
  w.open_array();
  for (const auto& run : markdown_inline_runs(text)) {
    w.element();
    w.open_array();
    w.element();
    w.string(kinds[static_cast<int>(run.kind)]);
    w.element();
    w.string(run.text);
    w.close_array();
  }
  w.close_array();
}

// The visitor for one block, with an overload for each kind. It writes only the members; main
// opens and closes the object around it, so a kind handled here must not do so itself.
struct BlockWriter {
  brisa::json::Writer& w;
  // Writes the raw text, and with `runs` also its inline runs. Headings and code pass false, so
  // their markers appear only as plain text.
  void text(const std::string& t, bool runs) {
    w.key("text");
    w.string(t);
    if (runs) write_runs(w, t);
  }
  void operator()(const Heading& b) {
    w.key("kind"), w.string("Heading"), text(b.text, false), w.key("level"), w.unsigned_number(b.level);
  }
  void operator()(const Paragraph& b) { w.key("kind"), w.string("Paragraph"), text(b.text, true); }
  void operator()(const Bullet& b) {
    w.key("kind"), w.string("Bullet"), text(b.text, true), w.key("indent"), w.unsigned_number(b.indent);
  }
  void operator()(const Numbered& b) {
    w.key("kind"), w.string("Numbered"), w.key("number"), w.string(b.number), text(b.text, true);
  }
  void operator()(const Code& b) { w.key("kind"), w.string("Code"), text(b.text, false); }
  void operator()(const Quote& b) { w.key("kind"), w.string("Quote"), text(b.text, true); }
  void operator()(const Rule&) { w.key("kind"), w.string("Rule"); }
  void operator()(const Table& b) {
    // Cells are written as raw strings without runs. A table with no rows still gives an empty
    // array.
    w.key("kind"), w.string("Table"), w.key("rows"), w.open_array();
    for (const auto& row : b.rows) {
      w.element(), w.open_array();
      for (const auto& cell : row) w.element(), w.string(cell);
      w.close_array();
    }
    w.close_array();
  }
};

}  // namespace

// One result per file, each followed by a line feed (a NUL after HTML text, which holds line feeds).
int main(int argc, char** argv) {
  if (argc < 3 || (std::string(argv[1]) != "markdown" && std::string(argv[1]) != "html")) {
    std::fputs("usage: penwright-preview-dump markdown|html FILE...\n", stderr);
    return 2;
  }
  const bool html = std::string(argv[1]) == "html";
  for (int i = 2; i < argc; ++i) {
    // Binary mode keeps carriage returns as they are in the file on every platform, so the parsers
    // see the real line endings.
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      // The first unreadable file ends the run; the results of the files before it have already
      // been written.
      return 1;
    }
    // The extra parentheses keep this from being read as a function declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string out;
    if (html) {
      out = html_preview_text(text);
      // HTML text can hold line feeds of its own, so a NUL marks where one file's result ends.
      out.push_back('\0');
    } else {
      brisa::json::Writer w(out, brisa::json::Form::compact);
      w.open_array();
      for (const auto& block : parse_markdown_blocks(text)) {
        w.element();
        w.open_object();
        std::visit(BlockWriter{w}, block);
        w.close_object();
      }
      w.close_array();
      out.push_back('\n');
    }
    // Written by length, because a C string call would stop at the NUL and lose the separator.
    std::fwrite(out.data(), 1, out.size(), stdout);
  }
  return 0;
}
