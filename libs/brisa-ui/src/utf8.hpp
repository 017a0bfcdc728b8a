// Small UTF-8 helpers of the layer: decoding one scalar at a time and encoding one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <utf8/append.hpp>

namespace brisa::ui {

// Decodes the scalar at `pos` and advances it; malformed bytes give U+FFFD and advance by one.
char32_t next_code_point(std::string_view text, std::size_t& pos);
// The text's scalar when it holds exactly one.
std::optional<char32_t> single_code_point(std::string_view text);
using ::utf8::append_utf8;

}  // namespace brisa::ui
