// Macro text: the parser, the printer and the step count.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "penwright-automation/macro_step.hpp"

namespace penwright::automation {

// Blocks opened deeper than this are refused: printing, counting, copying and destroying a step
// tree recurse once per level.
inline constexpr std::size_t max_block_depth = 512;

// The steps of a macro text, or its first problem. Pure; any thread.
std::expected<MacroSteps, MacroParseError> parse_macro(std::string_view text);
// The macro text of `steps`, instruction lines indented two spaces per level from `depth`.
std::string format_macro(const MacroSteps& steps, std::size_t depth = 0);
// Steps counted in pre-order through every nested list.
std::size_t count_macro_steps(const MacroSteps& steps);

}  // namespace penwright::automation
