// Bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace brisa::atomic_write {

// Replaces each maximal invalid subpart by one U+FFFD, as WHATWG decoders do.
std::string utf8_lossy(std::string_view bytes);

}  // namespace brisa::atomic_write
