// libFuzzer's entry over the print-ready PDF reader's fuzz entry.
#include <cstddef>
#include <cstdint>

#include "fuzz_print_pdf.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  brisa::print::fuzz_print_pdf(data, size);
  return 0;
}
