// What each modal prompt shows (title, width, message, buttons) and how the Go To text reads; no toolkit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/pending_modal.hpp"

namespace penwright::app {

struct PromptChoice {
  std::string label;
  float width = 0;
  std::string_view hover;  // empty: none
};

struct PromptText {
  std::string title;
  float width = 0;
  std::string message;  // empty for Hex Insert/Delete, which draws fields instead
  std::string left_label;  // "Cancel", or "Discard" for Unsaved Work Found
  std::vector<PromptChoice> choices;  // rightmost first
  bool escape_chooses_left = true;
};

PromptText prompt_text(const PendingModal& modal);

// Line mode of the Go To prompt: "120", "120:8", "120, 8"; none when the line part is not a number.
std::optional<LineColumn> parse_goto_line(std::string_view text);

// The count of Hex Insert/Delete: 1 to 2^30, as parse_offset reads it.
std::optional<std::uint64_t> parse_hex_count(std::string_view text);
inline constexpr std::string_view hex_count_error = "Enter a count from 1 to 1073741824";

}  // namespace penwright::app
