// The chord parser: single chords, double presses and scoped binding texts.
#include <array>
#include <vector>

#include "brisa-keymap/chord.hpp"
#include "keymap_internal.hpp"
#include "utf8.hpp"

namespace brisa::keymap {
namespace {

// Turns shortcut text into a Chord or a Binding, or into a ChordError that says why it can't be
// read. The work is layered, and each layer tries the simpler reading first: parse_chord reads the
// text as a chord before it splits off a scope, parse_chord_str reads one chord before it looks
// for a double press, and parse_single_chord strips modifiers from the front until the key is
// left. The helpers pass views and byte offsets into the caller's text, while errors and bindings
// hold their own strings.
enum Modifier : std::uint8_t { kCmd, kCtrl, kAlt, kShift };

struct ModifierWord {
  std::string_view word;
  Modifier modifier;
};

// The array size must equal the number of words: a spare entry would be an empty word standing for
// Cmd.
constexpr std::array<ModifierWord, 16> kModifierWords = {{
    {"cmd", kCmd}, {"command", kCmd}, {"meta", kCmd}, {"super", kCmd}, {"mod", kCmd}, {"\u2318", kCmd},
    {"ctrl", kCtrl}, {"control", kCtrl}, {"ctl", kCtrl}, {"\u2303", kCtrl},
    {"alt", kAlt}, {"opt", kAlt}, {"option", kAlt}, {"\u2325", kAlt},
    {"shift", kShift}, {"\u21E7", kShift},
}};

// The symbols that may stand before the key without a "+".
constexpr std::array<ModifierWord, 4> kSymbols = {{
    {"\u2318", kCmd}, {"\u2303", kCtrl}, {"\u2325", kAlt}, {"\u21E7", kShift},
}};

// The longest word in the table has 7 bytes, so longer tokens are refused before the search. A new
// word of more than 15 bytes would not match unless this grows too.
constexpr std::size_t kMaxWordBytes = 15;

std::optional<Modifier> modifier_word(std::string_view token) {
  if (token.size() > kMaxWordBytes) return std::nullopt;
  for (const ModifierWord& w : kModifierWords)
    if (ascii_iequals(token, w.word)) return w.modifier;
  return std::nullopt;
}

// Returns a reference so that the parser can test and set the same flag; "Cmd+⌘K" is thus caught
// as a repeated modifier although the spellings differ.
bool& flag(Chord& chord, Modifier m) {
  switch (m) {
    case kCmd: return chord.cmd;
    case kCtrl: return chord.ctrl;
    case kAlt: return chord.alt;
    case kShift: return chord.shift;
  }
  return chord.shift;
}

// The key is copied, so the error stays valid after the parsed text is gone.
std::unexpected<ChordError> fail(ChordError::Kind kind, std::string_view key = {}) {
  return std::unexpected(ChordError{kind, std::string(key)});
}

bool ends_with_ci(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && ascii_iequals(text.substr(text.size() - tail.size()), tail);
}

// A piece of a double press that ends in the first word of "Page Up" or "Page Down", right after
// the modifiers: the word is not a key on its own, so it is joined with the next piece.
bool ends_with_page_word(std::string_view piece) {
  if (!ends_with_ci(piece, "page")) return false;
  const std::string_view before = piece.substr(0, piece.size() - 4);
  // "Page" and "Cmd+Page" qualify here and "⌘Page" through the symbols below, but "Frontpage" does
  // not.
  if (before.empty() || before.back() == '+') return true;
  for (const ModifierWord& s : kSymbols)
    if (before.ends_with(s.word)) return true;
  return false;
}

// A half-open byte range [begin, end) in the text being split.
struct Piece {
  std::size_t begin;
  std::size_t end;
};

std::vector<Piece> split_at_blanks(std::string_view text) {
  std::vector<Piece> pieces;
  std::size_t i = 0;
  constexpr std::size_t kNone = std::string_view::npos;
  std::size_t start = kNone;
  while (i < text.size()) {
    // The offset is taken before next_char moves i, so a piece ends before its blank even when
    // that blank has several bytes.
    const std::size_t at = i;
    const bool blank = detail::is_white_space(detail::next_char(text, i));
    if (blank && start != kNone) {
      pieces.push_back({start, at});
      start = kNone;
    } else if (!blank && start == kNone) {
      start = at;
    }
  }
  if (start != kNone) pieces.push_back({start, text.size()});
  // Rejoin "Page" + "Up"/"Down" when one blank separates them, as the display texts write them.
  std::vector<Piece> joined;
  // "Page Up Page Up" first gives four pieces, [0,4) [5,7) [8,12) [13,15), and leaves here as two,
  // [0,7) and [8,15), which parse_chord_str can compare.
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const std::string_view piece = text.substr(pieces[k].begin, pieces[k].end - pieces[k].begin);
    if (k + 1 < pieces.size() && pieces[k + 1].begin == pieces[k].end + 1 && text[pieces[k].end] == ' ' &&
        ends_with_page_word(piece)) {
      const std::string_view next = text.substr(pieces[k + 1].begin, pieces[k + 1].end - pieces[k + 1].begin);
      if (ascii_iequals(next, "up") || ascii_iequals(next, "down")) {
        joined.push_back({pieces[k].begin, pieces[k + 1].end});
        ++k;
        continue;
      }
    }
    joined.push_back(pieces[k]);
  }
  return joined;
}

}  // namespace

namespace detail {

// The limit counts bytes, not characters. A colon is refused because it separates scope and chord
// in a binding text: "A:B: K" is split after "A:B", which then fails here.
bool valid_scope_name(std::string_view scope) {
  if (scope.empty() || scope.size() > kMaxScopeName) return false;
  for (std::size_t i = 0; i < scope.size();) {
    const char32_t c = detail::next_char(scope, i);
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == ':') return false;
  }
  return true;
}

}  // namespace detail

std::expected<Chord, ChordError> parse_single_chord(std::string_view text) {
  if (text.size() > kMaxChordText) return fail(ChordError::TooLong);
  std::string_view rest = detail::trim(text);
  if (rest.empty()) return fail(ChordError::Empty);
  Chord chord;
  // Each round takes one modifier off the front. The checks for NoKey keep something other than
  // blanks in rest, so there is a character to read in the next round.
  for (;;) {
    const ModifierWord* symbol = nullptr;
    for (const ModifierWord& s : kSymbols)
      if (rest.starts_with(s.word)) symbol = &s;
    if (symbol) {
      bool& f = flag(chord, symbol->modifier);
      if (f) return fail(ChordError::ModifierTwice, symbol->word);
      f = true;
      rest.remove_prefix(symbol->word.size());
      // A "+" after a symbol is a separator only when more text follows: "⌘+K" loses it, while in
      // "⌘+" it stays as the key.
      if (rest.size() > 1 && rest.front() == '+') rest.remove_prefix(1);
      if (detail::trim(rest).empty()) return fail(ChordError::NoKey);
      continue;
    }
    // The search for a separator starts after the first character, so that a leading "+" can be
    // the key. "Cmd++" gives the token "Cmd" and the rest "+", where no further separator is found
    // and the loop ends.
    std::size_t after_first = 0;
    detail::next_char(rest, after_first);
    const std::size_t plus = rest.find('+', after_first);
    if (plus == std::string_view::npos) break;
    const std::string_view token = detail::trim(rest.substr(0, plus));
    const std::string_view next = rest.substr(plus + 1);
    if (detail::trim(next).empty()) return fail(ChordError::NoKey);
    const std::optional<Modifier> m = modifier_word(token);
    if (!m) return fail(ChordError::UnknownModifier, token);
    bool& f = flag(chord, *m);
    if (f) return fail(ChordError::ModifierTwice, token);
    f = true;
    rest = next;
  }
  const std::string_view key_token = detail::trim(rest);
  // A modifier alone, such as "Shift" or the end of "Cmd+Alt", is reported as a missing key rather
  // than an unknown one.
  if (modifier_word(key_token)) return fail(ChordError::NoKey);
  chord.key = key_from_name(key_token);
  if (chord.key == kNoKey) return fail(ChordError::UnknownKey, key_token);
  return chord;
}

std::expected<Chord, ChordError> parse_chord_str(std::string_view text) {
  if (text.size() > kMaxChordText) return fail(ChordError::TooLong);
  // The single reading must come first because one chord may contain blanks: "Cmd+ K" would
  // otherwise be split into "Cmd+" and "K" and fail.
  auto whole = parse_single_chord(text);
  if (whole) return whole;
  const std::vector<Piece> pieces = split_at_blanks(text);
  // With any other number of pieces, the error of the single reading is the one reported.
  if (pieces.size() != 2) return whole;
  auto first = parse_single_chord(text.substr(pieces[0].begin, pieces[0].end - pieces[0].begin));
  if (!first) return first;
  auto second = parse_single_chord(text.substr(pieces[1].begin, pieces[1].end - pieces[1].begin));
  if (!second) return second;
  // The parsed chords are compared, not their spelling, so "Cmd+K ⌘K" is a double press, while
  // "Cmd+K Cmd+S" is refused as a sequence.
  if (*first != *second) return fail(ChordError::KeySequence);
  first->double_press = true;
  return first;
}

std::expected<Binding, ChordError> parse_chord(std::string_view text) {
  if (text.size() > kMaxBindingText) return fail(ChordError::TooLong);
  const std::string_view trimmed = detail::trim(text);
  // Any failure, even TooLong, still leads to the scope split, since the scope may be what made
  // the text unreadable or too long as a chord.
  auto whole = parse_chord_str(trimmed);
  if (whole) return Binding{std::nullopt, *whole};
  const std::size_t colon = trimmed.find(": ");
  if (colon == std::string_view::npos) return std::unexpected(whole.error());
  const std::string_view scope = detail::trim(trimmed.substr(0, colon));
  if (!detail::valid_scope_name(scope)) return fail(ChordError::BadScope);
  // From here the error of the chord part is returned, because the text did have a valid scope.
  // The part is not empty: trimmed text can't end in the blank of ": ".
  auto part = parse_chord_str(detail::trim(trimmed.substr(colon + 2)));
  if (!part) return std::unexpected(part.error());
  return Binding{std::string(scope), *part};
}

}  // namespace brisa::keymap
