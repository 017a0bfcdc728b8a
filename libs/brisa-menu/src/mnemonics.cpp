// Picking mnemonics from texts and hints, the "(K)" extension, and the underline position.
#include "brisa-menu/mnemonics.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <set>

namespace brisa::menu {
namespace {

// Chooses a distinct keyboard letter for each text where one is available, and finds where to
// underline it. Texts are decoded into code points that remember their byte range, and letters are
// compared in ASCII upper case. assign_mnemonics picks twice: first from the entries' keys, to
// find a letter for displays that have no ASCII letter or digit, then from the finished displays.
// Within each pass a set of used letters carries the choices forward, so earlier picks take
// precedence.
struct Decoded {
  char32_t c;
  std::size_t begin, end;
};

// Lenient UTF-8 decoding: a byte that starts no valid sequence stands for itself.
std::vector<Decoded> decode(const std::string& s) {
  std::vector<Decoded> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The high bits of the lead byte give the length, and a sequence cut off by the end of the
    // string falls back to one byte. For C3 A9 the length is 2, the mask 0x1F leaves 3, and 3
    // shifted by 6 with 0x29 added gives 0xE9.
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    if (i + len > s.size()) len = 1;
    char32_t c = len == 1 ? b : b & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back({c, i, i + len});
    i += len;
  }
  return out;
}

char32_t upper_ascii(char32_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }
bool ascii_alnum(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Letters outside ASCII count as part of a word though they are not picked by the letter searches.
// In "Ça va" the first a is therefore not a word start, and V is chosen.
bool word_char(char32_t c) {
  if (ascii_alnum(c)) return true;
  if (c < 0xAA) return false;
  const auto u = static_cast<UChar32>(c);
  const std::int8_t type = u_charType(u);
  return u_hasBinaryProperty(u, UCHAR_ALPHABETIC) || type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER ||
         type == U_OTHER_NUMBER;
}

// Tries the hint, then the first free ASCII letter or digit that starts a word, then a free one
// anywhere. The hint counts only if it occurs in the text and is unused. With S taken, "Save As"
// gives A.
Mnemonic pick_one(const std::string& text, Mnemonic hint, const std::set<char32_t>& used) {
  if (text.empty()) return std::nullopt;
  const std::vector<Decoded> chars = decode(text);
  if (hint) {
    const char32_t h = upper_ascii(*hint);
    if (!used.contains(h) && std::any_of(chars.begin(), chars.end(), [h](const Decoded& d) { return upper_ascii(d.c) == h; }))
      return h;
  }
  bool in_word = false;
  for (const Decoded& d : chars) {
    const bool w = word_char(d.c);
    if (w && !in_word && ascii_alnum(d.c) && !used.contains(upper_ascii(d.c))) return upper_ascii(d.c);
    in_word = w;
  }
  for (const Decoded& d : chars)
    if (ascii_alnum(d.c) && !used.contains(upper_ascii(d.c))) return upper_ascii(d.c);
  return std::nullopt;
}

// Bytes of non-ASCII characters in UTF-8 are 0x80 or above, so they can't pass as letters or
// digits.
bool has_ascii_alnum(const std::string& text) { return std::any_of(text.begin(), text.end(), [](char c) { return ascii_alnum(static_cast<unsigned char>(c)); }); }

bool ends_with(const std::string& s, std::string_view tail) { return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0; }

}  // namespace

std::vector<Mnemonic> pick_mnemonics(const std::vector<std::string>& texts, const std::vector<Mnemonic>& hints) {
  std::vector<Mnemonic> out;
  out.reserve(texts.size());
  std::set<char32_t> used;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    Mnemonic m = pick_one(texts[i], i < hints.size() ? hints[i] : std::nullopt, used);
    if (m) used.insert(*m);
    out.push_back(m);
  }
  return out;
}

std::vector<AssignedMnemonic> assign_mnemonics(bool mnemonics_on, const std::vector<MnemonicEntry>& entries) {
  std::vector<AssignedMnemonic> out;
  out.reserve(entries.size());
  if (!mnemonics_on) {
    for (const MnemonicEntry& e : entries) out.push_back({e.display, std::nullopt});
    return out;
  }
  std::vector<std::string> keys;
  std::vector<Mnemonic> hints;
  for (const MnemonicEntry& e : entries) {
    // An entry without a key gets an empty text, hence no provisional letter and no mark.
    keys.push_back(e.key.value_or(std::string()));
    hints.push_back(e.hint);
  }
  const std::vector<Mnemonic> provisional = pick_mnemonics(keys, hints);
  std::vector<std::size_t> order;
  std::vector<std::size_t> rest;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string display = entries[i].display;
    const Mnemonic k = provisional[i];
    if (k && !has_ascii_alnum(display)) {
      const std::string mark = "(" + std::string(1, static_cast<char>(*k)) + ")";
      // "…" takes three bytes in UTF-8, so both endings are cut by 3. With the provisional letter
      // S, "設定…" becomes "設定(S)…".
      if (ends_with(display, "…")) display = display.substr(0, display.size() - 3) + mark + "…";
      else if (ends_with(display, "...")) display = display.substr(0, display.size() - 3) + mark + "...";
      else display += mark;
      hints[i] = k;
      order.push_back(i);
    } else {
      rest.push_back(i);
    }
    out.push_back({std::move(display), std::nullopt});
  }
  // Marked entries choose first because the added letter is their only ASCII choice, while the
  // rest pick from their displays and might take it. Results are still stored by original index.
  order.insert(order.end(), rest.begin(), rest.end());
  std::set<char32_t> used;
  for (std::size_t i : order) {
    out[i].mnemonic = pick_one(out[i].display, hints[i], used);
    if (out[i].mnemonic) used.insert(*out[i].mnemonic);
  }
  return out;
}

// Returns a half-open byte range of the first match: for "設定(S)" and S it is 7 to 8. Only the text
// is upper-cased, so an ASCII letter must be passed in upper case.
std::optional<std::pair<std::size_t, std::size_t>> mnemonic_span(const std::string& text, Mnemonic mnemonic) {
  if (!mnemonic) return std::nullopt;
  for (const Decoded& d : decode(text))
    if (upper_ascii(d.c) == *mnemonic) return std::pair{d.begin, d.end};
  return std::nullopt;
}

Mnemonic key_mnemonic(keymap::ToolkitKey key) {
  const int k = static_cast<int>(key);
  // Relies on the letters being numbered from 0 at A, so value 2 gives C, and on the digits
  // following Z in order.
  if (k <= static_cast<int>(keymap::ToolkitKey::Z)) return static_cast<char32_t>('A' + k);
  if (k <= static_cast<int>(keymap::ToolkitKey::Num9)) return static_cast<char32_t>('0' + k - static_cast<int>(keymap::ToolkitKey::Num0));
  return std::nullopt;
}

}  // namespace brisa::menu
