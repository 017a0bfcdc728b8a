// Test helpers: reading a document's values back with Python's tomllib and comparing them with ours.
#pragma once

#include <string>
#include <vector>

#include "toml-edit/document.hpp"

namespace toml_edit::testing {

// The canonical dump of tomllib_dump.py for the given TOML text, or "error: ..." when tomllib refuses it.
std::string python_dump(const std::string& text);
// The same for many texts from one start of Python, which is what costs: element i is text i's dump.
std::vector<std::string> python_dumps(const std::vector<std::string>& texts);
// The same dump made from the library's own typed reads.
std::string our_dump(const TableValue& table);
// The text of a corpus file, byte for byte.
std::string read_corpus(const std::string& name);

}  // namespace toml_edit::testing
