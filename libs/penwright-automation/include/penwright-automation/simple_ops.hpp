// The simple-operation table (macro keyword, script method, command id and parameters), its
// lookups, and the canonical key names of the Key instruction, doc.key and press_key.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace penwright::automation {

struct SimpleOperation {
  std::string_view keyword;  // macro instruction, upper camel case
  std::string_view method;   // script method, lower camel case; unique
  std::string_view command;  // command id
  // A fresh value of the command's parameters per call: null, {"conversion": …} or {"on": …}.
  nlohmann::json (*params)();
};

inline constexpr std::size_t simple_operation_count = 55;
// Every row in table order; the order is the interface (SIMPLE, first match of the lookups).
std::span<const SimpleOperation> simple_operations();

// The first row whose keyword has the argument's length and equals it, A–Z folded only.
const SimpleOperation* simple_operation_by_keyword(std::string_view keyword);
// The first row whose method equals the argument byte for byte.
const SimpleOperation* simple_operation_by_method(std::string_view method);
// The first row with this command id whose parameters equal `params` by json_equal.
const SimpleOperation* find_simple_operation(std::string_view command, const nlohmann::json& params);

// JSON equality with number classes: a non-negative integer, a negative integer and a floating
// point number never equal one another; objects compare by sorted keys; {} is not null.
bool json_equal(const nlohmann::json& a, const nlohmann::json& b);

// The 14 canonical key names, in order.
inline constexpr std::array<std::string_view, 14> canonical_key_names{
    "Backspace", "Delete", "Left", "Right", "Up", "Down", "Home", "End", "PageUp", "PageDown",
    "Ctrl+Home", "Ctrl+End", "Ctrl+Left", "Ctrl+Right"};
// One of canonical_key_names (static text, never a copy) for a name as written, or nothing.
std::optional<std::string_view> canonical_key_name(std::string_view name);

// Whether `c` has the Unicode White_Space property (25 code points).
bool is_unicode_white_space(char32_t c);

}  // namespace penwright::automation
