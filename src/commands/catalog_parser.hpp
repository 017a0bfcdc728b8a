// The command catalog: the compiled-in Markdown inventory of every command, and its parser.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace penwright::commands {

// The ids of the user clipboard registers 1 to 9 are this and the register's number.
inline constexpr std::string_view kUserClipboardPrefix = "edit.clipboards.user-clipboard-";

// How the menu shows a command. The numbers are those of the catalog's contract.
enum class CommandKind : std::uint8_t {
  Action = 0,        // a plain item
  Toggle = 1,        // an item with an on/off check mark
  Choice = 2,        // one of a group of mutually exclusive items
  DynamicGroup = 3,  // a placeholder the menu fills at run time with a list
};

// One command of the catalog; owns its texts.
struct CatalogEntry {
  std::string id;                         // stable dotted id, e.g. "file.new-file"
  std::vector<std::string> submenu_path;  // submenu levels between the menu and the item, outermost first
  std::string label;                      // the item's own text
  std::string effect;                     // the row's Effect cell; empty without that column
  std::optional<std::string> menu;        // the section's menu; none for keymap and toolbar rows
  std::optional<std::string> shortcut;    // the initial shortcut as written ("Ctrl+Keypad 1")
  CommandKind kind = CommandKind::Action;

  friend bool operator==(const CatalogEntry&, const CatalogEntry&) = default;
};

// The catalog document compiled into the program (UTF-8, LF line ends); static storage.
std::string_view embedded_catalog_text();

// Every table row of the document as an entry, in document order. Rows and lines that cannot be
// used are skipped; there is no error result. Runs once per window at start-up.
std::vector<CatalogEntry> parse_command_catalog(std::string_view text);

}  // namespace penwright::commands
