// The registry row of an encoding a test names; a name the registry lacks is a broken test.
#pragma once

#include <cstdlib>
#include <string_view>

#include "penwright-io/registry.hpp"

namespace penwright::io::testing {

inline const EncodingDef& row(std::string_view name) {
  const EncodingDef* r = find_encoding(name);
  if (r == nullptr) std::abort();
  return *r;
}

}  // namespace penwright::io::testing
