// Building the code mask in one pass over the text, and scanning for the partner bracket.
//
// Brackets are ASCII, so the scans walk UTF-8 bytes and count a char at every byte that is not a
// continuation byte; only the mask builder decodes.
#include "commands/brace_match.hpp"

#include <string>

#include "editor/char_class.hpp"

namespace penwright::commands {
namespace {

// Finds a bracket's partner by counting nesting depth over chars that a mask marks as code.
// MaskBuilder makes that mask by walking the text once and clearing the flags of comments, strings
// and char literals; find_matching_brace then reads it while scanning forward from an opening
// bracket or backward from a closing one. Two coordinates run side by side: byte offsets address
// the text, char positions address the mask, the caret and the result.
bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Expects the first byte of a char; 0xE2, for example, gives 3.
std::size_t char_length(unsigned char b) { return b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4; }

char32_t decode_at(std::string_view text, std::size_t at) {
  auto b = static_cast<unsigned char>(text[at]);
  if (b < 0x80) return b;
  std::size_t n = char_length(b);
  // Strips the length marker from the lead byte: two-byte chars keep five bits, three-byte chars
  // four, four-byte chars three.
  char32_t c = b & (0x3F >> (n - 1));
  for (std::size_t k = 1; k < n && at + k < text.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
  return c;
}

// The partner of a bracket byte and whether it opens; 0 when the byte is no bracket.
struct BracketPair {
  char open = 0;
  char close = 0;
};

// Both sides of a pair give the same result, so callers compare the byte with `open` to learn its
// direction.
BracketPair pair_of(char c) {
  switch (c) {
    case '(': case ')': return {'(', ')'};
    case '[': case ']': return {'[', ']'};
    case '{': case '}': return {'{', '}'};
    case '<': case '>': return {'<', '>'};
    default: return {};
  }
}

// Holds views of the text and the comment marker, which must outlive it. `at_` (bytes) and `char_`
// (chars) have to advance together, which is why movement goes through skip and hide. `chars` must
// be the char count of this same text, because hide indexes the mask with `char_`.
class MaskBuilder {
public:
  MaskBuilder(std::string_view text, std::uint64_t chars, const MaskSyntax& syntax)
      : text_(text), comment_(syntax.line_comment), quotes_(editor::to_u32(syntax.quotes)) {
    mask_.code.assign(chars, 1);
  }

  CodeMask run() && {
    while (at_ < text_.size()) {
      // Comparing one byte first spares the full marker comparison at most positions. The loop
      // below stops at the line end, which therefore stays code.
      if (!comment_.empty() && text_[at_] == comment_.front() && text_.substr(at_).starts_with(comment_)) {
        while (at_ < text_.size() && text_[at_] != '\r' && text_[at_] != '\n') hide();
        continue;
      }
      char32_t c = decode_at(text_, at_);
      // Tested before the apostrophe case, so an apostrophe listed among the quotes opens a
      // string, not a char literal.
      if (quotes_.find(c) != std::u32string::npos) {
        hide_string(c);
      } else if (c == U'\'') {
        std::size_t n = char_literal_length();
        // A lone apostrophe, as in "don't", stays code and only one char is passed.
        if (n == 0) skip();
        while (n-- > 0) hide();
      } else {
        skip();
      }
    }
    return std::move(mask_);
  }

private:
  void skip() {
    at_ += char_length(static_cast<unsigned char>(text_[at_]));
    ++char_;
  }
  void hide() {
    mask_.code[char_] = 0;
    skip();
  }

  // Starts on the opening quote. The closing quote or LF is hidden too, and an unclosed string at
  // the end of the text hides everything up to there.
  void hide_string(char32_t quote) {
    hide();
    while (at_ < text_.size()) {
      char32_t c = decode_at(text_, at_);
      hide();
      if (c == U'\\') {
        // The escaped char is passed unexamined, so an escaped quote does not close the string and
        // an escaped LF carries it onto the next line.
        if (at_ < text_.size()) hide();
      } else if (c == quote || c == U'\n') {
        return;
      }
    }
  }

  // Chars of a literal 'x' or '\x' starting at the apostrophe; 0 when it is neither.
  std::size_t char_literal_length() const {
    std::size_t p1 = at_ + 1;
    if (p1 >= text_.size()) return 0;
    std::size_t p2 = p1 + char_length(static_cast<unsigned char>(text_[p1]));
    if (p2 >= text_.size()) return 0;
    if (text_[p1] == '\\') {
      std::size_t p3 = p2 + char_length(static_cast<unsigned char>(text_[p2]));
      // Checked before the three-char form, so '\'' counts as 4 and does not end at its second
      // apostrophe.
      if (p3 < text_.size() && text_[p3] == '\'') return 4;
    }
    return text_[p2] == '\'' ? 3 : 0;
  }

  std::string_view text_;
  std::string_view comment_;
  std::u32string quotes_;
  CodeMask mask_;
  std::size_t at_ = 0;
  std::uint64_t char_ = 0;
};

}  // namespace

CodeMask build_code_mask(const doc::Document& doc, const MaskSyntax& syntax) {
  std::uint64_t chars = doc::char_count(doc);
  // Tested before the text is copied out of the document.
  if (chars > code_mask_limit) return {};
  std::string text = doc.text.to_string();
  return MaskBuilder(text, chars, syntax).run();
}

std::optional<std::uint64_t> find_matching_brace(const doc::Document& doc, std::uint64_t caret, const CodeMask& mask) {
  std::uint64_t chars = doc::char_count(doc);
  auto bracket_at = [&](std::uint64_t p) -> char {
    if (p >= chars || !mask.is_code(p)) return 0;
    char32_t c = doc.text.char_at(p);
    // The ASCII test must come before the cast: U+0128 cut to one byte would be 0x28, an opening
    // parenthesis.
    return c < 0x80 && pair_of(static_cast<char>(c)).open != 0 ? static_cast<char>(c) : 0;
  };
  std::uint64_t start = caret;
  char bracket = bracket_at(caret);
  // `start` moves only when the char at the caret is no code bracket, so it names the bracket that
  // was picked.
  if (bracket == 0 && caret > 0) bracket = bracket_at(start = caret - 1);
  if (bracket == 0) return std::nullopt;
  BracketPair pair = pair_of(bracket);
  std::size_t byte = doc.text.char_to_byte(start);
  std::int64_t depth = 0;
  std::optional<std::uint64_t> found;
  // The scan includes the starting bracket, which brings the depth to 1. In "(a(b))" from position
  // 0 it runs 1, 2, 1, 0 and stops at position 5.
  if (bracket == pair.open) {
    std::uint64_t index = start;
    doc.text.for_each_chunk_in(byte, doc.text.len_bytes(), [&](std::string_view chunk) {
      // `index` and `depth` carry over between chunks; once a partner is found, later chunks are
      // passed over without work.
      for (std::size_t i = 0; i < chunk.size() && !found; ++i) {
        char b = chunk[i];
        if (is_continuation(static_cast<unsigned char>(b))) continue;
        if ((b == pair.open || b == pair.close) && mask.is_code(index)) {
          depth += b == pair.open ? 1 : -1;
          if (depth == 0) found = index;
        }
        ++index;
      }
    });
    return found;
  }
  std::string before = doc.text.slice_bytes(0, byte + 1);
  // One past the bracket, because the loop steps down before it uses the index. Going backward, a
  // char is counted on reaching its lead byte.
  std::uint64_t index = start + 1;
  for (std::size_t i = before.size(); i-- > 0;) {
    char b = before[i];
    if (is_continuation(static_cast<unsigned char>(b))) continue;
    --index;
    if ((b == pair.open || b == pair.close) && mask.is_code(index)) {
      depth += b == pair.close ? 1 : -1;
      if (depth == 0) return index;
    }
  }
  return std::nullopt;
}

}  // namespace penwright::commands
