// Typed reads of settings values and the section-by-section fallback.
#include "brisa-settings/reading.hpp"

#include <cmath>
#include <fmt/format.h>
#include <fmt/ranges.h>

namespace brisa::settings {

using toml_edit::Value;
using toml_edit::ValueKind;

namespace {

// Turns parsed TOML values into C++ types, or into a ReadFailure holding a description and a key
// path. The typed readers test the kind a value holds and fail with an empty path; callers add
// keys with under as the failure travels outwards, and problem_message prints both parts.
// read_by_sections runs a caller's check on one top-level key at a time, so a bad section falls
// back to its default without costing the good ones. Nothing is shared between calls.
ReadFailure found(const Value& value, std::string_view expected) {
  return {fmt::format("found {}, expected {}", value_kind_name(value), expected), {}};
}

// Counts the bytes that are not UTF-8 continuation bytes, which gives code points in valid text. A
// letter with a separate combining accent therefore counts as two.
std::size_t count_characters(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

}  // namespace

std::string problem_message(const ReadFailure& failure) {
  return fmt::format("{}\n{}\n", failure.description, fmt::join(failure.path, "."));
}

// Puts the key in front, so the innermost key must be added first: wrapping with "theme" and then
// "appearance" prints appearance.theme.
ReadFailure under(std::string_view key, ReadFailure failure) {
  failure.path.insert(failure.path.begin(), std::string(key));
  return failure;
}

std::string_view value_kind_name(const Value& value) {
  switch (value.kind()) {
    case ValueKind::String: return "a string";
    case ValueKind::Integer: return "an integer";
    case ValueKind::Float: return "a float";
    case ValueKind::Boolean: return "a boolean";
    case ValueKind::OffsetDateTime: return "an offset date-time";
    case ValueKind::LocalDateTime: return "a local date-time";
    case ValueKind::LocalDate: return "a local date";
    case ValueKind::LocalTime: return "a local time";
    case ValueKind::Array: return "an array";
    case ValueKind::Table: return "a table";
  }
  return "a value";
}

ReadResult<bool> read_bool(const Value& value) {
  if (const bool* b = value.get<bool>()) return *b;
  return std::unexpected(found(value, "a boolean"));
}

ReadResult<float> read_f32(const Value& value) {
  // TOML writes 16 and 16.0 as different kinds, and both are accepted here. Integers above 2^24
  // may round: 16777217 becomes 16777216.
  if (const std::int64_t* i = value.get<std::int64_t>()) return static_cast<float>(*i);
  const double* d = value.get<double>();
  if (!d) return std::unexpected(found(value, "a 32-bit float"));
  if (std::isnan(*d)) return std::nanf("");
  // From half an ulp above the largest float on, rounding to nearest gives an infinity.
  constexpr double overflow = 0x1.ffffffp127;
  // Out-of-range values are settled before the cast, since converting a double outside float's
  // range is undefined behaviour. The sign is kept, so -1e300 gives negative infinity.
  if (std::fabs(*d) >= overflow) return std::signbit(*d) ? -INFINITY : INFINITY;
  return static_cast<float>(*d);
}

// The size flag changes the wording of the failure and nothing else. Values arrive as signed
// 64-bit integers, so the largest possible result is 2^63 - 1.
ReadResult<std::uint64_t> read_unsigned(const Value& value, bool size) {
  std::string_view expected = size ? "a size (an integer of 0 or more)" : "an unsigned 64-bit integer";
  if (const std::int64_t* i = value.get<std::int64_t>()) {
    if (*i >= 0) return static_cast<std::uint64_t>(*i);
    return std::unexpected(ReadFailure{fmt::format("found the integer {}, expected {}", *i, expected), {}});
  }
  return std::unexpected(found(value, expected));
}

ReadResult<std::string> read_text(const Value& value) {
  if (const std::string* s = value.get<std::string>()) return *s;
  return std::unexpected(found(value, "a string"));
}

ReadResult<std::vector<std::string>> read_text_list(const Value& value) {
  const toml_edit::Array* array = value.get<toml_edit::Array>();
  if (!array) return std::unexpected(found(value, "an array of strings"));
  std::vector<std::string> out;
  out.reserve(array->size());
  for (const Value& element : *array) {
    const std::string* s = element.get<std::string>();
    // One element of another kind rejects the whole list; no partial list is returned.
    if (!s)
      return std::unexpected(
          ReadFailure{fmt::format("found {} in the array, expected an array of strings", value_kind_name(element)), {}});
    out.push_back(*s);
  }
  return out;
}

ReadResult<char32_t> read_character(const Value& value) {
  const std::string* s = value.get<std::string>();
  if (!s) return std::unexpected(found(value, "a single character"));
  std::size_t n = count_characters(*s);
  if (n != 1)
    return std::unexpected(
        ReadFailure{fmt::format("found a string of {} characters, expected a single character", n), {}});
  // The parser hands out valid UTF-8 only.
  auto b = static_cast<unsigned char>((*s)[0]);
  std::size_t len = s->size();
  // The lead byte's length bits are masked off, then each following byte adds six bits. For C3 A4,
  // C3 & 1F is 3, and (3 << 6) | 24 hex gives E4, the code point of ä.
  char32_t c = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
  for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>((*s)[k]) & 0x3F);
  return c;
}

// Returns the position in names, so the order of that list is part of the caller's contract. The
// comparison is exact, including case.
ReadResult<std::size_t> read_name(const Value& value, std::span<const std::string_view> names) {
  std::string list = fmt::format("{}", fmt::join(names, ", "));
  const std::string* s = value.get<std::string>();
  if (!s) return std::unexpected(found(value, fmt::format("one of the names {}", list)));
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == *s) return i;
  return std::unexpected(ReadFailure{fmt::format("unknown name \"{}\", expected one of {}", *s, list), {}});
}

ReadResult<const toml_edit::TableValue*> read_table(const Value& value) {
  if (const auto* t = value.get<toml_edit::TableValue>()) return t;
  return std::unexpected(found(value, "a table"));
}

SectionReading read_by_sections(const toml_edit::TableValue& file_root, const toml_edit::TableValue& defaults,
                                const RecordCheck& check, std::string_view skip_key) {
  // Starting from the defaults means a rejected or absent section already has its value in the
  // result.
  SectionReading out{defaults, {}};
  // Replaces a key in place, which keeps the table's order and avoids a duplicate, or appends it
  // when new. The value is swapped whole: defaults inside a section are not merged into it.
  auto put = [](toml_edit::TableValue& table, const std::string& key, const Value& value) {
    for (auto& entry : table)
      if (entry.first == key) {
        entry.second = value;
        return;
      }
    table.emplace_back(key, value);
  };
  for (const auto& [key, value] : file_root) {
    if (key == skip_key) continue;
    // A fresh copy of the defaults for each key keeps an earlier bad section from failing the
    // check of a later one.
    toml_edit::TableValue trial = defaults;
    put(trial, key, value);
    if (auto r = check(trial); !r)
      out.problems.push_back({key, problem_message(r.error())});
    else
      put(out.working, key, value);
  }
  return out;
}

}  // namespace brisa::settings
