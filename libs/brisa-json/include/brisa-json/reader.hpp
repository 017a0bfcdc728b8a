// The strict reader of the data files: one forward pass over the text, records described by their
// keys, fixed messages and byte positions.
//
// Errors found in the text carry the position where they were found. Errors a record or list finds
// about its own content (a repeated or missing key, too few elements, a held enumeration value that
// does not fit) are made without one; the reader of the record or list that holds them makes its
// end check and gives them the position reached. A failed read never returns a partial record.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace brisa::json {

struct JsonReadError {
  std::string message;
  std::uint64_t line = 0;  // from 1; 0 while the error has no position yet
  std::uint64_t column = 0;
  // The message, then " at line {} column {}" when it has a position.
  std::string text() const;
  friend bool operator==(const JsonReadError&, const JsonReadError&) = default;
};

template <class T>
using ReadResult = std::expected<T, JsonReadError>;

// An error without a position, for a record or list reader to place.
inline std::unexpected<JsonReadError> unplaced(std::string message) {
  return std::unexpected(JsonReadError{std::move(message), 0, 0});
}

// A JSON scalar as the reader classifies it.
struct Scalar {
  enum class Kind { null, boolean, unsigned_integer, signed_integer, floating, string } kind = Kind::null;
  bool boolean = false;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  double floating = 0;
  std::string text;
};

// "null", "boolean `true`", "integer `-1`", "floating point `1.0`", "string \"a\"".
std::string describe(const Scalar& value);

// "unknown variant `{}`, expected {}" with the names as "`a`", "`a` or `b`" or "one of `a`, `b`, `c`".
std::string unknown_variant_message(std::string_view found, std::span<const std::string_view> names);

class Reader {
 public:
  // With `check_utf8` set the bytes of every string must be UTF-8 ("invalid unicode code point");
  // without it the caller has checked the whole text already.
  Reader(std::string_view input, bool check_utf8) : input_(input), check_utf8_(check_utf8) {}

  // Skips whitespace; the next byte, or 0 at the end.
  char peek_token() {
    if (pos_ < input_.size()) {
      const char c = input_[pos_];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
    }
    return skip_whitespace();
  }
  bool at_end() const { return pos_ >= input_.size(); }
  std::size_t offset() const { return pos_; }
  // The text from the current offset, for a look ahead that takes nothing.
  std::string_view rest() const { return input_.substr(pos_); }
  void advance() { ++pos_; }

  // Errors at a byte offset, at the current offset, and just after the next byte.
  std::unexpected<JsonReadError> error_at(std::size_t offset, std::string message) const;
  std::unexpected<JsonReadError> error_here(std::string message) const { return error_at(pos_, std::move(message)); }
  std::unexpected<JsonReadError> error_after_next(std::string message) const;
  // Gives an unplaced error the current position.
  JsonReadError place(JsonReadError error) const;
  // The end check of a record or list that failed inside: skips whitespace and takes `close` if it
  // is next, then places the error.
  JsonReadError end_check_and_place(JsonReadError error, char close);

  // Takes the opening bracket at the current offset, one level deeper ("recursion limit exceeded").
  ReadResult<void> enter();
  void leave() { ++remaining_depth_; }

  // Walks an object entered with enter(): false once its "}" is taken; otherwise the decoded key is
  // in key() and the reader stands just after it; colon() then takes the ":".
  ReadResult<bool> next_key(bool& first);
  ReadResult<void> colon();
  const std::string& key() const { return key_; }
  // Walks an array entered with enter(): false once its "]" is taken.
  ReadResult<bool> next_element(bool& first);
  // The end of an array-form record whose members are all read: "]", else "trailing characters".
  ReadResult<void> end_array_record();

  // The string at the current offset (after whitespace), escapes decoded.
  ReadResult<void> read_string(std::string& out);
  // A string, number, literal; an array or object is refused by the caller before this is called.
  ReadResult<Scalar> read_scalar();
  // Any value, well formed, not kept, nested to any depth.
  ReadResult<void> skip_value();
  // "invalid type: {found}, expected {expected}" for the value at the current offset: just before
  // an array or object, just after anything else (whose grammar errors come first).
  std::unexpected<JsonReadError> invalid_type(std::string_view expected);
  // The same message for a value read already, ending at the current offset.
  std::unexpected<JsonReadError> invalid_type(const Scalar& found, std::string_view expected) const;

  // Whether strings must be checked for UTF-8.
  bool checks_utf8() const { return check_utf8_; }

 private:
  char skip_whitespace();
  template <bool keep>
  ReadResult<void> scan_string(std::string* out);
  ReadResult<void> read_escape(std::string* out);
  ReadResult<void> read_literal(std::string_view word);
  ReadResult<Scalar> read_number();

  std::string_view input_;
  std::size_t pos_ = 0;
  int remaining_depth_ = 128;
  bool check_utf8_;
  std::string key_;
};

// [SECTION] Values by member kind. Each reads the value at the reader and leaves it just after.

ReadResult<std::string> read_text(Reader& r);                  // "a string"
ReadResult<std::string> read_path_text(Reader& r);             // "path string"
ReadResult<bool> read_bool(Reader& r);                         // "a boolean"
// An unsigned integer no larger than `max`; `width` is "u8", "u16", "u32", "u64" or "usize".
ReadResult<std::uint64_t> read_unsigned(Reader& r, std::uint64_t max, std::string_view width);
ReadResult<std::uint8_t> read_u8(Reader& r);
ReadResult<std::uint16_t> read_u16(Reader& r);
ReadResult<std::uint32_t> read_u32(Reader& r);
ReadResult<std::uint64_t> read_u64(Reader& r);
// A map from text to text; a repeated key keeps the later value ("a map").
ReadResult<std::map<std::string, std::string>> read_string_map(Reader& r);
// Whether the next value is the literal null, which is then taken.
ReadResult<bool> take_null(Reader& r);

// null as absent, else `read`.
template <class Read>
auto read_optional(Reader& r, Read&& read) -> ReadResult<std::optional<typename decltype(read(r))::value_type>> {
  using T = typename decltype(read(r))::value_type;
  auto is_null = take_null(r);
  if (!is_null) return std::unexpected(std::move(is_null.error()));
  if (*is_null) return std::optional<T>();
  auto value = read(r);
  if (!value) return std::unexpected(std::move(value.error()));
  return std::optional<T>(std::move(*value));
}

// A list ("a sequence"), each element read by `read`.
template <class Read>
auto read_list(Reader& r, Read&& read) -> ReadResult<std::vector<typename decltype(read(r))::value_type>> {
  std::vector<typename decltype(read(r))::value_type> list;
  if (r.peek_token() != '[') return r.invalid_type("a sequence");
  if (auto entered = r.enter(); !entered) return std::unexpected(std::move(entered.error()));
  bool first = true;
  for (;;) {
    auto more = r.next_element(first);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    auto element = read(r);
    if (!element) {
      if (element.error().line == 0) return std::unexpected(r.end_check_and_place(std::move(element.error()), ']'));
      return std::unexpected(std::move(element.error()));
    }
    list.push_back(std::move(*element));
  }
  r.leave();
  return list;
}

// [SECTION] Records

template <class R>
struct RecordField {
  std::string_view key;
  // Reads the member's value into the record.
  std::function<ReadResult<void>(Reader&, R&)> read;
  bool required = false;
};

template <class R>
struct RecordDescription {
  std::string_view name;  // in "struct {name}"
  std::vector<RecordField<R>> fields;  // declaration order
  std::size_t array_min = 0;           // the fewest elements of the array form
  // The record absent keys are taken from; a value-initialised record without it.
  std::function<R()> make_default;
};

namespace detail {
// What the record reader shares between record types.
std::string struct_description(std::string_view name);
std::string array_description(std::string_view name, std::size_t fields);
}  // namespace detail

template <class R>
ReadResult<R> read_record(Reader& r, const RecordDescription<R>& d) {
  R record = d.make_default ? d.make_default() : R{};
  const char open = r.peek_token();
  if (open != '{' && open != '[') return r.invalid_type(detail::struct_description(d.name));
  if (auto entered = r.enter(); !entered) return std::unexpected(std::move(entered.error()));
  const char close = open == '{' ? '}' : ']';
  const auto fail_inside = [&](JsonReadError error) -> std::unexpected<JsonReadError> {
    if (error.line == 0) return std::unexpected(r.end_check_and_place(std::move(error), close));
    return std::unexpected(std::move(error));
  };
  bool first = true;
  if (open == '{') {
    std::vector<bool> seen(d.fields.size());
    for (;;) {
      auto more = r.next_key(first);
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) break;
      std::size_t i = 0;
      while (i < d.fields.size() && d.fields[i].key != r.key()) ++i;
      if (i < d.fields.size() && seen[i]) return fail_inside(JsonReadError{"duplicate field `" + r.key() + "`"});
      if (auto colon = r.colon(); !colon) return std::unexpected(std::move(colon.error()));
      if (i == d.fields.size()) {
        if (auto skipped = r.skip_value(); !skipped) return std::unexpected(std::move(skipped.error()));
        continue;
      }
      seen[i] = true;
      if (auto read = d.fields[i].read(r, record); !read) return fail_inside(std::move(read.error()));
    }
    r.leave();
    for (std::size_t i = 0; i < d.fields.size(); ++i)
      if (d.fields[i].required && !seen[i])
        return std::unexpected(r.place(JsonReadError{"missing field `" + std::string(d.fields[i].key) + "`"}));
    return record;
  }
  std::size_t count = 0;
  while (count < d.fields.size()) {
    auto more = r.next_element(first);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) {
      r.leave();
      if (count < d.array_min)
        return std::unexpected(r.place(JsonReadError{
            "invalid length " + std::to_string(count) + ", expected " + detail::array_description(d.name, d.fields.size())}));
      return record;
    }
    if (auto read = d.fields[count].read(r, record); !read) return fail_inside(std::move(read.error()));
    ++count;
  }
  if (auto end = r.end_array_record(); !end) return std::unexpected(std::move(end.error()));
  r.leave();
  return record;
}

// A whole file already checked as UTF-8.
template <class R>
ReadResult<R> read_record_text(std::string_view text, const RecordDescription<R>& d);
// A whole file of raw bytes; strings must be UTF-8.
template <class R>
ReadResult<R> read_record_bytes(std::string_view bytes, const RecordDescription<R>& d);

namespace detail {
// After the top-level value: whitespace only, else "trailing characters".
ReadResult<void> end_of_document(Reader& r);
template <class R>
ReadResult<R> read_document(Reader& r, const RecordDescription<R>& d) {
  auto record = read_record(r, d);
  if (!record) return std::unexpected(r.place(std::move(record.error())));
  if (auto end = end_of_document(r); !end) return std::unexpected(std::move(end.error()));
  return record;
}
}  // namespace detail

template <class R>
ReadResult<R> read_record_text(std::string_view text, const RecordDescription<R>& d) {
  Reader r(text, false);
  return detail::read_document(r, d);
}
template <class R>
ReadResult<R> read_record_bytes(std::string_view bytes, const RecordDescription<R>& d) {
  Reader r(bytes, true);
  return detail::read_document(r, d);
}

// [SECTION] Generic values

// Any JSON value of raw bytes into an nlohmann value, members in document order, with this
// reader's grammar, messages, depth and number classes; a repeated key is refused.
ReadResult<nlohmann::ordered_json> read_json_value(std::string_view bytes);

}  // namespace brisa::json
