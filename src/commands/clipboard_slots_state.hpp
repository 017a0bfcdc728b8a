// The App's clipboards: nine user registers beside the system clipboard, the active one, and the
// history of copied texts. Memory only; nothing here is saved between runs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace penwright::commands {

inline constexpr std::size_t clipboard_history_limit = 30;

struct ClipboardState {
  std::array<std::string, 9> registers;  // user clipboards 1 to 9 at index 0 to 8
  std::vector<std::string> history;      // newest first, no two equal, none empty
  std::uint64_t history_changes = 0;     // one more at each change of `history`, for views of it
  std::uint8_t active = 0;               // 0 the system clipboard, 1 to 9 a user clipboard
};

}  // namespace penwright::commands
