// Where edits put new lines and headers, and what removing an item leaves behind.
#pragma once

#include "tree.hpp"

namespace toml_edit::detail {

// Removes the key's item; comment lines above it stay as leftovers. With prune, dotted and implicit tables
// left empty go too (they would print as nothing and vanish on the next read).
void remove_entry(DocData& doc, TableNode* table, std::string_view key, bool prune);
// A key/value line at the end of the table's own lines; an implicit table first gets a header.
void add_leaf(DocData& doc, TableNode* table, std::string key, std::unique_ptr<ValueNode> value);
// A new empty [header] table under parent, after the headers already under it.
TableNode* add_header_table(DocData& doc, TableNode* parent, std::string key);
// An inline table's node becomes a [header] table under parent, its entries laid out one per line.
void adopt_as_header_table(DocData& doc, TableNode* parent, std::string key, std::unique_ptr<TableNode> table);
TableNode* append_element(DocData& doc, TableNode* parent, const std::string& key);
void remove_element(DocData& doc, TableNode* parent, const std::string& key, std::size_t i);

}  // namespace toml_edit::detail
