// The pretty and compact layouts, string escaping and the field writers.
#include "brisa-json/writer.hpp"

#include <array>
#include <charconv>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brisa::json {

namespace {

// Turns values into JSON text appended to one output string, in a pretty or a compact layout. A
// caller opens a container, writes a key or announces an element, then writes the value; the field
// helpers further down pair a key with its value. Commas and line breaks come from `separator()`,
// steered by state shared between the calls: the nesting depth and a flag telling whether the
// current container already has a member. The writing methods here append nothing once `ok()` is
// false.
constexpr std::array<const char*, 32> control_escapes = [] {
  std::array<const char*, 32> table{};
  table[0x08] = "\\b";
  table[0x09] = "\\t";
  table[0x0A] = "\\n";
  table[0x0C] = "\\f";
  table[0x0D] = "\\r";
  return table;
}();

// Which bytes end a run that is copied unchanged.
constexpr std::array<bool, 256> needs_escape = [] {
  std::array<bool, 256> table{};
  // Bytes from 0x80 up stay false, so UTF-8 sequences are copied as they are.
  for (int c = 0; c < 0x20; ++c) table[c] = true;
  table['"'] = table['\\'] = true;
  return table;
}();

}  // namespace

// `run` marks the first byte not yet copied while `p` looks ahead, so a stretch without escapes
// costs one append. UTF-8 is not checked here; `Writer::path` does that before calling.
void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  const char* run = text.data();
  const char* const end = run + text.size();
  for (const char* p = run; p != end; ++p) {
    // Eight bytes at a time while none needs an escape (no quote, backslash or control).
    while (end - p >= 8) {
      constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      const std::uint64_t quote = word ^ (ones * '"'), backslash = word ^ (ones * '\\');
      // A byte below 0x20 borrows when 0x20 is subtracted; the XOR turns a quote or backslash into
      // zero, which borrows when 1 is subtracted. A borrow may also mark the byte above a real
      // match, so zero proves eight plain bytes and anything else is settled byte by byte.
      if (((((word - ones * 0x20) & ~word) | ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash)) & highs) != 0)
        break;
      p += 8;
    }
    // The word loop may have reached the end, where `*p` must not be read.
    if (p == end) break;
    const auto c = static_cast<unsigned char>(*p);
    if (!needs_escape[c]) continue;
    out.append(run, p);
    // Quote (0x22) and backslash (0x5C) come before the table lookup because `control_escapes` has
    // just 32 entries.
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (control_escapes[c]) {
      out += control_escapes[c];
    } else {
      static constexpr char hex[] = "0123456789abcdef";
      const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
      out.append(escape, sizeof escape);
    }
    run = p + 1;
  }
  out.append(run, end);
  out += '"';
}

// Skips ASCII in blocks and checks other characters by their lead byte; a block with any high bit
// set falls through to the narrower steps. Empty input is valid.
bool is_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = p + bytes.size();
  while (p != end) {
#if defined(__SSE2__)
    if (end - p >= 16 && _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) == 0) {
      p += 16;  // ASCII sixteen bytes at a time
      continue;
    }
#endif
    if (end - p >= 8) {  // ASCII eight bytes at a time
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        p += 8;
        continue;
      }
    }
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    std::size_t length;
    // Only the second byte's range varies with the lead: 0xE0 and 0xF0 raise `low` against
    // overlong forms, 0xF4 lowers `high` to stay within U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // The length test comes first so that `p[1]` stays in bounds: a lone final 0xE9 needs three
    // bytes and fails here.
    if (static_cast<std::size_t>(end - p) < length || p[1] < low || p[1] > high) return false;
    for (std::size_t i = 2; i < length; ++i)
      if ((p[i] & 0xC0) != 0x80) return false;
    p += length;
  }
  return true;
}

// Writes no comma, so inside another container `key()` or `element()` has to come first.
void Writer::open(char bracket) {
  if (!ok()) return;
  out_ += bracket;
  ++depth_;
  has_member_ = false;
}

void Writer::close(char bracket) {
  if (!ok()) return;
  --depth_;
  // A container without members closes on the same line, as in `[]`.
  if (has_member_ && form_ == Form::pretty) {
    out_ += '\n';
    out_.append(2 * depth_, ' ');
  }
  out_ += bracket;
  has_member_ = true;  // the closed container is a value of the enclosing one
}

// With one member written at depth 1, pretty form appends a comma, a newline and two spaces;
// compact form just the comma.
void Writer::separator() {
  if (has_member_) out_ += ',';
  if (form_ == Form::pretty) {
    out_ += '\n';
    out_.append(2 * depth_, ' ');
  }
  has_member_ = true;
}

void Writer::key(std::string_view key) {
  if (!ok()) return;
  separator();
  append_json_string(out_, key);
  out_ += form_ == Form::pretty ? ": " : ":";
}

void Writer::element() {
  if (ok()) separator();
}

void Writer::string(std::string_view text) {
  if (ok()) append_json_string(out_, text);
}

void Writer::unsigned_number(std::uint64_t value) {
  if (!ok()) return;
  // The largest 64-bit value has 20 digits, so the buffer always suffices; `result.ptr` marks the
  // end because no terminator is written.
  char digits[20];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out_.append(digits, result.ptr);
}

void Writer::path(const std::filesystem::path& path) {
  if (!ok()) return;
  const std::string& text = path.native();
  // JSON text must be UTF-8, but a native path may hold any bytes. The key is already written by
  // then.
  if (!is_utf8(text)) return fail();
  append_json_string(out_, text);
}

void json_field_string(Writer& w, std::string_view key, std::string_view value) {
  w.key(key);
  w.string(value);
}

void json_field_opt_string(Writer& w, std::string_view key, const std::optional<std::string>& value) {
  w.key(key);
  if (value)
    w.string(*value);
  else
    w.null();
}

void json_field_bool(Writer& w, std::string_view key, bool value) {
  w.key(key);
  w.boolean(value);
}

// The narrower unsigned types widen without loss, so one number writer serves them all.
void json_field_u8(Writer& w, std::string_view key, std::uint8_t value) { json_field_u64(w, key, value); }
void json_field_u16(Writer& w, std::string_view key, std::uint16_t value) { json_field_u64(w, key, value); }
void json_field_number(Writer& w, std::string_view key, std::uint32_t value) { json_field_u64(w, key, value); }

void json_field_u64(Writer& w, std::string_view key, std::uint64_t value) {
  w.key(key);
  w.unsigned_number(value);
}

void json_field_opt_port(Writer& w, std::string_view key, std::optional<std::uint16_t> value) {
  w.key(key);
  if (value)
    w.unsigned_number(*value);
  else
    w.null();
}

void json_field_path(Writer& w, std::string_view key, const std::filesystem::path& value) {
  w.key(key);
  w.path(value);
}

void json_field_opt_path(Writer& w, std::string_view key, const std::optional<std::filesystem::path>& value) {
  w.key(key);
  if (value)
    w.path(*value);
  else
    w.null();
}

void json_field_path_list(Writer& w, std::string_view key, std::span<const std::filesystem::path> value) {
  w.key(key);
  w.open_array();
  for (const auto& path : value) {
    // `path()` adds no comma itself, so each item is announced first.
    w.element();
    w.path(path);
  }
  w.close_array();
}

void json_field_text(Writer& w, std::string_view key, std::string_view text) { json_field_string(w, key, text); }

void json_field_variant_name(Writer& w, std::string_view key, std::string_view name) {
  json_field_string(w, key, name);
}

void json_field_opt_variant_name(Writer& w, std::string_view key, std::optional<std::string_view> name) {
  w.key(key);
  if (name)
    w.string(*name);
  else
    w.null();
}

void json_field_tag_and_path(Writer& w, std::string_view key, std::string_view tag_key, std::string_view variant,
                             std::string_view content_key, const std::filesystem::path* content) {
  json_field_record(w, key, [&](Writer& inner) {
    json_field_variant_name(inner, tag_key, variant);
    // A null `content` leaves the key out, whereas `json_field_opt_path` writes null.
    if (content) json_field_path(inner, content_key, *content);
  });
}

void compact_field_opt_path(Writer& w, std::string_view key, const std::optional<std::string>& value) {
  w.key(key);
  if (!value) return w.null();
  // `string()` would accept any bytes, so the check `Writer::path` makes is repeated here.
  if (!is_utf8(*value)) return w.fail();
  w.string(*value);
}

}  // namespace brisa::json
