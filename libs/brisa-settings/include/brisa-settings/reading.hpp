// Tolerant reading of a settings record: typed reads of single values with their failure texts, and
// the section-by-section fallback that replaces a section holding anything unreadable by its defaults.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toml-edit/value.hpp"

namespace brisa::settings {

// A top-level key whose section was replaced by its defaults. `message` is two lines, each ended by
// a line feed: what was found and what the key takes, then the path of keys joined by ".".
struct SettingsProblem {
  std::string key;
  std::string message;
  friend bool operator==(const SettingsProblem&, const SettingsProblem&) = default;
};

// Why a value cannot be read, and where: `path` runs from the root down.
struct ReadFailure {
  std::string description;
  std::vector<std::string> path;
};

// "{description}\n{path joined by .}\n"
std::string problem_message(const ReadFailure& failure);

// The failure with `key` put in front of its path, as each table on the way out adds its key.
ReadFailure under(std::string_view key, ReadFailure failure);

// "a string", "an integer", "a table", ... for descriptions.
std::string_view value_kind_name(const toml_edit::Value& value);

template <class T> using ReadResult = std::expected<T, ReadFailure>;

ReadResult<bool> read_bool(const toml_edit::Value& value);
// A float is narrowed to single precision (beyond its range an infinity of the same sign, NaN stays
// NaN); an integer becomes the nearest single-precision value.
ReadResult<float> read_f32(const toml_edit::Value& value);
// An integer of 0 or more. `size` only changes how the failure names the type.
ReadResult<std::uint64_t> read_unsigned(const toml_edit::Value& value, bool size);
ReadResult<std::string> read_text(const toml_edit::Value& value);
// An array of strings only; a bad element fails the whole list.
ReadResult<std::vector<std::string>> read_text_list(const toml_edit::Value& value);
// A string of exactly one Unicode scalar value.
ReadResult<char32_t> read_character(const toml_edit::Value& value);
// The index of the name in `names`, compared exactly; any other string fails, listing the names.
ReadResult<std::size_t> read_name(const toml_edit::Value& value, std::span<const std::string_view> names);
ReadResult<const toml_edit::TableValue*> read_table(const toml_edit::Value& value);

// Reads a whole record from a root table; only success or the first failure matters here.
using RecordCheck = std::function<std::expected<void, ReadFailure>(const toml_edit::TableValue& root)>;

struct SectionReading {
  toml_edit::TableValue working;  // the defaults, with every file section that read on its own
  std::vector<SettingsProblem> problems;  // in the order of the keys in the file
};

// Tries each top-level entry of `file_root` (except `skip_key`) alone over the defaults: an entry
// with which the record reads is taken into the working table, one with which it fails leaves the
// default there and gives one problem under its key.
SectionReading read_by_sections(const toml_edit::TableValue& file_root, const toml_edit::TableValue& defaults,
                                const RecordCheck& check, std::string_view skip_key);

}  // namespace brisa::settings
