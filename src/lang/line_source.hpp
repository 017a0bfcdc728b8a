// How the language code reads a document: one line at a time, by index, without its terminator.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "doc/document.hpp"

namespace penwright::lang {

// Gives line `index` (below the line count) without its CR, LF or CR LF. The view may point into
// `scratch`, which the source may overwrite, or into the text itself; it stays valid until the next
// call. Sources may remember where they stopped, so a copy of one is not for another thread.
using LineSource = std::function<std::string_view(std::uint64_t index, std::string& scratch)>;

// Reads the document's rope; consecutive lines cost no tree search and a line inside one chunk no
// copy. The document must outlive the source and stay unchanged while it is used (make a new source
// after an edit).
LineSource document_line_source(const doc::Document& document);

}  // namespace penwright::lang
