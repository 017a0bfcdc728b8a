// A lossless TOML 1.0 document: parse, read, edit in place and print back with every untouched byte kept.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toml-edit/value.hpp"

namespace toml_edit {

// Acceptance is TOML 1.0, with one extension: a leading UTF-8 byte-order mark is accepted and printed back.
// (Editors elsewhere write one; refusing it would treat a user's file as damaged.)
//
// Every comment, blank line, spelling of keys and numbers, quoting style and line ending (LF or CR LF)
// is kept, and print() of an unedited document gives back the parsed bytes exactly. Edited items are
// laid out plainly; untouched items keep their text.
//
// Handles (Table, ArrayOfTables) point into their Document: they stay valid while the document lives and
// the item they name is not removed or replaced. A Document is not synchronised.

// Line and column count from 1; columns count characters.
struct ParseError {
  std::size_t line = 0;
  std::size_t column = 0;
  std::string message;
  std::string text() const;  // "line 3, column 7: duplicate key \"a\""
};

enum class ItemKind { Value, Table, ArrayOfTables };

enum class TableForm {
  Standard,      // has its own [header]
  Implicit,      // only named on the way to a deeper header, [a] in [a.b]
  Dotted,        // made by dotted keys, a in a.b = 1
  Inline,        // { ... } value
  ArrayElement,  // one [[header]] of an array of tables
};

// Keep: a replaced value keeps the whitespace around it and the comment after it. Drop: both go.
enum class Decor { Keep, Drop };

// One step of walk(): a key/value line or a table header, in the order they stand in the text.
struct WalkEntry {
  std::vector<std::string> path;  // full key path from the root (array elements add no step)
  ItemKind kind = ItemKind::Value;
  TableForm form = TableForm::Standard;  // for tables: Standard or ArrayElement
  const Value* value = nullptr;          // for key/value lines
};

namespace detail {
struct DocData;
struct TableNode;
}  // namespace detail

class ArrayOfTables;

class Table {
public:
  TableForm form() const;
  std::vector<std::string> keys() const;  // in the order of first appearance
  bool contains(std::string_view key) const;
  std::optional<ItemKind> kind(std::string_view key) const;  // an inline table is a Table
  // A copy of any item as a plain value (tables as TableValue, arrays of tables as arrays of TableValue).
  std::optional<Value> value(std::string_view key) const;
  std::optional<Table> table(std::string_view key) const;  // every form, inline included
  std::optional<ArrayOfTables> array_of_tables(std::string_view key) const;
  TableValue to_value() const;

  // Writes a value under the key. An existing value is replaced in place (Decor says what of its layout
  // stays); an absent key is added at the end of this table. A table or array of tables standing under
  // the key is removed first, and the value then goes at the end of this table's own key/value lines.
  // Arrays and tables in the value are written inline.
  std::expected<void, EditError> set(std::string_view key, const Value& value, Decor decor = Decor::Keep);
  // A new empty table under the key, replacing what stood there: a [header] table placed after the
  // tables already under this one, or an inline table when this table is inline.
  Table set_table(std::string_view key);
  ArrayOfTables set_array_of_tables(std::string_view key);
  // Writes a copy of source's item under the key, by the rules of set(); a value keeps its old layout
  // unless one side is a [header] table or an array of tables. Source may belong to another document.
  std::expected<void, EditError> set_copy(std::string_view key, const Table& source, std::string_view source_key);
  // Comment and blank lines above a removed line stay in the text. False when the key was absent.
  bool remove(std::string_view key);
  // An inline-table value becomes a [header] table with the same content (one level; nested inline
  // tables stay inline). Its key path is unchanged.
  std::expected<void, EditError> to_standard_table(std::string_view key);
  // An array of tables becomes an inline array of inline tables among this table's own key/value lines.
  std::expected<void, EditError> to_inline_array(std::string_view key);

private:
  friend class Document;
  friend class ArrayOfTables;
  Table(detail::DocData* doc, detail::TableNode* node) : doc_(doc), node_(node) {}
  detail::DocData* doc_;
  detail::TableNode* node_;
};

class ArrayOfTables {
public:
  std::size_t size() const;
  Table at(std::size_t i) const;  // i < size()
  Table append();                 // a new [[header]] after the last element and its subtables
  void remove(std::size_t i);     // i < size(); removing the last element removes the whole array

private:
  friend class Table;
  ArrayOfTables(detail::DocData* doc, detail::TableNode* parent, std::string key)
      : doc_(doc), parent_(parent), key_(std::move(key)) {}
  detail::DocData* doc_;
  detail::TableNode* parent_;
  std::string key_;
};

class Document {
public:
  Document();  // empty: prints as ""
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

  // The text must be the whole file; invalid UTF-8 is refused like any other invalid document.
  static std::expected<Document, ParseError> parse(std::string_view text);

  Table root();
  std::string print() const;
  void walk(const std::function<void(const WalkEntry&)>& visit) const;

private:
  std::unique_ptr<detail::DocData> data_;
};

}  // namespace toml_edit
