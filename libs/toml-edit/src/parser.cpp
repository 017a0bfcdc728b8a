// Reading TOML structure: lines, headers, keys, arrays and inline tables, with the table definition rules.
#include "parser.hpp"

#include <fmt/format.h>

namespace toml_edit::detail {

namespace {

// Tables, arrays and dotted keys nested together; reading, printing and freeing a deeper tree would
// exhaust the stack.
constexpr int max_depth = 400;

// Joins the first count names for error messages, quoting where needed: "a" and "b c" give a."b
// c".
std::string quoted_path(const std::vector<std::string>& names, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) out += '.';
    out += format_key(names[i]);
  }
  return out;
}

std::unique_ptr<TableNode> new_table(TableForm form, TableNode* parent) {
  auto t = std::make_unique<TableNode>();
  t->form = form;
  t->parent = parent;
  return t;
}

}  // namespace

// Turns a byte offset into a 1-based line and column. Columns count characters, not bytes, by
// skipping UTF-8 continuation bytes: in "é=1x" the x is at byte 4 but column 4, not 5. A byte
// order mark is left out of the count.
ParseError Parser::error_at(const Failure& f) const {
  std::size_t line = 1, column = 1;
  std::size_t start = doc_.bom ? 3 : 0;
  for (std::size_t i = start; i < f.pos && i < s_.size(); ++i) {
    if (s_[i] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(s_[i]) & 0xc0) != 0x80) {
      ++column;
    }
  }
  return ParseError{line, column, f.message};
}

void Parser::skip_ws() {
  while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t')) ++p_;
}

// A carriage return counts only when a line feed follows it; a lone one is left for the callers to
// reject.
bool Parser::at_newline() const { return peek() == '\n' || (peek() == '\r' && peek(1) == '\n'); }

// Stops in front of the line break without consuming it, since callers differ in whether the break
// belongs to the comment's text.
void Parser::scan_comment() {
  ++p_;  // '#'
  while (p_ < s_.size()) {
    auto c = static_cast<unsigned char>(s_[p_]);
    if (c == '\n' || (c == '\r' && peek(1) == '\n')) return;
    if (is_control(c)) fail(p_, "control characters are not allowed in comments");
    ++p_;
  }
}

// Whitespace, newlines and comments between array elements.
void Parser::skip_array_space() {
  for (;;) {
    skip_ws();
    if (peek() == '#') scan_comment();
    if (!at_newline()) return;
    p_ += peek() == '\r' ? 2 : 1;
  }
}

// Consumes the line break and returns it as written, so that mixed line endings print back
// unchanged. The last line may end without a break, which gives an empty view.
std::string_view Parser::take_line_end(const char* after) {
  if (at_end()) return {};
  if (at_newline()) {
    std::size_t len = peek() == '\r' ? 2 : 1;
    p_ += len;
    return s_.substr(p_ - len, len);
  }
  fail(p_, fmt::format("expected the end of the line after {}", after));
}

// Reads the document line by line, keeping track of the table that the latest header opened. Blank
// lines and comments are not stored as nodes: they stay between pending and the next item, which
// takes them as its prefix.
void Parser::run() {
  if (starts_with("\xEF\xBB\xBF")) {
    doc_.bom = true;
    p_ = 3;
  }
  // The first line break in the text decides which one new content uses.
  for (std::size_t i = p_; i < s_.size(); ++i) {
    if (s_[i] == '\n') {
      if (i > 0 && s_[i - 1] == '\r') doc_.newline = "\r\n";
      break;
    }
  }
  TableNode* section = &doc_.root;
  // The root section has id 0. Headers and inline tables draw theirs from the same counter, so no
  // two sections share an id, which the dotted-key check in key_value relies on.
  int section_id = 0;
  int section_depth = 0;
  std::size_t pending = p_;
  while (!at_end()) {
    skip_ws();
    if (peek() == '#') scan_comment();
    if (at_end()) break;
    if (at_newline()) {
      p_ += peek() == '\r' ? 2 : 1;
      continue;
    }
    if (peek() == '\r') fail(p_, "a carriage return must be followed by a line feed");
    if (peek() == '[') {
      section = header(pending);
      // Read after header() has raised the counter, and kept locally, so inline tables parsed
      // later in this section do not change its id.
      section_id = doc_.sections;
      section_depth = static_cast<int>(section->header_names.size());
    } else {
      key_value(section, section_id, pending, false, section_depth);
    }
    pending = p_;
  }
  // Blank lines and comments after the last item have no item to belong to, so they are kept with
  // the document.
  doc_.trailing = std::string(s_.substr(pending));
}

TableNode* Parser::header(std::size_t prefix_start) {
  std::size_t start = p_;
  bool array = peek(1) == '[';
  p_ += array ? 2 : 1;
  std::size_t repr_start = p_;
  skip_ws();
  std::vector<std::string> names;
  for (;;) {
    names.push_back(parse_key_name());
    skip_ws();
    if (peek() != '.') break;
    ++p_;
    skip_ws();
  }
  if (std::ssize(names) > max_depth) fail(start, "the table header's key has too many parts");
  std::string_view repr = s_.substr(repr_start, p_ - repr_start);
  // For "[[" both brackets must close together, so "] ]" is an error.
  if (array ? !starts_with("]]") : peek() != ']')
    fail(p_, array ? "expected ']]' at the end of the array-of-tables header" : "expected ']' at the end of the table header");
  p_ += array ? 2 : 1;
  std::size_t suffix_start = p_;
  skip_ws();
  if (peek() == '#') scan_comment();
  std::string_view suffix = s_.substr(suffix_start, p_ - suffix_start);
  std::string_view newline = take_line_end("the table header");

  // The tree changes only after the whole header line has been read. Errors about definitions
  // point at the opening bracket.
  TableNode* t = define_header(names, array, start);
  // Headers and key lines share this counter, so positions follow the order in the source.
  t->position = ++doc_.counter;
  t->header_prefix = std::string(s_.substr(prefix_start, start - prefix_start));
  t->header_repr = std::string(repr);
  t->header_suffix = std::string(suffix);
  t->header_newline = std::string(newline);
  t->header_names = std::move(names);
  ++doc_.sections;
  return t;
}

// Walks from the root to the header's table and applies the rule that a table may be defined only
// once. Parents that do not exist are created as Implicit, which lets a later header define them.
TableNode* Parser::define_header(const std::vector<std::string>& names, bool array, std::size_t at) {
  TableNode* cur = &doc_.root;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    Entry* e = cur->find(names[i]);
    if (!e) {
      Entry n;
      n.name = names[i];
      n.kind = EntryKind::Table;
      n.table = new_table(TableForm::Implicit, cur);
      cur = cur->add(std::move(n)).table.get();
    } else if (e->kind == EntryKind::Table) {
      cur = e->table.get();
    } else if (e->kind == EntryKind::ArrayOfTables) {
      // A path through an array of tables means its latest element, so [fruit.size] after a second
      // [[fruit]] belongs to that second one. The parser adds an element together with each array
      // entry, so back() is valid.
      cur = e->elements.back().get();
    } else {
      fail(at, fmt::format("key {} already holds a value", quoted_path(names, i + 1)));
    }
  }
  const std::string& last = names.back();
  Entry* e = cur->find(last);
  std::string path = quoted_path(names, names.size());
  if (array) {
    if (!e) {
      Entry n;
      n.name = last;
      n.kind = EntryKind::ArrayOfTables;
      e = &cur->add(std::move(n));
    } else if (e->kind != EntryKind::ArrayOfTables) {
      fail(at, fmt::format("cannot make {} an array of tables: it is already defined", path));
    }
    e->elements.push_back(new_table(TableForm::ArrayElement, cur));
    return e->elements.back().get();
  }
  if (!e) {
    Entry n;
    n.name = last;
    n.kind = EntryKind::Table;
    n.table = new_table(TableForm::Standard, cur);
    return cur->add(std::move(n)).table.get();
  }
  // After [a.b], table a exists only as Implicit, so a later [a] claims it here. Once it is
  // Standard, another [a] falls through to the error below.
  if (e->kind == EntryKind::Table && e->table->form == TableForm::Implicit) {
    e->table->form = TableForm::Standard;
    return e->table.get();
  }
  if (e->kind == EntryKind::Table && e->table->form == TableForm::Dotted)
    fail(at, fmt::format("table [{}] is already defined by dotted keys", path));
  if (e->kind == EntryKind::Leaf) fail(at, fmt::format("key {} already holds a value", path));
  fail(at, fmt::format("table [{}] is defined more than once", path));
}

std::string Parser::parse_key_name() {
  char c = peek();
  if (c == '"') {
    if (starts_with("\"\"\"")) fail(p_, "a key cannot be a multi-line string");
    return parse_basic_string();
  }
  if (c == '\'') {
    if (starts_with("'''")) fail(p_, "a key cannot be a multi-line string");
    return parse_literal_string();
  }
  std::size_t start = p_;
  while (p_ < s_.size() && is_bare_key_char(s_[p_])) ++p_;
  if (p_ == start) fail(p_, "expected a key");
  return std::string(s_.substr(start, p_ - start));
}

// Splits a dotted key into parts that hold their own spacing; the dots themselves are not stored.
// In "a . b" the first part has the suffix " " and the second the prefix " ". The first prefix
// also takes in the pending comment lines.
std::vector<KeyPart> Parser::parse_key(std::size_t prefix_start) {
  std::vector<KeyPart> parts;
  for (;;) {
    KeyPart k;
    std::size_t start = p_;
    k.name = parse_key_name();
    k.repr = std::string(s_.substr(start, p_ - start));
    k.prefix = std::string(s_.substr(prefix_start, start - prefix_start));
    std::size_t suffix_start = p_;
    skip_ws();
    k.suffix = std::string(s_.substr(suffix_start, p_ - suffix_start));
    parts.push_back(std::move(k));
    if (peek() != '.') return parts;
    ++p_;
    prefix_start = p_;
    skip_ws();
  }
}

// Reads one "key = value", either as a line or inside an inline table, and then hangs it in body.
// The inline form takes no comment and no line break; its caller deals with the comma or brace.
void Parser::key_value(TableNode* body, int section, std::size_t prefix_start, bool in_inline, int depth) {
  std::size_t key_at = p_;
  std::vector<KeyPart> keys = parse_key(prefix_start);
  if (depth + std::ssize(keys) - 1 > max_depth) fail(key_at, "the key has too many parts");
  // Each dotted part before the last opens one more table, so a.b.c adds 2 to the depth that the
  // value starts from.
  depth += static_cast<int>(keys.size()) - 1;
  if (peek() != '=') fail(p_, "expected '=' after the key");
  ++p_;
  std::size_t value_prefix = p_;
  skip_ws();
  if (at_end() || at_newline() || peek() == '#') fail(p_, "expected a value after '='");
  std::size_t value_start = p_;
  std::unique_ptr<ValueNode> value = parse_value(depth);
  value->prefix = std::string(s_.substr(value_prefix, value_start - value_prefix));
  std::size_t suffix_start = p_;
  skip_ws();
  if (!in_inline && peek() == '#') scan_comment();
  value->suffix = std::string(s_.substr(suffix_start, p_ - suffix_start));
  std::string_view newline = in_inline ? std::string_view() : take_line_end("the value");

  TableNode* cur = body;
  auto path = [&](std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) names.push_back(keys[i].name);
    return quoted_path(names, count);
  };
  // Finds or creates the tables named by all parts but the last.
  for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
    Entry* e = cur->find(keys[i].name);
    if (!e) {
      Entry n;
      n.name = keys[i].name;
      n.kind = EntryKind::Table;
      n.table = new_table(TableForm::Dotted, cur);
      n.table->section = section;
      cur = cur->add(std::move(n)).table.get();
      continue;
    }
    // After [a.b.c] and then [a], the line "b.x = 1" meets b as Implicit and claims it for this
    // section. A later [a.b] is then refused by define_header.
    if (e->kind == EntryKind::Table && e->table->form == TableForm::Implicit && !in_inline) {
      e->table->form = TableForm::Dotted;
      e->table->section = section;
    }
    // Dotted keys may extend only tables that dotted keys in this same section made. After [a.b]
    // and [a], "b.c = 1" fails because b is Standard.
    if (e->kind != EntryKind::Table || e->table->form != TableForm::Dotted || e->table->section != section) {
      if (e->kind == EntryKind::Leaf)
        fail(key_at, fmt::format("key {} already holds a value", path(i + 1)));
      fail(key_at, fmt::format("cannot add keys to table {} with dotted keys: it is defined elsewhere",
                               path(i + 1)));
    }
    cur = e->table.get();
  }
  if (cur->find(keys.back().name)) fail(key_at, fmt::format("duplicate key {}", path(keys.size())));
  Entry leaf;
  leaf.name = keys.back().name;
  leaf.kind = EntryKind::Leaf;
  // The leaf keeps the whole key as written, although it is stored in the innermost table under
  // its last name.
  leaf.keys = std::move(keys);
  leaf.value = std::move(value);
  leaf.newline = std::string(newline);
  leaf.position = ++doc_.counter;
  cur->add(std::move(leaf));
}

std::unique_ptr<ValueNode> Parser::parse_value(int depth) {
  // Checked before recursing, so deep input ends in an error instead of exhausting the stack.
  if (depth > max_depth) fail(p_, "tables and arrays are nested too deeply");
  auto v = std::make_unique<ValueNode>();
  std::size_t start = p_;
  char c = peek();
  if (c == '[') {
    v->kind = ValueKind::Array;
    parse_array(*v, depth);
    return v;
  }
  if (c == '{') {
    v->kind = ValueKind::Table;
    parse_inline_table(*v, depth);
    return v;
  }
  if (c == '"') {
    v->scalar = starts_with("\"\"\"") ? parse_multiline_basic() : parse_basic_string();
  } else if (c == '\'') {
    v->scalar = starts_with("'''") ? parse_multiline_literal() : parse_literal_string();
  } else if (starts_with("true")) {
    // What follows the word is not examined here. In "trueish" the rest is rejected by whoever
    // expects the end of the line, a comma or a bracket.
    p_ += 4;
    v->scalar = true;
  } else if (starts_with("false")) {
    p_ += 5;
    v->scalar = false;
  } else if (is_digit(c) || c == '+' || c == '-' || c == 'i' || c == 'n') {
    v->scalar = parse_number_or_date();
  } else {
    fail(p_, "expected a value");
  }
  v->kind = v->scalar.kind();
  v->repr = std::string(s_.substr(start, p_ - start));
  return v;
}

void Parser::parse_array(ValueNode& v, int depth) {
  ++p_;  // '['
  for (;;) {
    std::size_t start = p_;
    skip_array_space();
    if (peek() == ']') {
      // Reached for an empty array or after a trailing comma. Otherwise the space before ']'
      // already belongs to the last item's suffix.
      v.array_trailing = std::string(s_.substr(start, p_ - start));
      ++p_;
      return;
    }
    if (at_end()) fail(p_, "unterminated array");
    std::size_t value_start = p_;
    auto item = parse_value(depth + 1);
    item->prefix = std::string(s_.substr(start, value_start - start));
    std::size_t suffix_start = p_;
    skip_array_space();
    item->suffix = std::string(s_.substr(suffix_start, p_ - suffix_start));
    v.items.push_back(std::move(item));
    // Reset for each item, so at the end it tells whether a comma followed the last one.
    v.trailing_comma = false;
    if (peek() == ',') {
      ++p_;
      v.trailing_comma = true;
      continue;
    }
    if (peek() == ']') {
      ++p_;
      return;
    }
    fail(p_, at_end() ? "unterminated array" : "expected ',' or ']' in the array");
  }
}

void Parser::parse_inline_table(ValueNode& v, int depth) {
  ++p_;  // '{'
  v.table = new_table(TableForm::Inline, nullptr);
  // A fresh id keeps dotted keys inside the braces from extending tables made elsewhere, while "{
  // a.x = 1, a.y = 2 }" still works because both share it.
  int section = ++doc_.sections;
  std::size_t start = p_;
  skip_ws();
  if (peek() == '}') {
    v.table->trailing = std::string(s_.substr(start, p_ - start));
    ++p_;
    return;
  }
  for (;;) {
    if (at_end()) fail(p_, "unterminated inline table");
    if (at_newline() || peek() == '\r') fail(p_, "an inline table must stay on one line");
    // Only reachable after a comma, since an empty table has returned above.
    if (peek() == '}') fail(p_, "a trailing comma is not allowed in an inline table");
    key_value(v.table.get(), section, start, true, depth + 1);
    if (peek() == ',') {
      ++p_;
      start = p_;
      skip_ws();
      continue;
    }
    if (peek() == '}') {
      ++p_;
      return;
    }
    if (at_end()) fail(p_, "unterminated inline table");
    if (at_newline() || peek() == '\r') fail(p_, "an inline table must stay on one line");
    fail(p_, "expected ',' or '}' in the inline table");
  }
}

}  // namespace toml_edit::detail
