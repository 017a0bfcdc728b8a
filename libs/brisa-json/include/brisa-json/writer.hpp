// The JSON writer of the data files: the pretty form (two-space indentation) and the compact form,
// appended to the caller's buffer, and the field writers every record writer is built from.
//
// A record writer opens an object, calls one field writer per member in declaration order and
// closes it. The only failure is a path that is not UTF-8; it sticks to the writer, every later
// call writes nothing, and write_pretty / write_compact cut the buffer back to where it stood.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>
#include <utf8/append.hpp>

namespace brisa::json {

inline constexpr std::string_view invalid_path_message = "path contains invalid UTF-8 characters";

enum class Form { pretty, compact };

class Writer {
 public:
  Writer(std::string& out, Form form) : out_(out), form_(form) {}

  void open_object() { open('{'); }
  void close_object() { close('}'); }
  void open_array() { open('['); }
  void close_array() { close(']'); }
  // The separator, indentation, key and ": " (":" when compact) of the next object member.
  void key(std::string_view key);
  // The separator and indentation of the next array element.
  void element();

  void string(std::string_view text);
  void boolean(bool value) { if (ok()) out_ += value ? "true" : "false"; }
  void null() { if (ok()) out_ += "null"; }
  void unsigned_number(std::uint64_t value);
  // The path's text; a path that is not UTF-8 fails the writer.
  void path(const std::filesystem::path& path);

  bool ok() const { return !failed_; }
  void fail() { failed_ = true; }
  std::string& out() { return out_; }
  Form form() const { return form_; }

 private:
  void open(char bracket);
  void close(char bracket);
  void separator();

  std::string& out_;
  Form form_;
  std::size_t depth_ = 0;
  bool has_member_ = false;
  bool failed_ = false;
};

// Appends `text` as a JSON string (quotes included) with the data files' escaping.
void append_json_string(std::string& out, std::string_view text);
// Appends the UTF-8 bytes of a Unicode scalar value.
using ::utf8::append_utf8;
// Whether `bytes` are well-formed UTF-8 (no surrogates, no overlong forms, nothing above U+10FFFF).
bool is_utf8(std::string_view bytes);

// Runs `body` on a writer over `out` and returns its outcome; on failure `out` is as it was before.
template <class Body>
std::expected<void, std::string> write_form(std::string& out, Form form, Body&& body) {
  const std::size_t start = out.size();
  Writer writer(out, form);
  body(writer);
  if (writer.ok()) return {};
  out.resize(start);
  return std::unexpected(std::string(invalid_path_message));
}
template <class Body>
std::expected<void, std::string> write_pretty(std::string& out, Body&& body) {
  return write_form(out, Form::pretty, std::forward<Body>(body));
}
template <class Body>
std::expected<void, std::string> write_compact(std::string& out, Body&& body) {
  return write_form(out, Form::compact, std::forward<Body>(body));
}

// [SECTION] Field writers: the key, then the value.

void json_field_string(Writer& w, std::string_view key, std::string_view value);
void json_field_opt_string(Writer& w, std::string_view key, const std::optional<std::string>& value);
void json_field_bool(Writer& w, std::string_view key, bool value);
void json_field_u8(Writer& w, std::string_view key, std::uint8_t value);
void json_field_u16(Writer& w, std::string_view key, std::uint16_t value);
void json_field_number(Writer& w, std::string_view key, std::uint32_t value);
void json_field_u64(Writer& w, std::string_view key, std::uint64_t value);
void json_field_opt_port(Writer& w, std::string_view key, std::optional<std::uint16_t> value);
void json_field_path(Writer& w, std::string_view key, const std::filesystem::path& value);
void json_field_opt_path(Writer& w, std::string_view key, const std::optional<std::filesystem::path>& value);
void json_field_path_list(Writer& w, std::string_view key, std::span<const std::filesystem::path> value);
// A fixed text: the "kind" tag of objects tagged inside.
void json_field_text(Writer& w, std::string_view key, std::string_view text);
// The name of a variant: name-string enumerations and the "kind" of a tag-and-content object.
void json_field_variant_name(Writer& w, std::string_view key, std::string_view name);
// An optional name-string enumeration: null when absent.
void json_field_opt_variant_name(Writer& w, std::string_view key, std::optional<std::string_view> name);

// A nested record: `write` writes the record's members between the braces.
template <class Members>
void json_field_record(Writer& w, std::string_view key, Members&& write) {
  w.key(key);
  w.open_object();
  write(w);
  w.close_object();
}
template <class T, class Members>
void json_field_opt_record(Writer& w, std::string_view key, const std::optional<T>& value, Members&& write) {
  if (!value) {
    w.key(key);
    w.null();
    return;
  }
  json_field_record(w, key, [&](Writer& inner) { write(inner, *value); });
}
// A list of records, each written as an object by `write(writer, element)`.
template <class T, class Members>
void json_field_records(Writer& w, std::string_view key, std::span<const T> list, Members&& write) {
  w.key(key);
  w.open_array();
  for (const T& element : list) {
    w.element();
    w.open_object();
    write(w, element);
    w.close_object();
  }
  w.close_array();
}

// The enumeration encodings: a name string is json_field_variant_name; a variant tagged inside
// opens an object whose first member is "kind" (then `members`); a tag-and-content variant writes
// "kind" and, when it carries one, the content under its key.
template <class Members>
void json_field_tagged(Writer& w, std::string_view key, std::string_view tag_key, std::string_view variant,
                       Members&& members) {
  json_field_record(w, key, [&](Writer& inner) {
    json_field_text(inner, tag_key, variant);
    members(inner);
  });
}
void json_field_tag_and_path(Writer& w, std::string_view key, std::string_view tag_key, std::string_view variant,
                             std::string_view content_key, const std::filesystem::path* content);

// The compact form's fields (the recovery snapshot).
inline void compact_field_string(Writer& w, std::string_view key, std::string_view value) {
  json_field_string(w, key, value);
}
inline void compact_field_bool(Writer& w, std::string_view key, bool value) { json_field_bool(w, key, value); }
// An optional path held as UTF-8 text (the recovery snapshot keeps paths as text).
void compact_field_opt_path(Writer& w, std::string_view key, const std::optional<std::string>& value);

// [SECTION] Generic values

// `value` in the compact form, members in the value's own order, strings escaped as above,
// doubles by format_double (a non-finite one as null). Invalid UTF-8 in a string fails.
std::expected<void, std::string> write_json_value(std::string& out, const nlohmann::ordered_json& value);

// The shortest text that reads back to `value`, with ".0" when it would have no period or
// exponent, and the exponent without "+" or leading zeros: 1.5, 1.0, -0.0, 1e20, 1e-7.
std::string format_double(double value);

}  // namespace brisa::json
