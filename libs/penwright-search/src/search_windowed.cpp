// The first match of a text read a window at a time.
#include "penwright-search/search_windowed.hpp"

#include <algorithm>

#include "matcher.hpp"
#include "utf8_chars.hpp"

namespace penwright::search {
namespace {

// The length of the longest prefix of `bytes` that ends on a whole character.
std::size_t whole_characters(std::string_view bytes) {
  std::size_t lead = bytes.size();
  for (std::size_t back = 0; back < 4 && lead > 0; ++back) {
    --lead;
    const auto byte = static_cast<unsigned char>(bytes[lead]);
    if (detail::is_continuation(byte)) continue;
    const std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    return lead + length <= bytes.size() ? bytes.size() : lead;
  }
  return bytes.size();
}

SearchMatch shifted(SearchMatch match, std::size_t by) {
  match.start += by;
  match.end += by;
  for (auto& capture : match.captures) {
    if (capture) *capture = {capture->start + by, capture->end + by};
  }
  return match;
}

}  // namespace

FoundMatch find_first_windowed(const CompiledSearch& search, const WindowedText& text, std::size_t from,
                               std::size_t first_window) {
  if (!search.code) std::abort();
  from = std::min(from, text.size);
  // Lookbehinds, \b and a line start before `from` read back at most this far; the window starts
  // further back, where \A cannot be reached.
  const std::size_t back = (search.code->max_lookbehind + 2) * 4;
  std::size_t window = std::max<std::size_t>(first_window, 1);
  std::string buffer;
  for (;;) {
    const std::size_t w0 = from > back ? from - back : 0;
    const std::size_t w1 = from + std::min(window, text.size - from);
    buffer.clear();
    text.append(w0, w1, buffer);
    std::size_t skip = 0;
    while (skip < buffer.size() && detail::is_continuation(static_cast<unsigned char>(buffer[skip]))) ++skip;
    std::string_view subject = std::string_view(buffer).substr(skip);
    const std::size_t base = w0 + skip;
    const bool whole_rest = w1 == text.size;
    if (!whole_rest) subject = subject.substr(0, whole_characters(subject));
    if (base + subject.size() <= from && !whole_rest) {
      window *= 2;
      continue;
    }
    detail::Matcher matcher(search, subject, true);
    SearchMatch match;
    if (whole_rest) {
      if (matcher.find(from - base, match)) return shifted(std::move(match), base);
      if (matcher.error()) return std::unexpected(*matcher.error());
      return std::nullopt;
    }
    const auto found = matcher.find_in_window(from - base, match);
    if (found == detail::Matcher::Found::none) {
      if (matcher.error()) return std::unexpected(*matcher.error());
      // No attempt before the window's end needed more text; one at the end itself may.
      from = base + subject.size();
    } else if (found == detail::Matcher::Found::match && match.end < subject.size()) {
      return shifted(std::move(match), base);
    }
    // An attempt reached the end, or a match touches it (an empty one there reads nothing): more text.
    window *= 2;
  }
}

}  // namespace penwright::search
