// Turning what a script threw into a ScriptError.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "penwright-automation/script_engine.hpp"

struct JSContext;

namespace penwright::automation {

struct StackLocation {
  std::optional<std::uint32_t> line, column;
  bool operator==(const StackLocation&) const = default;
};
// The first "{file}:{line}" (with an optional ":{column}") in an engine stack text.
StackLocation location_in_stack(std::string_view stack, std::string_view file);

// Takes the context's pending exception.
ScriptError script_error_from_exception(JSContext* ctx, std::string_view file);

}  // namespace penwright::automation
