// The tests' usual document: a UTF-8 text with LF line endings.
#pragma once

#include <string_view>

#include "doc/document.hpp"

namespace penwright::doc::test {

inline Document doc_of(std::string_view text) { return Document::from_text(text, LineEnding::Lf, "UTF-8"); }

}  // namespace penwright::doc::test
