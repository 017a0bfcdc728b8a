// Padding the number texts of a column insertion, and dropping thousands commas.
#include "penwright-text/number_pad.hpp"

#include <algorithm>

namespace penwright::text {

std::string pad_number_text(std::string text, std::uint64_t width, bool leading_zero) {
  if (width <= text.size()) return text;
  const std::size_t pad = static_cast<std::size_t>(width - text.size());
  if (!leading_zero) return text.append(pad, ' ');
  const std::size_t at = !text.empty() && text[0] == '-' ? 1 : 0;
  return text.insert(at, pad, '0');
}

std::string remove_commas(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::copy_if(text.begin(), text.end(), std::back_inserter(out), [](char c) { return c != ','; });
  return out;
}

}  // namespace penwright::text
