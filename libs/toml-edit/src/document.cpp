// Document, Table and ArrayOfTables: parsing entry point, typed reads and the edits.
#include <cassert>
#include <cstdlib>

#include <fmt/format.h>

#include "parser.hpp"
#include "placement.hpp"

namespace toml_edit {

using namespace detail;

// Parses TOML text into an owned syntax tree, and serves reads and edits through light handles
// over that tree. Document owns the tree data; Table and ArrayOfTables hold raw pointers into it,
// so they are usable only while that data and their node exist. Reads convert nodes to plain
// values on demand. Edits build a new value node, take the old entry out where its kind does not
// fit, and pass placement to helpers such as add_leaf and add_header_table. Printing walks the
// same tree, so edits show up in the output without a separate commit step.
std::string ParseError::text() const { return fmt::format("line {}, column {}: {}", line, column, message); }

Document::Document() : data_(std::make_unique<DocData>()) { data_->root.form = TableForm::Standard; }
// Moving hands over the pointer and leaves the tree at the same address, so handles taken earlier
// still point at it. The moved-from Document has no tree left, and calling root() or print() on it
// would dereference null.
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

std::expected<Document, ParseError> Document::parse(std::string_view text) {
  Document doc;
  Parser parser(text, *doc.data_);
  try {
    // The whole text is checked before parsing starts, so the parser can copy bytes from 0x80 up
    // without decoding them. The Failure is thrown inside the try so that it takes the same route
    // to a line and column as a syntax error.
    if (std::size_t bad = utf8_error_at(text); bad != std::string_view::npos)
      throw Failure{bad, "the text is not valid UTF-8"};
    parser.run();
  } catch (const Failure& f) {
    return std::unexpected(parser.error_at(f));
  }
  return doc;
}

Table Document::root() { return Table(data_.get(), &data_->root); }

std::string Document::print() const {
  std::string out;
  print_document(*data_, out);
  return out;
}

void Document::walk(const std::function<void(const WalkEntry&)>& visit) const { walk_document(*data_, visit); }

// ---------------------------------------------------------------------------------------------------------
// Reads

TableForm Table::form() const { return node_->form; }

std::vector<std::string> Table::keys() const {
  std::vector<std::string> out;
  for (const Entry& e : node_->entries) out.push_back(e.name);
  return out;
}

bool Table::contains(std::string_view key) const { return node_->find(key) != nullptr; }

// An inline table is stored as a leaf whose value is a table, yet it is reported as
// ItemKind::Table, the same as a [header] table. An inline array of tables is reported as a plain
// Value.
std::optional<ItemKind> Table::kind(std::string_view key) const {
  const Entry* e = node_->find(key);
  if (!e) return std::nullopt;
  switch (e->kind) {
    case EntryKind::Leaf: return e->value->kind == ValueKind::Table ? ItemKind::Table : ItemKind::Value;
    case EntryKind::Table: return ItemKind::Table;
    case EntryKind::ArrayOfTables: return ItemKind::ArrayOfTables;
  }
  return std::nullopt;
}

std::optional<Value> Table::value(std::string_view key) const {
  const Entry* e = node_->find(key);
  if (!e) return std::nullopt;
  switch (e->kind) {
    case EntryKind::Leaf: return node_value(*e->value);
    case EntryKind::Table: return Value(table_value(*e->table));
    case EntryKind::ArrayOfTables: {
      // An array of tables comes back as an Array holding one TableValue per element, the same
      // shape an inline array of tables gives. A caller can't tell the two apart from the value
      // alone; kind() does that.
      Array a;
      for (const auto& el : e->elements) a.push_back(table_value(*el));
      return Value(std::move(a));
    }
  }
  return std::nullopt;
}

// Opens header tables and inline tables alike, which lets callers edit through either without
// knowing how it was written. A missing key, another kind of value and an array of tables all give
// nullopt.
std::optional<Table> Table::table(std::string_view key) const {
  Entry* e = node_->find(key);
  if (!e) return std::nullopt;
  if (e->kind == EntryKind::Table) return Table(doc_, e->table.get());
  if (e->kind == EntryKind::Leaf && e->value->kind == ValueKind::Table) return Table(doc_, e->value->table.get());
  return std::nullopt;
}

std::optional<ArrayOfTables> Table::array_of_tables(std::string_view key) const {
  const Entry* e = node_->find(key);
  if (!e || e->kind != EntryKind::ArrayOfTables) return std::nullopt;
  // The handle stores the parent and the key instead of the entry's address, because adding or
  // removing entries may change where the entry lives.
  return ArrayOfTables(doc_, node_, std::string(key));
}

TableValue Table::to_value() const { return table_value(*node_); }

// ---------------------------------------------------------------------------------------------------------
// Edits

namespace {

// Walks the value recursively and returns the first problem found, or nullopt if it can be
// written. Integers, floats and booleans pass unchecked, since each of their values has a TOML
// spelling.
std::optional<EditError> check_value(const Value& v) {
  if (const auto* s = v.get<std::string>()) {
    if (!valid_utf8(*s)) return EditError{"a string to write is not valid UTF-8"};
  } else if (const auto* d = v.get<LocalDate>()) {
    if (!valid_date(*d)) return EditError{"a date to write is not a valid date"};
  } else if (const auto* t = v.get<LocalTime>()) {
    if (!valid_time(*t)) return EditError{"a time to write is not a valid time"};
  } else if (const auto* dt = v.get<LocalDateTime>()) {
    if (!valid_date(dt->date) || !valid_time(dt->time)) return EditError{"a date-time to write is not valid"};
  } else if (const auto* o = v.get<OffsetDateTime>()) {
    // The offset must stay strictly within a day, so -1439 to 1439 minutes pass (up to 23:59
    // either way) and 1440 is refused.
    if (!valid_date(o->date) || !valid_time(o->time) || o->offset_minutes <= -24 * 60 || o->offset_minutes >= 24 * 60)
      return EditError{"a date-time to write is not valid"};
  } else if (const auto* a = v.get<Array>()) {
    for (const Value& e : *a)
      if (auto err = check_value(e)) return err;
  } else if (const auto* tv = v.get<TableValue>()) {
    for (std::size_t i = 0; i < tv->size(); ++i) {
      if (!valid_utf8((*tv)[i].first)) return EditError{"a key to write is not valid UTF-8"};
      // Compares each key with those before it. The check matters because make_value_node keeps
      // only the first of two equal keys, so a duplicate let through here would lose data
      // silently.
      for (std::size_t j = 0; j < i; ++j)
        if ((*tv)[j].first == (*tv)[i].first)
          return EditError{fmt::format("duplicate key {} in a table to write", format_key((*tv)[i].first))};
      if (auto err = check_value((*tv)[i].second)) return err;
    }
  }
  return std::nullopt;
}

}  // namespace

// Both the value and the key are checked before the tree is touched, so a failed call leaves the
// document as it was.
std::expected<void, EditError> Table::set(std::string_view key, const Value& value, Decor decor) {
  if (auto err = check_value(value)) return std::unexpected(*err);
  if (!valid_utf8(key)) return std::unexpected(EditError{"a key to write is not valid UTF-8"});
  auto node = make_value_node(value, doc_->newline);
  Entry* e = node_->find(key);
  if (e && e->kind == EntryKind::Leaf) {
    // The prefix is the space after '=' and the suffix holds what follows the value, including a
    // comment on that line. Keeping them means changing 1 to 2 in "port = 1 # main" retains the
    // comment.
    if (decor == Decor::Keep) {
      node->prefix = std::move(e->value->prefix);
      node->suffix = std::move(e->value->suffix);
    }
    // Only the value node is swapped. The entry keeps its key spelling, its position and its line
    // ending.
    e->value = std::move(node);
    return {};
  }
  // A header table or array of tables can't become a leaf in place, so its entry goes first. The
  // pointer e must not be used after this call.
  if (e) remove_entry(*doc_, node_, key, false);
  add_leaf(*doc_, node_, std::string(key), std::move(node));
  return {};
}

Table Table::set_table(std::string_view key) {
  if (node_->form == TableForm::Inline) {
    (void)set(key, Value(TableValue{}));
    return *table(key);
  }
  if (node_->find(key)) remove_entry(*doc_, node_, key, false);
  return Table(doc_, add_header_table(*doc_, node_, std::string(key)));
}

ArrayOfTables Table::set_array_of_tables(std::string_view key) {
  assert(node_->form != TableForm::Inline && "an inline table holds no array of tables");
  // The assert disappears in release builds, so the abort keeps the rule there too.
  if (node_->form == TableForm::Inline) std::abort();
  if (node_->find(key)) remove_entry(*doc_, node_, key, false);
  Entry e;
  e.name = std::string(key);
  e.kind = EntryKind::ArrayOfTables;
  // The new entry has no elements yet; size() is 0 until append() is called on the returned
  // handle.
  node_->add(std::move(e));
  return ArrayOfTables(doc_, node_, std::string(key));
}

// Copies one item, possibly from another document. A leaf is cloned with its formatting, while
// header tables and arrays of tables are rebuilt child by child through recursion. An inline
// target can't hold header tables, so there the source is first flattened to a plain value. If a
// nested copy fails, the error returns at once and the children already copied stay.
std::expected<void, EditError> Table::set_copy(std::string_view key, const Table& source, std::string_view source_key) {
  const Entry* src = source.node_->find(source_key);
  if (!src) return std::unexpected(EditError{fmt::format("there is no key {} to copy", format_key(source_key))});
  bool inline_target = node_->form == TableForm::Inline;
  if (src->kind == EntryKind::Leaf || inline_target) {
    auto node = src->kind == EntryKind::Leaf ? clone_value(*src->value)
                                             : make_value_node(*source.value(source_key), doc_->newline);
    if (src->kind != EntryKind::Leaf) {
      node->prefix = " ";
      node->suffix.clear();
    }
    Entry* e = node_->find(key);
    if (e && e->kind == EntryKind::Leaf) {
      // The replaced value's spacing and comment win over those of the source, as with Decor::Keep
      // in set().
      node->prefix = std::move(e->value->prefix);
      node->suffix = std::move(e->value->suffix);
      e->value = std::move(node);
      return {};
    }
    if (e) remove_entry(*doc_, node_, key, false);
    // A value must begin on the same line as its '=', so a prefix that contains a line break is
    // reduced to one space.
    if (!inline_target && node->prefix.find('\n') != std::string::npos) node->prefix = " ";
    add_leaf(*doc_, node_, std::string(key), std::move(node));
    return {};
  }
  if (src->kind == EntryKind::Table) {
    Table target = set_table(key);
    Table from(source.doc_, src->table.get());
    for (const Entry& child : src->table->entries)
      if (auto r = target.set_copy(child.name, from, child.name); !r) return r;
    return {};
  }
  ArrayOfTables target = set_array_of_tables(key);
  for (const auto& el : src->elements) {
    Table t = target.append();
    Table from(source.doc_, el.get());
    for (const Entry& child : el->entries)
      if (auto r = t.set_copy(child.name, from, child.name); !r) return r;
  }
  return {};
}

bool Table::remove(std::string_view key) {
  if (!node_->find(key)) return false;
  remove_entry(*doc_, node_, key, true);
  return true;
}

std::expected<void, EditError> Table::to_standard_table(std::string_view key) {
  Entry* e = node_->find(key);
  if (!e || e->kind != EntryKind::Leaf || e->value->kind != ValueKind::Table)
    return std::unexpected(EditError{fmt::format("{} is not an inline table", format_key(key))});
  if (node_->form == TableForm::Inline)
    return std::unexpected(EditError{fmt::format("{} lies inside an inline table, which holds no [header] tables",
                                                 format_key(key))});
  // The table is moved out before its entry is removed; otherwise remove_entry would destroy the
  // contents along with the entry.
  std::unique_ptr<TableNode> moved = std::move(e->value->table);
  remove_entry(*doc_, node_, key, false);
  adopt_as_header_table(*doc_, node_, std::string(key), std::move(moved));
  return {};
}

std::expected<void, EditError> Table::to_inline_array(std::string_view key) {
  Entry* e = node_->find(key);
  if (!e || e->kind != EntryKind::ArrayOfTables)
    return std::unexpected(EditError{fmt::format("{} is not an array of tables", format_key(key))});
  if (node_->form == TableForm::Inline)
    return std::unexpected(EditError{fmt::format("{} lies inside an inline table", format_key(key))});
  // The elements are turned into plain values before the entry is removed. Comments and number
  // spellings inside the old tables do not survive this, since make_value_node writes fresh text
  // with one element per line.
  Value v = *value(key);
  remove_entry(*doc_, node_, key, false);
  add_leaf(*doc_, node_, std::string(key), make_value_node(v, doc_->newline));
  return {};
}

// ---------------------------------------------------------------------------------------------------------
// Arrays of tables

std::size_t ArrayOfTables::size() const {
  // The entry is looked up anew on each call. If it has been removed meanwhile, the size is 0,
  // whereas at() and remove() abort.
  const Entry* e = parent_->find(key_);
  return e ? e->elements.size() : 0;
}

Table ArrayOfTables::at(std::size_t i) const {
  Entry* e = parent_->find(key_);
  if (!e || i >= e->elements.size()) std::abort();
  return Table(doc_, e->elements[i].get());
}

Table ArrayOfTables::append() { return Table(doc_, append_element(*doc_, parent_, key_)); }

void ArrayOfTables::remove(std::size_t i) {
  Entry* e = parent_->find(key_);
  if (!e || i >= e->elements.size()) std::abort();
  remove_element(*doc_, parent_, key_, i);
}

}  // namespace toml_edit
