// Test helpers: reading a document's values back with Python's tomllib and comparing them with ours.
#pragma once

#include <string>

#include "toml-edit/document.hpp"

namespace toml_edit::testing {

// The canonical dump of tomllib_dump.py for the given TOML text, or "error: ..." when tomllib refuses it.
std::string python_dump(const std::string& text);
// The same dump made from the library's own typed reads.
std::string our_dump(const TableValue& table);
// The text of a corpus file, byte for byte.
std::string read_corpus(const std::string& name);

}  // namespace toml_edit::testing
