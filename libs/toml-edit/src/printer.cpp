// Printing the syntax tree back to text, and walking it in the same order.
#include <algorithm>

#include "tree.hpp"

namespace toml_edit::detail {

namespace {

// One line of a body: a key/value leaf (found through dotted tables) or text left by a removed line.
struct BodyLine {
  // Either leaf or leftover is set. Both point into the document, so a line is usable just as long
  // as the tree is not edited.
  std::uint64_t position = 0;
  const Entry* leaf = nullptr;
  const std::string* leftover = nullptr;
  bool stale = false;                    // the key as written no longer spells the leaf's path
  std::vector<std::string> chain;        // dotted tables above the leaf, when stale or walking
};

struct HeaderLine {
  std::uint64_t position = 0;
  const TableNode* table = nullptr;
  const std::string* leftover = nullptr;
  bool array = false;
  // Empty means that the stored header text is still right and gets printed as written.
  std::string generated;            // header text when the stored one no longer spells the path
  std::vector<std::string> path;    // when walking
};

// The written key must spell the dotted tables between body owner and leaf, then the leaf's own
// name. Names are compared, not the written text, so a quoted key that still fits keeps its
// quotes.
bool keys_match(const Entry& e, const std::vector<const std::string*>& chain) {
  if (e.keys.size() != chain.size() + 1 || e.keys.back().name != e.name) return false;
  for (std::size_t i = 0; i < chain.size(); ++i)
    if (e.keys[i].name != *chain[i]) return false;
  return true;
}

void collect_leaves(const TableNode& t, std::vector<const std::string*>& chain, std::vector<BodyLine>& out,
                    bool paths) {
  // Subtables of other forms are passed over, as their lines print under headers. The chain is one
  // shared stack, so the push and pop around the recursion must stay paired.
  for (const Entry& e : t.entries) {
    if (e.kind == EntryKind::Leaf) {
      BodyLine line;
      line.position = e.position;
      line.leaf = &e;
      line.stale = !keys_match(e, chain);
      // The strings are copied just when someone will read them, which keeps printing an unedited
      // document cheap.
      if (line.stale || paths)
        for (const std::string* c : chain) line.chain.push_back(*c);
      out.push_back(std::move(line));
    } else if (e.kind == EntryKind::Table && e.table->form == TableForm::Dotted) {
      chain.push_back(&e.name);
      collect_leaves(*e.table, chain, out, paths);
      chain.pop_back();
    }
  }
}

// Position decides the order, whatever order the entries are stored in. Ties keep the order of
// collection, which puts leaves before leftovers.
template <class Line> void sort_lines(std::vector<Line>& lines) {
  auto by_position = [](const Line& a, const Line& b) { return a.position < b.position; };
  if (!std::is_sorted(lines.begin(), lines.end(), by_position))
    std::stable_sort(lines.begin(), lines.end(), by_position);
}

// A body without dotted keys, leftovers or reordering prints straight from its entries.
bool plain_body(const TableNode& t) {
  if (!t.leftovers.empty()) return false;
  std::uint64_t last = 0;
  for (const Entry& e : t.entries) {
    if (e.kind == EntryKind::Table && e.table->form == TableForm::Dotted) return false;
    if (e.kind != EntryKind::Leaf) continue;
    // These tests keep the short path equal to the general one: a falling position would need
    // sorting, and a key with no parts, several parts or another name needs the stale check.
    if (e.position < last || e.keys.size() != 1 || e.keys[0].name != e.name) return false;
    last = e.position;
  }
  return true;
}

std::vector<BodyLine> body_lines(const TableNode& owner, bool paths) {
  std::vector<BodyLine> lines;
  lines.reserve(owner.entries.size() + owner.leftovers.size());
  std::vector<const std::string*> chain;
  collect_leaves(owner, chain, lines, paths);
  for (const Leftover& l : owner.leftovers) {
    BodyLine line;
    line.position = l.position;
    line.leftover = &l.text;
    lines.push_back(std::move(line));
  }
  sort_lines(lines);
  return lines;
}

std::string generated_path(const std::vector<std::string>& path) {
  std::string s;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i) s += '.';
    s += format_key(path[i]);
  }
  return s;
}

void collect_headers(const TableNode& t, std::vector<std::string>& path, std::vector<HeaderLine>& out, bool paths) {
  auto add = [&](const TableNode& table, bool array) {
    HeaderLine h;
    h.position = table.position;
    h.table = &table;
    h.array = array;
    // If table a is now called x, a stored [a.b] has the names a, b but the path x, b, so the text
    // x.b is generated. A header that still fits keeps its spacing and quotes.
    if (table.header_names != path) h.generated = generated_path(path);
    if (paths) h.path = path;
    out.push_back(std::move(h));
  };
  for (const Entry& e : t.entries) {
    if (e.kind == EntryKind::Table) {
      path.push_back(e.name);
      // Implicit and dotted tables add no header line, but the walk still descends into them
      // because headers can sit below.
      if (e.table->form == TableForm::Standard) add(*e.table, false);
      collect_headers(*e.table, path, out, paths);
      path.pop_back();
    } else if (e.kind == EntryKind::ArrayOfTables) {
      path.push_back(e.name);
      for (const auto& el : e.elements) {
        add(*el, true);
        collect_headers(*el, path, out, paths);
      }
      path.pop_back();
    }
  }
}

std::vector<HeaderLine> header_lines(const DocData& doc, bool paths) {
  std::vector<HeaderLine> lines;
  std::vector<std::string> path;
  collect_headers(doc.root, path, lines, paths);
  for (const Leftover& l : doc.leftovers) {
    HeaderLine h;
    h.position = l.position;
    h.leftover = &l.text;
    lines.push_back(std::move(h));
  }
  // Sorting runs over the whole document, so [a], [b], [a.x] keep that order although a.x is
  // stored under a.
  sort_lines(lines);
  return lines;
}

class Printer {
public:
  Printer(const DocData& doc, std::string& out) : doc_(doc), out_(out) {}

  void document() {
    out_.reserve(out_.size() + 4096);
    if (doc_.bom) out_ += "\xEF\xBB\xBF";
    // Taken after the byte order mark and whatever text out already held, so that line_start puts
    // no line end before the first line.
    start_ = out_.size();
    // The root body has to come before the headers: a key printed after one would be read as part
    // of that table.
    body(doc_.root);
    for (const HeaderLine& h : header_lines(doc_, false)) {
      line_start();
      if (h.leftover) {
        out_ += *h.leftover;
        continue;
      }
      const TableNode& t = *h.table;
      out_ += t.header_prefix;
      out_ += h.array ? "[[" : "[";
      out_ += h.generated.empty() ? t.header_repr : h.generated;
      out_ += h.array ? "]]" : "]";
      out_ += t.header_suffix;
      out_ += t.header_newline;
      body(t);
    }
    if (!doc_.trailing.empty()) {
      line_start();
      out_ += doc_.trailing;
    }
  }

private:
  // Every line starts on a new line, also after a last line that had no line end before an edit.
  void line_start() {
    // Without this, adding b = 2 to a document that ends in a = 1 with no line end would print a =
    // 1b = 2.
    if (out_.size() > start_ && out_.back() != '\n') out_ += doc_.newline;
  }

  void body(const TableNode& owner) {
    if (plain_body(owner)) {
      for (const Entry& e : owner.entries) {
        if (e.kind != EntryKind::Leaf) continue;
        line_start();
        leaf(e, nullptr);
        out_ += e.newline;
      }
      return;
    }
    for (const BodyLine& l : body_lines(owner, false)) {
      line_start();
      if (l.leftover) {
        out_ += *l.leftover;
        continue;
      }
      leaf(*l.leaf, l.stale ? &l.chain : nullptr);
      out_ += l.leaf->newline;
    }
  }

  // stale_chain: the dotted tables above a leaf whose written key no longer spells its path.
  void leaf(const Entry& e, const std::vector<std::string>* stale_chain) {
    if (!stale_chain) {
      for (std::size_t i = 0; i < e.keys.size(); ++i) {
        if (i) out_ += '.';
        out_ += e.keys[i].prefix;
        out_ += e.keys[i].repr;
        out_ += e.keys[i].suffix;
      }
    } else {
      // Comments and indentation before the first part and the space before '=' survive. Spacing
      // around the inner dots is lost, because the parts are spelled anew.
      out_ += e.keys.empty() ? std::string() : e.keys.front().prefix;
      for (const std::string& c : *stale_chain) out_ += format_key(c) + '.';
      out_ += format_key(e.name);
      out_ += e.keys.empty() ? std::string(" ") : e.keys.back().suffix;
    }
    out_ += '=';
    value(*e.value);
  }

  void value(const ValueNode& v) {
    out_ += v.prefix;
    if (v.kind == ValueKind::Array) {
      out_ += '[';
      for (std::size_t i = 0; i < v.items.size(); ++i) {
        value(*v.items[i]);
        // A comma follows the last item if the source had one, so [1, 2,] comes back unchanged.
        // For an empty array the loop does not run and trailing_comma has no effect.
        if (i + 1 < v.items.size() || v.trailing_comma) out_ += ',';
      }
      out_ += v.array_trailing;
      out_ += ']';
    } else if (v.kind == ValueKind::Table) {
      out_ += '{';
      bool first = true;
      if (plain_body(*v.table)) {
        for (const Entry& e : v.table->entries) {
          if (e.kind != EntryKind::Leaf) continue;
          if (!first) out_ += ',';
          first = false;
          leaf(e, nullptr);
        }
      } else {
        for (const BodyLine& l : body_lines(*v.table, false)) {
          // Leftovers are whole lines of text and have no place between the braces.
          if (!l.leaf) continue;
          if (!first) out_ += ',';
          first = false;
          leaf(*l.leaf, l.stale ? &l.chain : nullptr);
        }
      }
      out_ += v.table->trailing;
      out_ += '}';
    } else {
      out_ += v.repr;
    }
    out_ += v.suffix;
  }

  const DocData& doc_;
  std::string& out_;
  std::size_t start_ = 0;
};

}  // namespace

// Appends to out without clearing it.
void print_document(const DocData& doc, std::string& out) { Printer(doc, out).document(); }

// Visits in printed order: root leaves, then each header followed by its body. Implicit and dotted
// tables get no visit of their own and show up as parts of paths; an inline table or array arrives
// as one value.
void walk_document(const DocData& doc, const std::function<void(const WalkEntry&)>& visit) {
  auto walk_body = [&](const TableNode& owner, const std::vector<std::string>& base) {
    // Paths are requested because the chain is otherwise filled for stale keys alone, and the
    // visitor needs it for dotted leaves.
    for (const BodyLine& l : body_lines(owner, true)) {
      if (!l.leaf) continue;
      WalkEntry w;
      w.path = base;
      w.path.insert(w.path.end(), l.chain.begin(), l.chain.end());
      w.path.push_back(l.leaf->name);
      Value v = node_value(*l.leaf->value);
      // Points at a local, so a visitor that wants the value after the call must copy it.
      w.value = &v;
      visit(w);
    }
  };
  walk_body(doc.root, {});
  for (const HeaderLine& h : header_lines(doc, true)) {
    if (!h.table) continue;
    WalkEntry w;
    w.path = h.path;
    w.kind = h.array ? ItemKind::ArrayOfTables : ItemKind::Table;
    w.form = h.array ? TableForm::ArrayElement : TableForm::Standard;
    visit(w);
    walk_body(*h.table, h.path);
  }
}

}  // namespace toml_edit::detail
