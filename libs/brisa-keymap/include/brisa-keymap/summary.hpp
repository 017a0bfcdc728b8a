// The summary of the shortcuts in force: grouped rows, as a standalone HTML document and as plain text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "brisa-keymap/keymap.hpp"
#include "brisa-keymap/texts.hpp"

namespace brisa::keymap {

struct SummaryRow {
  std::string label;              // the provider's label for the command
  std::vector<std::string> keys;  // binding_summary_text of each current binding, in order
};

struct SummaryGroup {
  std::string name;
  std::vector<SummaryRow> rows;  // keymap order
  std::uint8_t kind = 0;         // 0 menu, 1 tools, 2 panel, 3 the remaining commands
};

// Every command with a shortcut, grouped as the dialog's All group shows them; menus first (in order
// of first appearance), then tools, panels and the rest.
std::vector<SummaryGroup> summary_groups(const Keymap& keymap, const KeymapTexts& texts);
// chord_label, and "{chord} ({scope})" when the binding's scope differs from the command's.
std::string binding_summary_text(const Keymap& keymap, const KeymapTexts& texts, const Binding& binding,
                                 std::string_view command_scope);
std::string summary_html(const Keymap& keymap, const KeymapTexts& texts, std::string_view title);
std::string summary_plain_text(const Keymap& keymap, const KeymapTexts& texts, std::string_view title);

// Replaces " & ' < > by their entities; everything else is copied.
std::string escape_html(std::string_view text);

}  // namespace brisa::keymap
