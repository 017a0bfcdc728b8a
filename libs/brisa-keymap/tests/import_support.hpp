// Builders of imported items and reviews shared by the import tests.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "brisa-keymap/import_review.hpp"
#include "test_support.hpp"

namespace brisa::keymap::testing {

// A key read from its text; a text that is not a chord is an unknown key.
inline ImportKey key(std::string text, std::optional<std::string> context = std::nullopt) {
  ImportKey k;
  if (auto chord = parse_chord_str(text)) {
    k.read = *chord;
  } else {
    k.read = KeyReadUnknownKey{text};
  }
  k.text = std::move(text);
  k.context = std::move(context);
  return k;
}

inline ImportItem import_item(std::optional<std::uint64_t> line, std::optional<std::string> menu,
                              std::vector<std::string> path, std::vector<ImportKey> keys = {}, bool partial = false,
                              std::uint8_t kind = 0) {
  ImportItem i;
  i.line = line;
  i.menu = std::move(menu);
  i.path = std::move(path);
  i.keys = std::move(keys);
  i.kind = kind;
  i.allow_partial = partial;
  return i;
}

inline ReviewResult review(const Keymap& keymap, std::vector<ImportItem> items, ImportOptions options = {}) {
  ImportReviewInput input;
  input.items = std::move(items);
  input.options = std::move(options);
  return build_import_review(input, keymap, input.options);
}

}  // namespace brisa::keymap::testing
