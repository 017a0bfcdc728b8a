// Building the command specs for the keymap and turning catalog shortcut texts into chords.
#include "commands/registration.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "brisa-keymap/chord.hpp"
#include "brisa-keymap/command_call.hpp"
#include "penwright-automation/templates.hpp"

namespace penwright::commands {
namespace km = brisa::keymap;

namespace {

// Turns catalog entries, tool slots and template slots into command specs and builds one keymap
// from them. A catalog or template shortcut first passes through split_shortcut_text, which trims
// and renames its pieces, and then through add_default, which keeps it only if it parses as a
// chord. The saved overrides go on last, because they are applied to the finished keymap.
std::string_view trim_blanks(std::string_view s) {
  constexpr std::string_view blanks = " \t\n\v\f\r";
  const std::size_t first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

std::string_view key_piece(std::string_view piece) {
  if (piece == "Ctrl") return "Cmd";
  if (piece == "Page Up") return "PageUp";
  if (piece == "Page Down") return "PageDown";
  if (piece == "Keypad Plus") return "Plus";
  if (piece == "Keypad Minus") return "Minus";
  // This name needs its own line, since cutting the prefix below would leave "Multiply"; Plus and
  // Minus come out the same either way.
  if (piece == "Keypad Multiply") return "*";
  constexpr std::string_view keypad = "Keypad ";
  if (piece.size() >= 7 && piece.starts_with(keypad)) return piece.substr(keypad.size());
  return piece;
}

// The keymap has no keypad digits: these would land on the chords of clipboard and tool slots 1 and 2.
constexpr std::array<std::string_view, 4> kDroppedKeypadChords = {
    "Ctrl+Keypad 1", "Ctrl+Keypad 2", "Ctrl+Shift+Keypad 1", "Ctrl+Shift+Keypad 2"};

void add_default(km::CommandSpec& spec, std::string_view chord_text) {
  if (auto binding = km::parse_chord(chord_text)) spec.defaults.push_back(std::move(*binding));
}

km::CommandSpec catalog_spec(const CatalogEntry& entry) {
  km::CommandSpec spec;
  spec.call = km::make_command_call(entry.id);
  spec.label = entry.label;
  // A command without a menu item has no menu path, so the dialog and the summary list it under Other.
  if (entry.menu) {
    // The path runs from the menu through the submenus down to the label itself, such as Edit,
    // More, One for a label "One" in a submenu "More".
    std::vector<std::string> path{*entry.menu};
    path.insert(path.end(), entry.submenu_path.begin(), entry.submenu_path.end());
    path.push_back(entry.label);
    spec.menu_paths.push_back(std::move(path));
  }
  spec.toggle_label = entry.kind == CommandKind::Toggle;

  // The clipboard commands take their chords from their ids and are tested first, so a shortcut in
  // the catalog is ignored for them. What follows the user clipboard prefix is the key: "9" gives
  // "Cmd+9".
  if (entry.id == "edit.clipboards.system-clipboard") {
    add_default(spec, "Cmd+0");
  } else if (entry.id.starts_with(kUserClipboardPrefix)) {
    add_default(spec, "Cmd+" + entry.id.substr(kUserClipboardPrefix.size()));
  } else if (entry.shortcut && std::find(kDroppedKeypadChords.begin(), kDroppedKeypadChords.end(),
                                         *entry.shortcut) == kDroppedKeypadChords.end()) {
    // The dropped chords are compared with the raw catalog text, before any renaming, so that list
    // must keep the catalog's exact spelling.
    add_default(spec, split_shortcut_text(*entry.shortcut));
  }
  return spec;
}

km::CommandSpec tool_spec(std::size_t index, bool project) {
  km::CommandSpec spec;
  spec.call = km::make_command_call("tools.run-tool", nlohmann::json{{"project", project}, {"index", index}});
  // The label counts from 1 and the call argument from 0: index 0 is shown as "Tool 1".
  spec.label = fmt::format("Tool {}", index + 1);
  const std::string group = project ? "Project Tools" : "Global Tools";
  spec.menu_paths.push_back({"Tools", group, spec.label});
  spec.choice_group = km::ChoiceGroup{group};
  // The digit is the zero-based index, so index 1 gets Cmd+Shift+1. Index 0, indexes from 9 up and
  // the project tools get no default chord.
  if (!project && index >= 1 && index <= 8) add_default(spec, fmt::format("Cmd+Shift+{}", index));
  return spec;
}

km::CommandSpec template_spec(std::size_t index) {
  km::CommandSpec spec;
  spec.call = km::make_command_call("edit.insert-template.named-templates", nlohmann::json{{"index", index}});
  // Unlike the tool labels, this one shows the zero-based index itself, so the first slot is
  // "Template 0".
  spec.label = fmt::format("Template {}", index);
  spec.menu_paths.push_back({"Edit", "Insert Template", spec.label});
  if (const auto chord = automation::default_template_shortcut(index)) add_default(spec, split_shortcut_text(*chord));
  return spec;
}

}  // namespace

std::string split_shortcut_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (;;) {
    const std::size_t plus = text.find('+');
    // For the last piece plus is npos, and substr then takes the whole rest, so one line serves
    // both cases: "Alt+Page Up" adds "Alt", then "PageUp".
    out += key_piece(trim_blanks(text.substr(0, plus)));
    if (plus == std::string_view::npos) return out;
    out += '+';
    text.remove_prefix(plus + 1);
  }
}

km::Keymap register_commands(std::span<const CatalogEntry> entries, const km::KeymapOverrides& overrides) {
  std::vector<km::CommandSpec> specs;
  // Two lists of 25 tools and 20 templates add 70 specs to those of the catalog.
  specs.reserve(entries.size() + 2 * kToolSlots + kTemplateSlots);
  for (const CatalogEntry& entry : entries) specs.push_back(catalog_spec(entry));
  for (std::size_t index = 0; index < kToolSlots; ++index) {
    specs.push_back(tool_spec(index, false));
    specs.push_back(tool_spec(index, true));
  }
  for (std::size_t index = 0; index < kTemplateSlots; ++index) specs.push_back(template_spec(index));

  km::Keymap keymap = km::build_keymap(std::move(specs), km::ScopeConfig{}, km::ChordLayout::Pc);
  km::set_overrides(keymap, overrides);
  return keymap;
}

}  // namespace penwright::commands
