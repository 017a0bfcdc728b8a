// Syntax tree upkeep: key lookup, plain-value reads and deep copies.
#include "tree.hpp"

namespace toml_edit::detail {

namespace {
// Below this size the index stays empty and find must not consult it, so find, add and reindex all
// have to use the same limit.
constexpr std::size_t index_from = 16;  // small tables are searched in place
}

Entry* TableNode::find(std::string_view name) {
  return const_cast<Entry*>(static_cast<const TableNode*>(this)->find(name));
}

const Entry* TableNode::find(std::string_view name) const {
  if (entries.size() < index_from) {
    for (const Entry& e : entries)
      if (e.name == name) return &e;
    return nullptr;
  }
  auto it = index.find(std::string(name));
  return it == index.end() ? nullptr : &entries[it->second];
}

// May reallocate entries, which invalidates Entry pointers and references taken earlier. Child
// tables are held by unique_ptr and stay where they are.
Entry& TableNode::add(Entry entry) {
  entries.push_back(std::move(entry));
  // The entry that reaches the limit triggers a full build, because the ones before it were not
  // indexed; later ones are added singly.
  if (entries.size() == index_from)
    reindex();
  else if (entries.size() > index_from)
    index.emplace(entries.back().name, entries.size() - 1);
  return entries.back();
}

void TableNode::erase(std::string_view name) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].name == name) {
      entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
      // Entries behind the removed one moved down, so their stored numbers are wrong until
      // rebuilt. Falling from 16 to 15 entries empties the index.
      reindex();
      return;
    }
  }
}

void TableNode::reindex() {
  index.clear();
  if (entries.size() < index_from) return;
  for (std::size_t i = 0; i < entries.size(); ++i) index.emplace(entries[i].name, i);
}

// Dotted tables have no body of their own; their lines print in the nearest table above that is
// not dotted.
TableNode* body_owner(TableNode* t) {
  while (t->form == TableForm::Dotted && t->parent) t = t->parent;
  return t;
}

Value node_value(const ValueNode& v) {
  if (v.kind == ValueKind::Array) {
    Array a;
    a.reserve(v.items.size());
    for (const auto& item : v.items) a.push_back(node_value(*item));
    return a;
  }
  if (v.kind == ValueKind::Table) return table_value(*v.table);
  return v.scalar;
}

// Keeps the stored entry order and drops the layout: dotted, implicit and header tables all come
// out as plain nested tables.
TableValue table_value(const TableNode& t) {
  TableValue out;
  out.reserve(t.entries.size());
  for (const Entry& e : t.entries) {
    switch (e.kind) {
      case EntryKind::Leaf: out.emplace_back(e.name, node_value(*e.value)); break;
      case EntryKind::Table: out.emplace_back(e.name, table_value(*e.table)); break;
      case EntryKind::ArrayOfTables: {
        Array a;
        for (const auto& el : e.elements) a.push_back(table_value(*el));
        out.emplace_back(e.name, std::move(a));
        break;
      }
    }
  }
  return out;
}

namespace {

// Declared ahead because clone_entry and clone_table_into call each other.
void clone_table_into(const TableNode& from, TableNode& to, TableNode* parent);

// parent is the copied table that will hold the entry, so child tables point up into the copy and
// not into the source.
Entry clone_entry(const Entry& e, TableNode* parent) {
  Entry c;
  c.name = e.name;
  c.kind = e.kind;
  c.keys = e.keys;
  c.newline = e.newline;
  c.position = e.position;
  if (e.value) c.value = clone_value(*e.value);
  if (e.table) {
    c.table = std::make_unique<TableNode>();
    clone_table_into(*e.table, *c.table, parent);
  }
  for (const auto& el : e.elements) {
    auto t = std::make_unique<TableNode>();
    clone_table_into(*el, *t, parent);
    c.elements.push_back(std::move(t));
  }
  return c;
}

void clone_table_into(const TableNode& from, TableNode& to, TableNode* parent) {
  to.form = from.form;
  to.parent = parent;
  to.position = from.position;
  to.header_prefix = from.header_prefix;
  to.header_repr = from.header_repr;
  to.header_suffix = from.header_suffix;
  to.header_newline = from.header_newline;
  to.header_names = from.header_names;
  to.section = from.section;
  to.leftovers = from.leftovers;
  to.trailing = from.trailing;
  // Going through add builds the copy's own index. &to becomes the children's parent, so the copy
  // must stay at this address, which the heap allocation in the callers ensures.
  for (const Entry& e : from.entries) to.add(clone_entry(e, &to));
}

}  // namespace

std::unique_ptr<ValueNode> clone_value(const ValueNode& v) {
  auto c = std::make_unique<ValueNode>();
  c->kind = v.kind;
  c->prefix = v.prefix;
  c->suffix = v.suffix;
  c->repr = v.repr;
  c->scalar = v.scalar;
  for (const auto& item : v.items) c->items.push_back(clone_value(*item));
  c->array_trailing = v.array_trailing;
  c->trailing_comma = v.trailing_comma;
  if (v.table) {
    c->table = std::make_unique<TableNode>();
    // An inline table is the top of its own small tree, and the null parent stops upward walks
    // there.
    clone_table_into(*v.table, *c->table, nullptr);
  }
  return c;
}

std::unique_ptr<TableNode> clone_table(const TableNode& t, TableNode* parent) {
  auto c = std::make_unique<TableNode>();
  clone_table_into(t, *c, parent);
  return c;
}

}  // namespace toml_edit::detail
