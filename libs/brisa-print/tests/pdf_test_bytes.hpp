// Byte helpers shared by the reader's tests.
#pragma once

#include <zlib.h>

#include <string>

#include "brisa-print/pdf_object.hpp"

namespace brisa::print::test {

inline PdfBytes bytes_of(const std::string& s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

inline std::string zlib(const std::string& s) {
  uLongf n = compressBound(s.size());
  std::string out(n, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(s.data()), s.size(), 6);
  out.resize(n);
  return out;
}

}  // namespace brisa::print::test
