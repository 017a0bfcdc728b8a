// The fuzz entry of the print-ready PDF reader: reads any bytes and aborts on a broken invariant.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brisa::print {

void fuzz_print_pdf(const std::uint8_t* data, std::size_t size);

}  // namespace brisa::print
