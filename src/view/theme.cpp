// The global theme index and the lookups over the active palette.
#include "view/theme.hpp"

#include <atomic>

namespace penwright::view {
namespace {

// Written by the theme commands on the UI thread; read by every view that paints.
std::atomic<std::uint8_t> g_theme_index{0};

// Must stay in the order of THEME_PALETTES, as one index selects from both tables.
constexpr std::array<std::string_view, THEME_COUNT> DISPLAY_NAMES = {
    "Modern Light", "Charcoal", "Midnight (high contrast)", "Espresso", "Glitch",
    "Ore",          "Slate",    "Sterling",                 "Titanium", "Twilight",
};

// Maps an index past the table to 0, so 10 and 255 both give Modern Light. Both table lookups go
// through here and so stay in bounds.
std::size_t effective_index(std::uint8_t index) { return index < THEME_COUNT ? index : 0; }

}  // namespace

std::string_view theme_display_name(std::uint8_t index) { return DISPLAY_NAMES[effective_index(index)]; }

// Returns the raw stored value, which may be out of range. Relaxed order is enough because the
// byte stands alone: no other data is published through it, and the palettes are constant.
std::uint8_t theme_index() { return g_theme_index.load(std::memory_order_relaxed); }

void set_theme_index(std::uint8_t index) { g_theme_index.store(index, std::memory_order_relaxed); }

const ThemePalette& active_palette() { return THEME_PALETTES[effective_index(theme_index())]; }

Rgba syntax_colour(const ThemePalette& p, lang::TokenKind kind) {
  switch (kind) {
    case lang::TokenKind::Text: return p.text;
    case lang::TokenKind::Keyword: return p.keyword;
    case lang::TokenKind::Type: return p.type_name;
    case lang::TokenKind::String: return p.string;
    case lang::TokenKind::Comment: return p.comment;
    case lang::TokenKind::Number: return p.number;
    case lang::TokenKind::Tag: return p.tag;
    case lang::TokenKind::Attribute: return p.attribute;
    case lang::TokenKind::Punctuation: return p.punctuation;
  }
  // Reached only by a value that is no named TokenKind. The switch has no default, so compilers
  // can warn when a new kind is not handled.
  return p.text;
}

Rgba syntax_colour(lang::TokenKind kind) { return syntax_colour(active_palette(), kind); }

}  // namespace penwright::view
