// Test helper: byte mutations of valid JSON texts, for holding a reader against a strict oracle.
#pragma once

#include <random>
#include <span>
#include <string>

namespace brisa::json::testing {

// One to three edits at random places: a byte replaced, bytes erased, a byte inserted, a piece of
// the text copied in, or (when `words` are given) one of them inserted.
inline std::string mutate(std::string text, std::mt19937& random, std::span<const char* const> words = {}) {
  static const std::string bytes =
      std::string("{}[],:\"\\0123456789.eE+-ntrueflsa/ \t\n\r\x01\x1f\x7f\xc3\xa9\xed\xff\x80", 44) + std::string(1, '\0');
  for (int n = 1 + static_cast<int>(random() % 3); n > 0 && !text.empty(); --n) {
    const std::size_t at = random() % text.size();
    switch (random() % (words.empty() ? 4 : 5)) {
      case 0: text[at] = bytes[random() % bytes.size()]; break;
      case 1: text.erase(at, 1 + random() % 3); break;
      case 2: text.insert(at, 1, bytes[random() % bytes.size()]); break;
      case 3: text.insert(at, text.substr(random() % text.size(), 1 + random() % 8)); break;
      default: text.insert(at, words[random() % words.size()]);
    }
  }
  return text;
}

}  // namespace brisa::json::testing
