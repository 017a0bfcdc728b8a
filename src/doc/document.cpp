// The Document's construction, its line and char queries, and its title.
#include "doc/document.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "doc/utf8_text.hpp"

namespace penwright::doc {
namespace {

// Answers questions about a Document's text by asking its rope, and gives each Document its id and
// title. Functions that take an index clamp it, abort on it or pass on the rope's error, each by
// its own rule. Line ends come from the rope's line length, which includes the terminator, less
// what terminator_length finds in the last one or two chars. The only shared state is this atomic
// id counter.
std::atomic<std::uint64_t> next_document_id{1};

// The view need not end in a null byte, so its length goes to %.*s.
[[noreturn]] void invariant_violated(std::string_view what, std::uint64_t index, std::uint64_t limit) {
  std::fprintf(stderr, "penwright: internal error: %.*s %llu is past the end (%llu)\n", static_cast<int>(what.size()),
               what.data(), static_cast<unsigned long long>(index), static_cast<unsigned long long>(limit));
  std::abort();
}

// Terminator length of line l: 2 for CR LF, 1 for LF or CR, 0 for the last line.
std::uint64_t terminator_length(const rope::Rope& text, std::uint64_t start, std::uint64_t chars) {
  // An empty last line has no chars; without this return, start + chars - 1 would name the char
  // before the line.
  if (chars == 0) return 0;
  char32_t last = text.char_at(start + chars - 1);
  // The test chars >= 2 keeps a line holding only LF from reading the char before its start.
  if (last == U'\n') return chars >= 2 && text.char_at(start + chars - 2) == U'\r' ? 2 : 1;
  return last == U'\r' ? 1 : 0;
}

}  // namespace

std::string_view line_ending_text(LineEnding ending) {
  switch (ending) {
    case LineEnding::Crlf: return "\r\n";
    case LineEnding::Cr: return "\r";
    case LineEnding::Lf: break;
  }
  return "\n";
}

Document::Document(LineEnding ending, std::string_view encoding_name)
    : encoding(encoding_name), id(next_document_id.fetch_add(1)), line_ending(ending) {}

Document Document::from_text(std::string_view text, LineEnding ending, std::string_view encoding_name) {
  Document doc(ending, encoding_name);
  doc.text = rope::Rope(text);
  return doc;
}

std::uint64_t peek_next_document_id() { return next_document_id.load(); }

std::uint64_t line_count(const Document& doc) { return doc.text.len_lines(); }

std::uint64_t char_count(const Document& doc) { return doc.text.len_chars(); }

std::uint64_t char_to_line(const Document& doc, std::uint64_t position) {
  return doc.text.char_to_line(std::min<std::uint64_t>(position, doc.text.len_chars()));
}

std::uint64_t line_start_char(const Document& doc, std::uint64_t line) {
  // Even an empty text has one line, so len_lines() - 1 cannot wrap below zero.
  return doc.text.line_to_char(std::min<std::uint64_t>(line, doc.text.len_lines() - 1));
}

std::uint64_t line_end_char(const Document& doc, std::uint64_t line) {
  std::uint64_t l = std::min<std::uint64_t>(line, doc.text.len_lines() - 1);
  std::uint64_t start = doc.text.line_to_char(l);
  std::uint64_t n = doc.text.line_len_chars(l);
  // A line "ab" with CR LF that starts at 10 has n = 4 and ends at 10 + 4 - 2 = 12.
  return start + n - terminator_length(doc.text, start, n);
}

std::string line_text(const Document& doc, std::uint64_t line) {
  if (line >= doc.text.len_lines()) invariant_violated("line", line, doc.text.len_lines());
  return doc.text.line_content(line);
}

std::string_view line_terminator_at(const Document& doc, std::uint64_t line) {
  if (line >= doc.text.len_lines()) invariant_violated("line", line, doc.text.len_lines());
  std::uint64_t start = doc.text.line_to_char(line);
  // The views returned point at literals, so they stay valid when the Document changes.
  switch (terminator_length(doc.text, start, doc.text.line_len_chars(line))) {
    case 2: return "\r\n";
    case 1: return doc.text.char_at(start + doc.text.line_len_chars(line) - 1) == U'\n' ? "\n" : "\r";
    default: return "";
  }
}

std::string text_of_range(const Document& doc, std::uint64_t a, std::uint64_t b) {
  if (a > b) std::swap(a, b);
  if (b > doc.text.len_chars()) invariant_violated("position", b, doc.text.len_chars());
  return doc.text.slice(a, b);
}

bool range_equals(const Document& doc, std::uint64_t a, std::uint64_t b, std::string_view text) {
  if (a > b) std::swap(a, b);
  if (b > doc.text.len_chars()) invariant_violated("position", b, doc.text.len_chars());
  // Sizes are compared in bytes, as one "é" is one char but two bytes. Their equality also keeps
  // remove_prefix below from running past the end of `text`.
  const std::size_t from = doc.text.char_to_byte(a), to = doc.text.char_to_byte(b);
  if (to - from != text.size()) return false;
  bool equal = true;
  doc.text.for_each_chunk_in(from, to, [&](std::string_view chunk) {
    equal = equal && text.substr(0, chunk.size()) == chunk;
    text.remove_prefix(chunk.size());
  });
  return equal;
}

char32_t document_char_at(const Document& doc, std::uint64_t position) {
  if (position >= doc.text.len_chars()) invariant_violated("position", position, doc.text.len_chars());
  return doc.text.char_at(position);
}

bool ends_with_line_break(const Document& doc) {
  std::uint64_t n = doc.text.len_chars();
  if (n == 0) return false;
  char32_t last = doc.text.char_at(n - 1);
  return last == U'\n' || last == U'\r';
}

std::string document_title(const Document& doc) {
  if (!doc.path) return fmt::format("Untitled-{}", doc.id);
  // A path that ends in a separator, such as /tmp/dir/, has an empty file name.
  std::filesystem::path name = doc.path->filename();
  return lossy_utf8(name.empty() ? doc.path->native() : name.native());
}

// Unlike char_to_line this does not clamp: a position out of range comes back as the error value.
std::expected<std::uint64_t, rope::OutOfRange> rope_char_to_line(const Document& doc, std::uint64_t position) {
  return doc.text.try_char_to_line(position);
}

std::expected<std::uint64_t, rope::OutOfRange> rope_line_to_char(const Document& doc, std::uint64_t line) {
  return doc.text.try_line_to_char(line);
}

}  // namespace penwright::doc
