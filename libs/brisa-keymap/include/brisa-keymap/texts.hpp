// The text provider the host lends to the keymap library, so that it can translate what the library shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "brisa-keymap/keys.hpp"

namespace brisa::keymap {

struct CommandSpec;
struct CommandGroup;

// Every text the library shows passes through `text` (built-in English texts and templates) or
// `name_text` (names taken from the data), and then through fill_template. The defaults are this
// application's provider: everything unchanged, left to right, no key-name overrides; a host derives
// from the class to translate. Calls come from the thread that uses the keymap.
class KeymapTexts {
 public:
  virtual ~KeymapTexts() = default;

  virtual std::string text(std::string_view english) const { return std::string(english); }
  // The text for a count; the default is default_plural.
  virtual std::string plural(std::uint64_t n, std::string_view singular, std::string_view plural) const;
  virtual std::string command_label(const CommandSpec& spec) const;
  // A menu name, scope name, tool group name or extra group title.
  virtual std::string name_text(std::string_view name) const { return std::string(name); }
  virtual std::optional<std::string> group_text(const CommandGroup&) const { return std::nullopt; }
  // A display text for a key in place of the keymap's own.
  virtual std::optional<std::string> key_text(KeyCode, ChordLayout) const { return std::nullopt; }
  // A note about the command, shown under the detail pane's title and in its row's tooltip.
  virtual std::optional<std::string> command_hint(const CommandSpec&) const { return std::nullopt; }
  virtual bool is_right_to_left() const { return false; }
  // A plain run of text, converted for display.
  virtual std::string run_text(std::string_view run) const { return std::string(run); }
};

// The singular template for n = 1, the plural one otherwise (also 0), with {n} as decimal digits.
std::string default_plural(std::uint64_t n, std::string_view singular, std::string_view plural);

}  // namespace brisa::keymap
