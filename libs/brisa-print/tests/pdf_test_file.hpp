// Test helper: numbered objects written as a PDF 1.4 file with a classic cross-reference table.
#pragma once

#include <string>
#include <vector>

#include <fmt/format.h>

namespace brisa::print::test {

// Object k + 1 is objects[k]; the catalog is object 1.
inline std::string pdf_file_of(const std::vector<std::string>& objects) {
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
  }
  const std::size_t xref = out.size();
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
  for (const std::size_t o : offsets) out += fmt::format("{:010} 00000 n \n", o);
  out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF", objects.size() + 1, xref);
  return out;
}

}  // namespace brisa::print::test
