// Text for new items: keys, strings, numbers, dates, and value nodes built from plain values.
#include <charconv>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "tree.hpp"

namespace toml_edit {

// Produces the TOML text for new content and checks that values can be written. Scalars go through
// format_scalar, which picks a formatter by type, while make_value_node builds the nodes,
// recursing through arrays and tables and choosing their spacing. The formatters do not validate:
// dates, times and strings are expected to have passed the valid_ functions first. The UTF-8 scan
// is also used on whole documents before parsing.
std::string format_float(double f) {
  if (std::isnan(f)) return "nan";
  if (std::isinf(f)) return f < 0 ? "-inf" : "inf";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  std::string s(buf, r.ptr);
  // to_chars gives the shortest text that reads back as the same double, so 1.0 comes out as "1",
  // which TOML would read as an integer. Adding ".0" keeps it a float; "1e+100" already has an
  // exponent and is left alone.
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

std::expected<Value, EditError> Value::from_unsigned(std::uint64_t u) {
  // The limit is the largest signed 64-bit integer, so the cast below can't change the value.
  // 9223372036854775808 is the first one refused.
  if (u > 9223372036854775807ull)
    return std::unexpected(EditError{fmt::format(
        "the u64 value {} is out of range: TOML integers go up to 9223372036854775807", u)});
  return std::expected<Value, EditError>(std::in_place, static_cast<std::int64_t>(u));
}

}  // namespace toml_edit

namespace toml_edit::detail {

// Returns the byte offset where the first malformed sequence starts, or npos if there is none.
std::size_t utf8_error_at(std::string_view s) {
  std::size_t i = 0, n = s.size();
  while (i < n) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // Length 0 marks bytes that can't start a character: continuation bytes 0x80 to 0xbf, and 0xc0
    // and 0xc1, which could only begin overlong forms.
    std::size_t len = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 ? 2 : 0;
    if (len == 0 || c > 0xf4 || i + len > n) return i;
    // The mask keeps the lead byte's payload bits. For C3 A9 the length is 2 and the mask 0x1f,
    // giving 3; the next byte adds 0x29, so the result is 0xE9.
    char32_t cp = c & (0x3f >> (len - 1));
    for (std::size_t k = 1; k < len; ++k) {
      auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xc0) != 0x80) return i;
      cp = (cp << 6) | (d & 0x3f);
    }
    // Rejects code points written with more bytes than they need, those above 0x10FFFF, and the
    // surrogates.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10ffff)) || (cp >= 0xd800 && cp <= 0xdfff))
      return i;
    i += len;
  }
  return std::string_view::npos;
}

bool valid_utf8(std::string_view s) { return utf8_error_at(s) == std::string_view::npos; }

bool valid_date(const LocalDate& d) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month range is tested before it serves as an index into days.
  if (d.year < 0 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1) return false;
  // By the Gregorian rule 2024 and 2000 are leap years and 1900 is not.
  bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
  return d.day <= days[d.month - 1] + (d.month == 2 && leap ? 1 : 0);
}

// Second 60 is the leap second that TOML's grammar allows.
bool valid_time(const LocalTime& t) {
  return t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second <= 60 &&
         t.nanosecond >= 0 && t.nanosecond < 1000000000;
}

std::string format_key(std::string_view name) {
  bool bare = !name.empty();
  for (char c : name) bare = bare && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-');
  return bare ? std::string(name) : format_string(name);
}

// Basic quotes with escapes, or literal quotes for text with backslashes (Windows paths) that needs no escape.
std::string format_string(std::string_view s) {
  bool literal = s.find('\\') != std::string_view::npos && s.find('\'') == std::string_view::npos;
  // Literal quotes have no escapes, so a control character other than tab forces the basic form.
  for (char c : s) literal = literal && !(static_cast<unsigned char>(c) < 0x20 && c != '\t') && c != 0x7f;
  if (literal) return fmt::format("'{}'", s);
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        // The cast matters where char is signed: UTF-8 bytes would be negative and pass for
        // control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
          out += fmt::format("\\u{:04X}", static_cast<unsigned char>(c));
        else
          out += c;
    }
  }
  out += '"';
  return out;
}

namespace {

std::string format_date(const LocalDate& d) { return fmt::format("{:04}-{:02}-{:02}", d.year, d.month, d.day); }

std::string format_time(const LocalTime& t) {
  std::string s = fmt::format("{:02}:{:02}:{:02}", t.hour, t.minute, t.second);
  if (t.nanosecond) {
    // Padding to nine digits keeps leading zeros before the trailing ones are cut: 50000000 gives
    // "050000000", then ".05". The loop ends because the number is not zero.
    std::string frac = fmt::format("{:09}", t.nanosecond);
    while (frac.back() == '0') frac.pop_back();
    s += '.' + frac;
  }
  return s;
}

std::string format_offset(int minutes) {
  if (minutes == 0) return "Z";
  // The sign is taken off first, as the remainder of a negative number is negative. For -330, m is
  // 330 and the text "-05:30".
  int m = std::abs(minutes);
  return fmt::format("{}{:02}:{:02}", minutes < 0 ? '-' : '+', m / 60, m % 60);
}

}  // namespace

std::string format_scalar(const Value& v) {
  struct Visitor {
    std::string operator()(const std::string& s) const { return format_string(s); }
    std::string operator()(std::int64_t i) const { return fmt::format("{}", i); }
    std::string operator()(double f) const { return format_float(f); }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(const OffsetDateTime& t) const {
      return format_date(t.date) + 'T' + format_time(t.time) + format_offset(t.offset_minutes);
    }
    std::string operator()(const LocalDateTime& t) const { return format_date(t.date) + 'T' + format_time(t.time); }
    std::string operator()(const LocalDate& d) const { return format_date(d); }
    std::string operator()(const LocalTime& t) const { return format_time(t); }
    // std::visit needs a case for every alternative. make_value_node handles arrays and tables
    // itself and never gets here with them.
    std::string operator()(const Array&) const { return {}; }
    std::string operator()(const TableValue&) const { return {}; }
  };
  return std::visit(Visitor{}, v.data());
}

std::unique_ptr<ValueNode> make_value_node(const Value& v, const std::string& newline) {
  auto n = std::make_unique<ValueNode>();
  n->kind = v.kind();
  n->prefix = " ";
  if (const Array* a = v.get<Array>()) {
    // Arrays of tables go one element per line; other arrays stay on one line.
    bool tables = !a->empty();
    for (const Value& e : *a) tables = tables && e.kind() == ValueKind::Table;
    for (std::size_t i = 0; i < a->size(); ++i) {
      auto item = make_value_node((*a)[i], newline);
      // Overrides the single space the recursive call set. In [1, 2] the first item gets no prefix
      // and the second one a space; tables each get a line break and two spaces.
      item->prefix = tables ? newline + "  " : i ? " " : "";
      n->items.push_back(std::move(item));
    }
    if (tables) {
      n->trailing_comma = true;
      n->array_trailing = newline;
    }
  } else if (const TableValue* t = v.get<TableValue>()) {
    n->table = std::make_unique<TableNode>();
    n->table->form = TableForm::Inline;
    std::uint64_t position = 0;
    for (const auto& [key, value] : *t) {
      Entry e;
      e.name = key;
      e.keys.push_back(KeyPart{key, format_key(key), " ", " "});
      e.value = make_value_node(value, newline);
      e.position = ++position;
      // The first of two equal keys wins; check_value refuses such tables before set() gets this
      // far.
      if (!n->table->find(key)) n->table->add(std::move(e));
    }
    // Gives "{ a = 1 }" its space before the brace, while an empty table prints as "{}".
    if (!t->empty()) n->table->trailing = " ";
  } else {
    n->repr = format_scalar(v);
    n->scalar = v;
  }
  return n;
}

}  // namespace toml_edit::detail
