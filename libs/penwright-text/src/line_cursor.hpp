// Walks the lines of a text one at a time, as split_lines cuts them (internal).
#pragma once

#include <algorithm>
#include <cstring>
#include <string_view>

#include "penwright-text/lines.hpp"

namespace penwright::text {

class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : text_(text), next_cr_(find('\r', 0)), next_lf_(find('\n', 0)) {}

  // The next line, false after the last one.
  bool next(Line& line) {
    const std::size_t n = text_.size();
    if (start_ >= n) return false;
    // The next LF and the next CR, each searched for again only once passed, so a text of CRs
    // alone (or LFs alone) is still one pass.
    if (next_cr_ < start_) next_cr_ = find('\r', start_);
    if (next_lf_ < start_) next_lf_ = find('\n', start_);
    const std::size_t brk = std::min(next_lf_, next_cr_);
    if (brk == n) {
      line = {text_.substr(start_), {}};
      start_ = n;
      return true;
    }
    const std::size_t term = text_[brk] == '\r' && brk + 1 < n && text_[brk + 1] == '\n' ? 2 : 1;
    line = {text_.substr(start_, brk - start_), text_.substr(brk, term)};
    start_ = brk + term;
    return true;
  }

 private:
  std::size_t find(char c, std::size_t from) const {
    const void* hit = std::memchr(text_.data() + from, c, text_.size() - from);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data()) : text_.size();
  }

  std::string_view text_;
  std::size_t start_ = 0;
  std::size_t next_cr_, next_lf_;
};

}  // namespace penwright::text
