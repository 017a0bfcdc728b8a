// The summary of a shortcut set: grouping, the HTML document and the plain text.
#include "brisa-keymap/summary.hpp"

#include <algorithm>

#include "brisa-keymap/groups.hpp"
#include "brisa-keymap/rows.hpp"
#include "brisa-keymap/template.hpp"

namespace brisa::keymap {
namespace {

// Turns the current bindings into a printable list, as an HTML page or as plain text. Both writers
// take their rows from summary_groups, which labels the commands and groups them by heading, and
// differ only in how they escape and lay out the texts. The style sheet is embedded in the page
// and uses start and inline-end instead of left and right, so it follows the dir attribute that
// summary_html sets.
constexpr std::string_view kStyle =
    "body{font-family:system-ui,sans-serif;margin:2em;color:#111;background:#fff}h1{font-size:1.4em}"
    "h2{font-size:1.1em;margin-top:1.5em;border-bottom:1px solid #ccc}table{border-collapse:collapse;width:100%}"
    "th,td{padding:.2em .6em;vertical-align:top}th{font-weight:normal;text-align:start;width:60%}"
    "tr:nth-child(even){background:#f4f4f4}kbd{font-family:inherit;border:1px solid #bbb;border-radius:3px;"
    "padding:0 .3em;margin-inline-end:.3em;white-space:nowrap}@media print{body{margin:0}tr{break-inside:avoid}}";

std::string without_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  push_sanitized(out, text);
  return out;
}

}  // namespace

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Working byte by byte is enough, since the bytes of a multi-byte UTF-8 character are all 0x80
  // or above and match no case. Text that is already escaped gets escaped again: "&lt;" becomes
  // "&amp;lt;".
  for (const char c : text) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&#39;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string binding_summary_text(const Keymap& keymap, const KeymapTexts& texts, const Binding& binding,
                                 std::string_view command_scope) {
  std::string chord = chord_label(texts, binding.chord, keymap.layout);
  // The scope is shown only where it differs from the command's own. With untranslated texts,
  // Ctrl+K bound in Editor for an Application command reads "Ctrl+K (Editor)".
  if (!binding.scope || *binding.scope == command_scope) return chord;
  const std::string scope =
      *binding.scope == kApplicationScope ? texts.text(kApplicationScope) : texts.name_text(*binding.scope);
  return fill_template(texts.text("{chord} ({scope})"), {{"chord", chord}, {"scope", scope}});
}

std::vector<SummaryGroup> summary_groups(const Keymap& keymap, const KeymapTexts& texts) {
  const CommandGroup all{GroupKind::All, {}, {}};
  std::vector<SummaryGroup> groups;
  for (std::uint32_t c = 0; c < keymap.specs.size(); ++c) {
    // Commands without a binding are left out, so no group is created for them alone.
    if (keymap.current[c].empty()) continue;
    const CommandSpec& spec = keymap.specs[c];
    SummaryRow row{texts.command_label(spec), {}};
    for (const ResolvedBinding& b : keymap.current[c])
      row.keys.push_back(binding_summary_text(keymap, texts, visible_binding(keymap, c, b), spec.scope));
    GroupLabel label = group_label(all, spec, false, texts);
    // Commands without a heading share the empty name, and are still kept apart by kind.
    std::string name = label.heading.value_or(std::string());
    auto g = std::find_if(groups.begin(), groups.end(),
                          [&](const SummaryGroup& gr) { return gr.kind == label.kind && gr.name == name; });
    if (g == groups.end()) {
      groups.push_back({std::move(name), {}, label.kind});
      // push_back may move the groups, so the iterator is taken anew.
      g = groups.end() - 1;
    }
    g->rows.push_back(std::move(row));
  }
  // Stability matters: groups of equal kind stay in the order in which their first command appears
  // in specs.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const SummaryGroup& a, const SummaryGroup& b) { return a.kind < b.kind; });
  return groups;
}

std::string summary_html(const Keymap& keymap, const KeymapTexts& texts, std::string_view title) {
  // Escaped once for both the title element and the heading.
  const std::string escaped_title = escape_html(title);
  std::string out;
  out += "<!DOCTYPE html>\n";
  out += texts.is_right_to_left() ? "<html dir=\"rtl\">\n" : "<html dir=\"ltr\">\n";
  out += "<head>\n<meta charset=\"utf-8\">\n";
  out.append("<title>").append(escaped_title).append("</title>\n");
  out.append("<style>").append(kStyle).append("</style>\n");
  out += "</head>\n<body>\n";
  out.append("<h1>").append(escaped_title).append("</h1>\n");
  for (const SummaryGroup& group : summary_groups(keymap, texts)) {
    out.append("<h2>").append(escape_html(group.name)).append("</h2>\n<table>\n");
    for (const SummaryRow& row : group.rows) {
      out.append("<tr><th scope=\"row\">").append(escape_html(row.label)).append("</th><td>");
      // Appends the keys straight to out, so the cell must already be open and is closed on the
      // next line.
      kbd_elements(out, row.keys);
      out += "</td></tr>\n";
    }
    out += "</table>\n";
  }
  out += "</body>\n</html>\n";
  return out;
}

std::string summary_plain_text(const Keymap& keymap, const KeymapTexts& texts, std::string_view title) {
  // Filters are applied to the title, names, labels and keys separately. The line breaks and the
  // tab are added outside them, so the filter does not see the layout characters.
  std::string out = without_controls(title);
  out += '\n';
  for (const SummaryGroup& group : summary_groups(keymap, texts)) {
    out.append("\n").append(without_controls(group.name)).append("\n");
    for (const SummaryRow& row : group.rows) {
      std::string keys;
      for (std::size_t i = 0; i < row.keys.size(); ++i) {
        if (i > 0) keys += ", ";
        keys += row.keys[i];
      }
      // A row is two spaces, the label, a tab and the keys, as in "  Save", tab, "Ctrl+S, F2".
      out.append("  ").append(without_controls(row.label)).append("\t").append(without_controls(keys)).append("\n");
    }
  }
  return out;
}

}  // namespace brisa::keymap
