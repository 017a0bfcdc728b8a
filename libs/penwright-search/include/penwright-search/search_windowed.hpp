// Searching a valid UTF-8 text its owner hands out in pieces (a document's rope) a window at a time,
// so that a walk from match to match reads what lies between them rather than the whole text.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "penwright-search/search.hpp"

namespace penwright::search {

// A text of `size` bytes; `append(a, b, out)` appends its bytes a..b (a <= b <= size) to `out`.
// Bounds off a character boundary are fine: the search trims what it reads to whole characters.
struct WindowedText {
  std::size_t size = 0;
  std::function<void(std::size_t a, std::size_t b, std::string& out)> append;
};

// find_first_from_valid on the whole text, `from` on a character boundary: the same match, with
// offsets into the whole text, read through windows of `first_window` bytes and more. A window
// grows while an attempt reaches its end, so a match never depends on where a window stops.
FoundMatch find_first_windowed(const CompiledSearch& search, const WindowedText& text, std::size_t from,
                               std::size_t first_window = 4096);

}  // namespace penwright::search
