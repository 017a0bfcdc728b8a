// The concrete syntax tree behind Document: every byte of the source lives in some node's text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "toml-edit/document.hpp"

namespace toml_edit::detail {

// One segment of a key as written: [prefix]repr[suffix]. The first segment's prefix holds the comment and
// blank lines above its line and the line's indentation.
struct KeyPart {
  std::string name;
  std::string repr;
  std::string prefix;
  std::string suffix;
};

struct TableNode;

struct ValueNode {
  ValueKind kind = ValueKind::String;
  std::string prefix;  // whitespace (in arrays also newlines and comments) before the value
  std::string suffix;  // whitespace and comment after it
  std::string repr;    // scalars: the text as written
  Value scalar;        // scalars: the value read
  // Arrays.
  std::vector<std::unique_ptr<ValueNode>> items;
  std::string array_trailing;  // after the last comma (or inside an empty array)
  bool trailing_comma = false;
  // Inline tables.
  std::unique_ptr<TableNode> table;
};

enum class EntryKind { Leaf, Table, ArrayOfTables };

struct Entry {
  std::string name;
  EntryKind kind = EntryKind::Leaf;
  // Leaf: the key as written from the body's table down (dotted keys have several parts).
  std::vector<KeyPart> keys;
  std::unique_ptr<ValueNode> value;
  std::string newline;  // line end after a leaf of a [header] or root body: "\n", "\r\n", or "" at the end
  std::uint64_t position = 0;
  // Table.
  std::unique_ptr<TableNode> table;
  // Array of tables.
  std::vector<std::unique_ptr<TableNode>> elements;
};

// Text left by a removed line (its comment and blank lines), printed where the line stood.
struct Leftover {
  std::uint64_t position = 0;
  std::string text;
};

struct TableNode {
  TableForm form = TableForm::Implicit;
  TableNode* parent = nullptr;  // the table holding this one's entry; null for the root and inline tables
  std::vector<Entry> entries;
  std::unordered_map<std::string, std::size_t> index;  // built once entries grow past a few
  // Header ([a.b] or [[a.b]]): prefix, the text between the brackets, suffix, line end.
  std::uint64_t position = 0;
  std::string header_prefix, header_repr, header_suffix, header_newline;
  std::vector<std::string> header_names;  // the path the header text spells
  int section = 0;                        // dotted tables: the header section that made them
  std::vector<Leftover> leftovers;        // bodies only
  std::string trailing;                   // inline tables: text before '}' after the last entry

  Entry* find(std::string_view name);
  const Entry* find(std::string_view name) const;
  Entry& add(Entry entry);
  void erase(std::string_view name);
  void reindex();
};

struct DocData {
  bool bom = false;
  TableNode root;
  std::vector<Leftover> leftovers;  // between headers
  std::string trailing;             // after the last line
  std::string newline = "\n";       // the file's own line end, for new lines
  std::uint64_t counter = 0;        // the last position handed out
  int sections = 0;
};

// Generated text.
std::string format_key(std::string_view name);
std::string format_string(std::string_view s);
std::string format_scalar(const Value& v);
std::unique_ptr<ValueNode> make_value_node(const Value& v, const std::string& newline);
std::size_t utf8_error_at(std::string_view s);  // npos when valid
bool valid_utf8(std::string_view s);
bool valid_date(const LocalDate& d);
bool valid_time(const LocalTime& t);

// Reading and copying.
Value node_value(const ValueNode& v);
TableValue table_value(const TableNode& t);
std::unique_ptr<ValueNode> clone_value(const ValueNode& v);
std::unique_ptr<TableNode> clone_table(const TableNode& t, TableNode* parent);

// Printing.
void print_document(const DocData& doc, std::string& out);
void walk_document(const DocData& doc, const std::function<void(const WalkEntry&)>& visit);

// The table whose body prints this table's key/value lines: itself unless it is dotted.
TableNode* body_owner(TableNode* t);

}  // namespace toml_edit::detail
