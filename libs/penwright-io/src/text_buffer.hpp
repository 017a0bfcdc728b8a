// Room for a decoded text that is about to be written, in huge pages when it is big.
#pragma once

#include <cstddef>
#include <string>

namespace penwright::io {

// Reserves a capacity of at least `total` bytes. A big buffer is asked for in huge pages: a fresh
// result of many megabytes otherwise pays a page fault per 4 KiB, which costs more than decoding it.
void reserve_text(std::string& out, std::size_t total);

}  // namespace penwright::io
