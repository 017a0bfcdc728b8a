// A command's binding rows, scope normal form, item keys and label normalization.
#include "brisa-keymap/rows.hpp"

#include "brisa-keymap/groups.hpp"
#include "brisa-keymap/reports.hpp"
#include "brisa-keymap/summary.hpp"
#include "brisa-keymap/template.hpp"
#include "../utf8.hpp"

namespace brisa::keymap {
namespace {

// Turns bindings into display rows and texts, moves them between two scope forms, and derives keys
// and path texts for menu items. A binding without a scope stands for the command's own scope; one
// pair of functions fills that scope in and strips it again. Rows are built first and marked as
// selected in a separate pass that takes and returns the vector. Item keys normalize each piece
// before joining, while path texts join the pieces unchanged.
std::string remove_all(std::string_view text, std::string_view what) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  for (std::size_t at; (at = text.find(what, i)) != std::string_view::npos; i = at + what.size())
    out.append(text.substr(i, at - i));
  out.append(text.substr(i));
  return out;
}

// The ASCII range is decided here, and the rest goes to the namesake in detail, which must stay
// qualified or this function would call itself.
bool is_white_space(char32_t c) { return c < 0x80 ? c == ' ' || (c >= 0x09 && c <= 0x0D) : detail::is_white_space(c); }

template <typename Part>
std::string join_path(const std::optional<std::string>& menu, const std::vector<std::string>& path,
                      std::string_view separator, Part part) {
  std::string out;
  bool first = true;
  // A flag, not an empty `out`, decides on the separator, so an empty first piece still counts: ""
  // followed by "a" gives the separator and then "a".
  const auto add = [&](std::string_view piece) {
    if (!first) out += separator;
    first = false;
    out += part(piece);
  };
  if (menu) add(*menu);
  for (const std::string& piece : path) add(piece);
  return out;
}

}  // namespace

std::vector<BindingRow> binding_rows(const KeymapTexts& texts, ChordLayout layout, const CommandSpec& spec,
                                     const std::vector<Binding>& bindings) {
  std::vector<BindingRow> rows;
  rows.reserve(bindings.size());
  for (const Binding& b : bindings) {
    const std::string chord = chord_label(texts, b.chord, layout);
    const std::string& scope = b.scope ? *b.scope : spec.scope;
    // The third value is true when contains_binding does not find the binding among the command's
    // defaults.
    BindingRow row{chord, b, !contains_binding(b, spec.defaults), false};
    // Only a binding in a foreign scope gets a row text with the scope's name; for the others
    // row_text keeps its initial value.
    if (scope != spec.scope) {
      const std::string name = texts.name_text(scope);
      const std::string filled = fill_template(texts.text("{chord} ({scope})"), {{"chord", chord}, {"scope", name}});
      row.row_text = mark_search_match(texts, filled, chord);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<BindingRow> mark_selected_rows(std::vector<BindingRow> rows, const std::optional<Binding>& selected) {
  // Every row is overwritten, so passing no selection clears marks left from an earlier call.
  for (BindingRow& row : rows) row.selected = selected && row.binding == *selected;
  return rows;
}

std::vector<Binding> bindings_with_command_scope(const CommandSpec& spec, std::vector<Binding> bindings) {
  for (Binding& b : bindings)
    if (!b.scope) b.scope = spec.scope;
  return bindings;
}

std::vector<Binding> bindings_without_own_scope(const CommandSpec& spec, std::vector<Binding> bindings) {
  // An absent scope never equals the command's scope, so bindings already in the short form pass
  // through unchanged.
  for (Binding& b : bindings)
    if (b.scope == spec.scope) b.scope.reset();
  return bindings;
}

std::vector<std::string> binding_texts(const CommandSpec& spec, const std::vector<Binding>& bindings,
                                       std::string_view default_scope, ChordLayout layout) {
  std::vector<std::string> out;
  // Stripping works on a copy: a binding that spells out the own scope and one that omits it reach
  // binding_text alike, and the caller's list is untouched.
  for (const Binding& b : bindings_without_own_scope(spec, bindings)) out.push_back(binding_text(b, default_scope, layout));
  return out;
}

ConflictEntry conflict_entry(const std::vector<CommandSpec>& specs, std::uint32_t position, Binding binding) {
  // at() throws std::out_of_range for a position past the end.
  const CommandSpec& spec = specs.at(position);
  if (binding.scope == spec.scope) binding.scope.reset();
  return {spec.call, std::move(binding)};
}

std::vector<CommandCall> calls_at_positions(const std::vector<CommandSpec>& specs,
                                            const std::vector<std::uint32_t>& positions) {
  std::vector<CommandCall> calls;
  calls.reserve(positions.size());
  for (const std::uint32_t p : positions) calls.push_back(specs.at(p).call);
  return calls;
}

std::vector<std::string> provider_texts(const KeymapTexts& texts, const std::vector<std::string>& names) {
  std::vector<std::string> out;
  out.reserve(names.size());
  for (const std::string& name : names) out.push_back(texts.name_text(name));
  return out;
}

void kbd_elements(std::string& out, const std::vector<std::string>& texts) {
  // The text is escaped before it enters the markup, and dir="ltr" keeps key names in reading
  // order inside a right-to-left page.
  for (const std::string& text : texts) out.append("<kbd dir=\"ltr\">").append(escape_html(text)).append("</kbd>");
}

void push_sanitized(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = detail::next_char(text, i);
    // Each control character becomes one space, so two in a row give two spaces, and U+0085, two
    // bytes in UTF-8, gives one.
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) {
      out += ' ';
    } else {
      out.append(text.substr(start, i - start));
    }
  }
}

std::string normalize_label(std::string_view text) {
  // "Save &As..." ends up as "save as". Colons turn into spaces before the split below, so
  // "Zoom:In" gives "zoom in" and a trailing colon disappears.
  std::string s = remove_all(remove_all(remove_all(text, "\u2026"), "..."), "&");
  for (char& c : s)
    if (c == ':') c = ' ';
  std::string joined;
  std::string piece;
  const auto flush = [&] {
    // Skipping empty pieces is what collapses runs of white space and drops it at both ends.
    if (piece.empty()) return;
    if (!joined.empty()) joined += ' ';
    joined += piece;
    piece.clear();
  };
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t start = i;
    if (is_white_space(detail::next_char(s, i))) {
      flush();
    } else {
      piece.append(s, start, i - start);
    }
  }
  // The last word has no white space after it, so it is added here.
  flush();
  return detail::lower_case(joined);
}

std::string import_item_key(const std::optional<std::string>& menu, const std::vector<std::string>& path) {
  // The separator differs from the space inside labels, which keeps the path {"a b"} apart from
  // {"a", "b"}.
  return join_path(menu, path, "\x1f", [](std::string_view p) { return normalize_label(p); });
}

std::string import_item_path_text(const std::optional<std::string>& menu, const std::vector<std::string>& path) {
  return join_path(menu, path, " > ", [](std::string_view p) { return std::string(p); });
}

std::string strip_show_hide(std::string_view label) {
  // The strict size test leaves a label alone when nothing would follow the 10-byte prefix.
  // Matching is case-sensitive, so it fits the lower-case output of normalize_label; "show/hide
  // grid" gives "grid".
  if (label.size() > 10 && label.starts_with("show/hide ")) return std::string(label.substr(10));
  if (label.size() > 5 && (label.starts_with("show ") || label.starts_with("hide "))) return std::string(label.substr(5));
  return std::string(label);
}

}  // namespace brisa::keymap
