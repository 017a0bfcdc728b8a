// The command-search items the benchmark and the Python-reference test share: word pairs with mixed
// case, digits, non-ASCII letters, tool prefixes and two overlong names.
#pragma once

#include <string>
#include <vector>

#include "brisa-keymap/search.hpp"

namespace brisa::keymap {

inline std::vector<CommandSearchItem> word_pair_search_items() {
  const std::vector<std::string> w = {"open", "save", "close", "find", "replace", "next", "line", "select", "word",
                                      "tab", "zoom", "go", "to", "file", "all", "case", "größe", "Σίσυφος",
                                      "fooBar", "x2Go"};
  std::vector<CommandSearchItem> items;
  std::size_t i = 0;
  for (std::size_t a = 0; a < w.size(); ++a)
    for (std::size_t b = a + 1; b < w.size(); ++b, ++i) {
      CommandSearchItem item{(i % 7 == 0 ? "tool:" : "") + std::string("cmd.") + w[a] + "." + w[b], {w[a] + " " + w[b]}};
      if (i % 3 == 0) item.names.push_back(w[b] + w[a]);
      items.push_back(std::move(item));
    }
  std::string e;
  for (int k = 0; k < 150; ++k) e += "\u00e9";
  items.push_back({"cmd.long1", {e + " zebra"}});
  items.push_back({"cmd.long2", {std::string(199, 'x') + " yak"}});
  return items;
}

}  // namespace brisa::keymap
