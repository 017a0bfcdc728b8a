// Helpers of the language tests.
#include "test_support.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "doc/utf8_text.hpp"
#include "lang/chars.hpp"

namespace penwright::lang::test {

// These helpers carry files into the language functions and turn the results into text that tests
// can compare. Bytes from read_file go through split_lines, and list_source then offers the lines
// as a LineSource; dump_document and coverage_problem work on the tokens that come back. Token
// positions count characters, not bytes, so the code that cuts tokens out of a line must convert
// them first. Files are read in binary mode, which leaves line endings for split_lines to
// interpret.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream closes on return, so a process started afterwards finds the complete contents.
void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Splits at "\n", "\r\n" and a lone "\r": "a\r\nb\rc\n" gives "a", "b", "c" and an empty last
// line.
std::vector<std::string> split_lines(std::string_view raw) {
  // Invalid bytes are replaced before splitting, so the lines handed out are valid UTF-8.
  std::string text = doc::lossy_utf8(raw);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // The rest is added even when empty, so the result has at least one line.
  lines.push_back(text.substr(start));
  return lines;
}

// The source refers to the caller's vector, which must outlive it. The scratch string stays unused
// because the views point into the stored lines, and at() throws on an index past the end.
LineSource list_source(const std::vector<std::string>& lines) {
  return [&lines](std::uint64_t i, std::string&) -> std::string_view { return lines.at(i); };
}

namespace {

std::string escaped(std::string_view s) {
  std::string out;
  // Unsigned bytes keep UTF-8 sequences above the control range, so they pass through unchanged
  // while a tab becomes \x09.
  for (unsigned char c : s) {
    if (c == '\\')
      out += "\\\\";
    else if (c < 0x20 || c == 0x7F)
      out += fmt::format("\\x{:02x}", c);
    else
      out += static_cast<char>(c);
  }
  return out;
}

// Byte offsets of every char boundary of a line, so tokens can be cut out of it.
std::vector<std::size_t> char_offsets(std::string_view line) {
  // The line's length is added at the end, so n characters give n + 1 offsets: "aé" gives 0, 1, 3.
  std::vector<std::size_t> offsets;
  std::size_t pos = 0;
  while (pos < line.size()) {
    offsets.push_back(pos);
    next_char(line, pos);
  }
  offsets.push_back(line.size());
  return offsets;
}

}  // namespace

std::string render_tokens(std::string_view line, const std::vector<Token>& tokens) {
  auto offsets = char_offsets(line);
  std::string out;
  for (const Token& t : tokens) {
    if (!out.empty()) out += ' ';
    // Positions past the end are clamped to it, so a wrong token still shows up in the dump
    // instead of throwing.
    std::size_t a = offsets.at(std::min(t.start, offsets.size() - 1));
    std::size_t b = offsets.at(std::min(t.end, offsets.size() - 1));
    out += fmt::format("{}({})", token_kind_name(t.kind), escaped(line.substr(a, b - a)));
  }
  return out;
}

std::string render_state(LineState state) {
  if (state == LineState::Normal) return "Normal";
  if (state == LineState::BlockComment) return "BlockComment";
  if (state == LineState::InTag) return "InTag";
  auto v = static_cast<std::uint32_t>(state);
  // The named states are handled above; a remaining value below 0x80 is printed as the character
  // it encodes, so 0x22 gives String(").
  if (v < 0x80) return fmt::format("String({})", static_cast<char>(v));
  return fmt::format("State({:#x})", v);
}

std::string dump_document(const LanguageDef& lang, const std::vector<std::string>& lines) {
  std::string out;
  LineState state = LineState::Normal;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    TokenizedLine t = tokenize_line(lang, lines[i], state);
    out += fmt::format("{} {} | {} | {}\n", i + 1, render_state(state), render_tokens(lines[i], t.tokens),
                       render_state(t.exit));
    state = t.exit;
  }
  return out;
}

// Tokens must join without gaps, overlaps or empty pieces and end at the character count. For
// three characters, tokens 0-1 and 2-3 report "token at 2 where 1 was expected".
std::string coverage_problem(std::string_view line, const std::vector<Token>& tokens) {
  std::size_t n = count_chars(line);
  std::size_t at = 0;
  for (const Token& t : tokens) {
    if (t.start != at) return fmt::format("token at {} where {} was expected", t.start, at);
    if (t.end <= t.start) return fmt::format("empty token at {}", t.start);
    at = t.end;
  }
  if (at != n) return fmt::format("tokens end at {} of {} chars", at, n);
  return {};
}

bool is_python(const std::filesystem::path& path) { return path.extension() == ".py"; }

std::vector<std::filesystem::path> sample_files(const std::filesystem::path& root, bool (*keep)(const std::filesystem::path&),
                                                std::size_t cap) {
  std::vector<std::filesystem::path> all;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, std::filesystem::directory_options::skip_permission_denied, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // An error ends the walk and keeps what was found; a missing root gives an empty list, which
    // callers use to skip.
    if (ec) break;
    if (it->is_regular_file(ec) && !it->is_symlink(ec) && keep(it->path())) all.push_back(it->path());
  }
  // Directory order is unspecified, so sorting makes the sample repeatable.
  std::sort(all.begin(), all.end());
  if (all.size() <= cap) return all;
  std::vector<std::filesystem::path> picked;
  // Picks are spread evenly: 10 files with a cap of 4 give indexes 0, 2, 5 and 7. Multiplying
  // before dividing keeps the fractions from being lost.
  for (std::size_t k = 0; k < cap; ++k) picked.push_back(all[k * all.size() / cap]);
  return picked;
}

}  // namespace penwright::lang::test
