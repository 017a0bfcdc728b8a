// Where edits put new lines and headers, and what removing an item leaves behind.
#include "placement.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

namespace toml_edit::detail {

namespace {

// The forms that print a [name] or [[name]] line. For other forms the position field is ignored
// when headers are ordered.
bool has_header(const TableNode& t) { return t.form == TableForm::Standard || t.form == TableForm::ArrayElement; }

template <class F> void for_each_child_table(TableNode& t, F f) {
  for (Entry& e : t.entries) {
    if (e.kind == EntryKind::Table) f(*e.table);
    if (e.kind == EntryKind::ArrayOfTables)
      for (auto& el : e.elements) f(*el);
  }
}

// Highest header position in the subtree, t included. 0 stands for "no header here", and
// header_anchor relies on that to keep climbing.
std::uint64_t max_header(TableNode& t) {
  std::uint64_t m = has_header(t) ? t.position : 0;
  for_each_child_table(t, [&](TableNode& c) { m = std::max(m, max_header(c)); });
  return m;
}

// Counterpart of max_header, except that a subtree without headers gives the largest 64-bit value,
// so std::min ignores it and make_standard can recognise the case.
std::uint64_t min_header(TableNode& t) {
  std::uint64_t m = has_header(t) ? t.position : std::numeric_limits<std::uint64_t>::max();
  for_each_child_table(t, [&](TableNode& c) { m = std::min(m, min_header(c)); });
  return m;
}

void shift_tree(TableNode& t, std::uint64_t after) {
  if (has_header(t) && t.position > after) ++t.position;
  for_each_child_table(t, [&](TableNode& c) { shift_tree(c, after); });
}

// Makes room in the header order right after position `after` and returns the free position.
std::uint64_t place_after(DocData& doc, std::uint64_t after) {
  // With headers at 3, 5 and 6 and after = 5, the 6 becomes 7 and 6 is returned as free. Leftovers
  // are shifted by the same rule, so a kept comment stays between the same headers.
  shift_tree(doc.root, after);
  for (Leftover& l : doc.leftovers)
    if (l.position > after) ++l.position;
  // The shift can raise the highest position by one, so the counter that hands out new positions
  // rises with it.
  ++doc.counter;
  return after + 1;
}

// The last header position that belongs to parent's part of the document.
std::uint64_t header_anchor(TableNode* parent) {
  std::uint64_t anchor = max_header(*parent);
  // A parent with no headers beneath it gives no place to insert after, so the search widens one
  // level at a time. If it reaches the top with 0, the new header goes before the others.
  while (anchor == 0 && parent->parent) {
    parent = parent->parent;
    anchor = max_header(*parent);
  }
  return anchor;
}

// Tells whether something prints ahead of a header placed after anchor: an earlier header, or a
// line or leftover of the root body. Dotted root tables count because their lines belong to that
// body.
bool content_before(const DocData& doc, std::uint64_t anchor) {
  if (anchor > 0 || !doc.root.leftovers.empty()) return true;
  for (const Entry& e : doc.root.entries)
    if (e.kind == EntryKind::Leaf || (e.kind == EntryKind::Table && e.table->form == TableForm::Dotted)) return true;
  return false;
}

void give_header(DocData& doc, TableNode& t, std::uint64_t anchor) {
  // The line end as prefix makes a blank line above the header; a header that opens the document
  // gets none.
  t.header_prefix = content_before(doc, anchor) ? doc.newline : std::string();
  t.position = place_after(doc, anchor);
  t.header_newline = doc.newline;
  // Empty names cannot equal a path of at least one key, so collect_headers generates the text.
  t.header_names.clear();  // the printer spells the path
}

// Matches by address, and t must sit in a Table entry of its parent; an array element ends in
// abort. The view points into that entry, so it lasts until the entry is moved or erased.
std::string_view name_in_parent(const TableNode* t) {
  for (const Entry& e : t->parent->entries)
    if (e.kind == EntryKind::Table && e.table.get() == t) return e.name;
  std::abort();
}

// The comment and blank lines above a line, without the line's own indentation.
std::string lines_above(const std::string& prefix) {
  std::size_t nl = prefix.rfind('\n');
  return nl == std::string::npos ? std::string() : prefix.substr(0, nl + 1);
}

bool has_comment(const std::string& text) { return text.find('#') != std::string::npos; }

// Inline bodies print no leftovers, so nothing is kept for them. Elsewhere the text takes over the
// removed leaf's position and prints where that line stood.
void keep_leaf_leftover(TableNode* owner, const Entry& leaf) {
  if (owner->form == TableForm::Inline || leaf.keys.empty()) return;
  std::string text = lines_above(leaf.keys.front().prefix);
  if (!text.empty()) owner->leftovers.push_back(Leftover{leaf.position, std::move(text)});
}

// Blank lines before a removed header are dropped (the next header has its own); comments stay.
void keep_header_leftover(DocData& doc, const TableNode& t) {
  std::string text = lines_above(t.header_prefix);
  if (has_comment(text)) doc.leftovers.push_back(Leftover{t.position, std::move(text)});
}

// Lines of dotted tables print in the owner's body, so their comments go to the owner and not to
// the dotted table being removed.
void keep_dotted_leftovers(TableNode* owner, const TableNode& t) {
  for (const Entry& e : t.entries) {
    if (e.kind == EntryKind::Leaf) keep_leaf_leftover(owner, e);
    if (e.kind == EntryKind::Table && e.table->form == TableForm::Dotted) keep_dotted_leftovers(owner, *e.table);
  }
}

// Compares positions because entry order can differ from printed order: with a.x at 1, b at 2 and
// a.y at 3, table a is stored first yet holds the last line. Null if the body has no leaf.
const Entry* last_leaf(const TableNode& t) {
  const Entry* best = nullptr;
  for (const Entry& e : t.entries) {
    const Entry* c = e.kind == EntryKind::Leaf ? &e
                     : (e.kind == EntryKind::Table && e.table->form == TableForm::Dotted) ? last_leaf(*e.table)
                                                                                          : nullptr;
    if (c && (!best || c->position > best->position)) best = c;
  }
  return best;
}

std::string indentation_of(const Entry* leaf) {
  if (!leaf || leaf->keys.empty()) return {};
  const std::string& p = leaf->keys.front().prefix;
  std::size_t nl = p.rfind('\n');
  std::string indent = nl == std::string::npos ? p : p.substr(nl + 1);
  bool blank = std::all_of(indent.begin(), indent.end(), [](char c) { return c == ' ' || c == '\t'; });
  return blank ? indent : std::string();
}

void make_standard(DocData& doc, TableNode& t) {
  // Read before the form changes, or t's own old position would count. If the first subheader is
  // at 4, the anchor is 3: the subheader moves to 5 and t takes 4, ahead of its subtables.
  std::uint64_t first = min_header(t);
  std::uint64_t anchor = first == std::numeric_limits<std::uint64_t>::max() ? header_anchor(t.parent) : first - 1;
  t.form = TableForm::Standard;
  give_header(doc, t, anchor);
}

// Every leaf of a body, through its dotted tables.
template <class F> void for_each_leaf(TableNode& t, F f) {
  for (Entry& e : t.entries) {
    if (e.kind == EntryKind::Leaf) f(e);
    if (e.kind == EntryKind::Table && e.table->form == TableForm::Dotted) for_each_leaf(*e.table, f);
  }
}

}  // namespace

void remove_entry(DocData& doc, TableNode* table, std::string_view key, bool prune) {
  Entry* e = table->find(key);
  if (!e) return;
  TableNode* owner = body_owner(table);
  if (e->kind == EntryKind::Leaf) {
    keep_leaf_leftover(owner, *e);
  } else if (e->kind == EntryKind::Table) {
    if (e->table->form == TableForm::Dotted) keep_dotted_leftovers(owner, *e->table);
    if (e->table->form == TableForm::Standard) keep_header_leftover(doc, *e->table);
  } else if (!e->elements.empty()) {
    keep_header_leftover(doc, *e->elements.front());
  }
  table->erase(key);
  while (prune && table->entries.empty() && table->parent &&
         (table->form == TableForm::Dotted || table->form == TableForm::Implicit)) {
    // Fetched first because the erase destroys table. An emptied chain a.b.c thus goes level by
    // level, up to a table that still has entries or has its own header.
    TableNode* parent = table->parent;
    parent->erase(name_in_parent(table));
    table = parent;
  }
}

void add_leaf(DocData& doc, TableNode* table, std::string key, std::unique_ptr<ValueNode> value) {
  if (table->form == TableForm::Implicit) make_standard(doc, *table);
  TableNode* owner = body_owner(table);
  bool in_inline = owner->form == TableForm::Inline;
  std::vector<std::string> names{key};
  // For key c in dotted tables a and b this builds a, b, c, since the line prints in the owner's
  // body and must spell the path from there.
  for (const TableNode* t = table; t != owner; t = t->parent) names.emplace(names.begin(), name_in_parent(t));

  Entry e;
  e.name = std::move(key);
  e.kind = EntryKind::Leaf;
  e.position = ++doc.counter;
  for (const std::string& n : names) e.keys.push_back(KeyPart{n, format_key(n), "", ""});
  e.keys.back().suffix = " ";
  // Appending b = 2 to { a = 1 } moves the space from behind the 1 to behind the 2, giving { a =
  // 1, b = 2 }.
  if (in_inline) {
    // The space before '}' stays before '}'.
    if (Entry* last = const_cast<Entry*>(last_leaf(*owner)))
      value->suffix = std::exchange(last->value->suffix, std::string());
    else if (owner->trailing.empty())
      owner->trailing = " ";
    e.keys.front().prefix = " ";
  } else {
    // Looked up before the leaf is added, otherwise the new line would be taken as its own model.
    e.keys.front().prefix = indentation_of(last_leaf(*owner));
    e.newline = doc.newline;
  }
  e.value = std::move(value);
  // The entry is stored in the table itself, even when its line prints in the body of an owner
  // further up.
  table->add(std::move(e));
}

TableNode* add_header_table(DocData& doc, TableNode* parent, std::string key) {
  auto t = std::make_unique<TableNode>();
  t->form = TableForm::Standard;
  t->parent = parent;
  // The new node is not in the tree yet, so the shift made here cannot touch its position.
  give_header(doc, *t, header_anchor(parent));
  Entry e;
  e.name = std::move(key);
  e.kind = EntryKind::Table;
  e.table = std::move(t);
  // The node lives on the heap, so this pointer survives later growth of parent's entry vector.
  return parent->add(std::move(e)).table.get();
}

void adopt_as_header_table(DocData& doc, TableNode* parent, std::string key, std::unique_ptr<TableNode> table) {
  table->form = TableForm::Standard;
  table->parent = parent;
  table->trailing.clear();
  // Spacing that belonged to the braces and commas is dropped and line ends are added: {a=1,b=2}
  // becomes the lines a = 1 and b = 2.
  for_each_leaf(*table, [&](Entry& leaf) {
    leaf.keys.front().prefix.clear();
    if (leaf.keys.back().suffix.empty()) leaf.keys.back().suffix = " ";
    if (leaf.value->prefix.empty()) leaf.value->prefix = " ";
    leaf.value->suffix.clear();
    leaf.newline = doc.newline;
  });
  give_header(doc, *table, header_anchor(parent));
  Entry e;
  e.name = std::move(key);
  e.kind = EntryKind::Table;
  e.table = std::move(table);
  parent->add(std::move(e));
}

TableNode* append_element(DocData& doc, TableNode* parent, const std::string& key) {
  Entry* e = parent->find(key);
  std::uint64_t anchor = 0;
  // Headers below the elements count too: with [[a]] at 2 and [a.x] at 3 the new element gets 4,
  // so [a.x] stays with the first element. The key must already name an array of tables.
  for (auto& el : e->elements) anchor = std::max(anchor, max_header(*el));
  if (e->elements.empty()) anchor = header_anchor(parent);
  auto t = std::make_unique<TableNode>();
  t->form = TableForm::ArrayElement;
  t->parent = parent;
  give_header(doc, *t, anchor);
  e->elements.push_back(std::move(t));
  return e->elements.back().get();
}

void remove_element(DocData& doc, TableNode* parent, const std::string& key, std::size_t i) {
  Entry* e = parent->find(key);
  keep_header_leftover(doc, *e->elements[i]);
  e->elements.erase(e->elements.begin() + static_cast<std::ptrdiff_t>(i));
  // An array of tables without elements has no printed form, so its entry goes with the last
  // element.
  if (e->elements.empty()) parent->erase(key);
}

}  // namespace toml_edit::detail
