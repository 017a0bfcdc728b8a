// UTF-8 validation 32 bytes at a time, built for AVX2 and called only where the processor has it.
// Keep everything else out of this file: any shared inline function it emitted would be AVX2 code
// that the linker could hand to every caller.
#include "utf8.hpp"
#include "utf8_vector.hpp"

namespace penwright::io::utf8 {

std::size_t valid_upto_avx2(const std::uint8_t* s, std::size_t n) { return vector_valid_upto<Avx2>(s, n); }

}  // namespace penwright::io::utf8
