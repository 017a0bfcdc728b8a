// Parsing the command catalog: section headings choose the menu, table header rows name the
// columns, and every other table row becomes one entry.
#include "commands/catalog_parser.hpp"

#include <algorithm>
#include <span>

namespace penwright::commands {
namespace {

// Length of the Unicode White_Space character that starts `s` (0 when it is none). Only the
// characters that can occur in UTF-8 text: the ASCII blanks, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
std::size_t space_prefix(std::string_view s) {
  // The zero result also ends the loops in trim.
  if (s.empty()) return 0;
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (c == 0xC2 && s.size() >= 2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  // What remains to be tested is three bytes long, so shorter input ends here.
  if (s.size() < 3) return 0;
  if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;
  // Third bytes up to 0x8A cover U+2000 to U+200A, since a continuation byte starts at 0x80.
  if (c == 0xE2 && b(1) == 0x80 && (b(2) <= 0x8A || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF)) return 3;
  if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;
  if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;
  return 0;
}

// Length of the White_Space character that ends `s` (0 when it is none).
std::size_t space_suffix(std::string_view s) {
  // Tries tails of one to three bytes and accepts one only when a single white space character
  // fills it. For a final C2 A0, the tail A0 fails and the two-byte tail matches.
  for (std::size_t n = 1; n <= std::min<std::size_t>(3, s.size()); ++n) {
    if (space_prefix(s.substr(s.size() - n)) == n) return n;
  }
  return 0;
}

std::string_view trim(std::string_view s) {
  while (std::size_t n = space_prefix(s)) s.remove_prefix(n);
  while (std::size_t n = space_suffix(s)) s.remove_suffix(n);
  return s;
}

// Strips repeats too: "| a ||" loses its empty last cell, while "| a | |" keeps it because of the
// blank between the pipes.
std::string_view trim_char(std::string_view s, char c) {
  while (!s.empty() && s.front() == c) s.remove_prefix(1);
  while (!s.empty() && s.back() == c) s.remove_suffix(1);
  return s;
}

constexpr std::string_view kEmDash = "\u2014";
constexpr std::string_view kLevelSeparator = "\u203A";

// The trimmed pieces of `s` between occurrences of `sep`.
template <typename Out>
void split_trimmed(std::string_view s, std::string_view sep, Out&& out) {
  // Calls `out` at least once, even for empty input; the parser relies on this when it takes the
  // first cell and the last label piece.
  for (;;) {
    const std::size_t at = s.find(sep);
    out(trim(s.substr(0, at)));
    if (at == std::string_view::npos) return;
    s.remove_prefix(at + sep.size());
  }
}

// The cells are views into the catalog text, not copies.
struct Row {
  std::vector<std::string_view> cells;
};

// The cell under the header column named `name`; none when the header lacks it or the row is shorter.
std::optional<std::string_view> column(std::span<const std::string> header, const Row& row, std::string_view name) {
  // Names must match exactly, including case; the first of two equal headers wins.
  const auto it = std::find(header.begin(), header.end(), name);
  if (it == header.end()) return std::nullopt;
  const auto index = static_cast<std::size_t>(it - header.begin());
  if (index >= row.cells.size()) return std::nullopt;
  return row.cells[index];
}

// A missing column and an unknown type both give a plain action.
CommandKind kind_from_type(std::optional<std::string_view> type) {
  if (!type) return CommandKind::Action;
  if (*type == "Toggle") return CommandKind::Toggle;
  if (*type == "Choice") return CommandKind::Choice;
  if (*type == "Dynamic group" || *type == "Encoding choices") return CommandKind::DynamicGroup;
  return CommandKind::Action;
}

}  // namespace

// Two pieces of state outlive a line: the current menu and the header of the current table.
// Headings reset them and an "ID" row fills the header.
std::vector<CatalogEntry> parse_command_catalog(std::string_view text) {
  std::vector<CatalogEntry> entries;
  std::optional<std::string> menu;
  std::vector<std::string> header;
  Row row;

  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    // Consumes the line with its LF; a last line without LF empties the text, which ends the loop.
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    if (eol != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);

    line = trim(line);
    if (line.empty()) continue;

    if (line.starts_with("## ")) {
      constexpr std::string_view suffix = " commands";
      menu.reset();
      // 12 is the length of "## " plus " commands". Without this test "## commands", 11 long,
      // would match with one shared blank and the length below would wrap around.
      if (line.size() >= 12 && line.ends_with(suffix)) {
        const std::string_view name = line.substr(3, line.size() - 3 - suffix.size());
        if (name.find("Keymap") == std::string_view::npos) menu = std::string(name);
      }
      // Rows after a heading are skipped until a new "ID" row names the columns.
      header.clear();
      continue;
    }
    if (line.starts_with("### ")) {
      const bool leaves_menu =
          line.find("toolbar") != std::string_view::npos || line.find("Indexed") != std::string_view::npos;
      // The menu stays off until the next "## " heading; other sub-headings keep it.
      if (menu && leaves_menu) menu.reset();
      header.clear();
      continue;
    }
    if (!line.starts_with('|')) continue;

    row.cells.clear();
    split_trimmed(trim_char(line, '|'), "|", [&](std::string_view cell) { row.cells.push_back(cell); });
    const std::string_view first = row.cells.front();

    if (first == "ID") {
      header.assign(row.cells.begin(), row.cells.end());
      continue;
    }
    // The rule under the header row would otherwise become an entry with dashes as its id.
    if (first.size() > 2 && first.starts_with("---")) continue;
    if (header.empty()) continue;

    std::string_view id = trim_char(first, '`');
    if (id.empty()) continue;
    // A dash in the ID column gets a fixed id by menu; under any other menu, or none, the row is
    // dropped.
    if (id == kEmDash) {
      if (menu == "File") {
        id = "file.convert-to.encoding";
      } else if (menu == "View") {
        id = "view.view-as-file-encoding";
      } else {
        continue;
      }
    }

    CatalogEntry entry;
    entry.id = std::string(id);

    // The label comes from "Discovery label", else "Action", else the id. A column that is present
    // but blank still counts.
    std::string_view discovery = id;
    if (const auto label = column(header, row, "Discovery label")) {
      discovery = *label;
    } else if (const auto action = column(header, row, "Action")) {
      discovery = *action;
    }
    if (id == "file.convert-to.encoding") discovery = "Convert To \u203A Encoding";
    // "Convert To › Encoding" gives two pieces; the last is moved out as the label, leaving
    // "Convert To" as the only submenu level.
    split_trimmed(discovery, kLevelSeparator, [&](std::string_view piece) { entry.submenu_path.emplace_back(piece); });
    entry.label = std::move(entry.submenu_path.back());
    entry.submenu_path.pop_back();

    entry.kind = kind_from_type(column(header, row, "Type"));
    if (const auto shortcut = column(header, row, "Initial shortcut"); shortcut && !shortcut->empty() && *shortcut != kEmDash) {
      entry.shortcut = std::string(*shortcut);
    }
    if (const auto effect = column(header, row, "Effect")) entry.effect = std::string(*effect);
    // Copied, not moved, because later rows of the section need it too.
    entry.menu = menu;
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace penwright::commands
