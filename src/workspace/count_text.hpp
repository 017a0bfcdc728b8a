// A count as the interface writes it: digits in groups of three, "30,211". No toolkit.
#pragma once

#include <cstddef>
#include <string>

namespace penwright::workspace {

inline std::string count_text(std::size_t count) {
  std::string digits = std::to_string(count);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
  return digits;
}

}  // namespace penwright::workspace
