// The pages a printout is asked for; on its own so that request records can hold it cheaply.
#pragma once

#include <cstddef>

namespace brisa::print {

// First and last page to emit, counted from 1, inclusive.
struct PageRange {
  std::size_t first = 0;
  std::size_t last = 0;
  friend bool operator==(const PageRange&, const PageRange&) = default;
};

}  // namespace brisa::print
