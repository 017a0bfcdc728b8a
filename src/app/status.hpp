// The status-bar message: one line with a kind and a deadline; a new one replaces the old at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace penwright::app {

enum class StatusKind : std::uint8_t {
  Information = 0,  // shown 4 seconds
  Problem = 1,      // shown 8 seconds
};

struct StatusMessage {
  std::string text;
  std::chrono::steady_clock::time_point deadline;
  StatusKind kind = StatusKind::Information;
};

}  // namespace penwright::app
