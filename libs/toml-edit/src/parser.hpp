// The TOML 1.0 reader that builds the syntax tree; shared by the structure and scalar halves.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tree.hpp"

namespace toml_edit::detail {

// Thrown inside the parser only; Document::parse turns it into a ParseError.
struct Failure {
  // Byte offset into the source text, which error_at turns into a line and column.
  std::size_t pos;
  std::string message;
};

// Recursive descent reader with one cursor, p_, that only moves forward. Each parse method starts
// at the first character of its construct and leaves p_ just behind it; on an error it throws
// Failure and does not try to recover.
class Parser {
public:
  // Keeps a view and a reference, so the text and the DocData must outlive the parser. Nodes copy
  // what they need, so the text may go once run() has finished.
  Parser(std::string_view src, DocData& doc) : s_(src), doc_(doc) {}
  void run();
  ParseError error_at(const Failure& f) const;

private:
  // Structure (parser.cpp).
  TableNode* header(std::size_t prefix_start);
  TableNode* define_header(const std::vector<std::string>& names, bool array, std::size_t at);
  void key_value(TableNode* body, int section, std::size_t prefix_start, bool in_inline, int depth);
  std::vector<KeyPart> parse_key(std::size_t prefix_start);
  std::string parse_key_name();
  std::unique_ptr<ValueNode> parse_value(int depth);
  void parse_array(ValueNode& v, int depth);
  void parse_inline_table(ValueNode& v, int depth);
  void skip_ws();
  void skip_array_space();
  void scan_comment();
  bool at_newline() const;
  std::string_view take_line_end(const char* after);

  // Scalars (scalars.cpp).
  std::string parse_basic_string();
  std::string parse_literal_string();
  std::string parse_multiline_basic();
  std::string parse_multiline_literal();
  void open_multiline();
  bool close_multiline(char quote, std::string& out);
  void take_crlf(std::string& out);
  void parse_escape(std::string& out);
  Value parse_number_or_date();
  Value parse_number();
  Value parse_date_time();
  LocalTime parse_time();
  int digits(int count, const char* what);

  [[noreturn]] void fail(std::size_t pos, std::string message) const { throw Failure{pos, std::move(message)}; }
  bool at_end() const { return p_ >= s_.size(); }
  // Gives '\0' past the end, which lets callers look ahead without a bounds check. A NUL in the
  // text looks the same, so code that must know the difference asks at_end().
  char peek(std::size_t k = 0) const { return p_ + k < s_.size() ? s_[p_ + k] : '\0'; }
  bool starts_with(std::string_view t) const { return s_.substr(p_, t.size()) == t; }

  std::string_view s_;
  std::size_t p_ = 0;
  DocData& doc_;
};

// Characters that the text may not hold raw (tab is allowed).
inline bool is_control(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; }
// ASCII only, as in TOML 1.0; a key such as "é" has to be quoted.
inline bool is_bare_key_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace toml_edit::detail
