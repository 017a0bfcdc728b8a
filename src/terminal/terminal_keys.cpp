// The key table of a terminal and the bytes of a paste.
#include "terminal/terminal_keys.hpp"

namespace penwright::terminal {

using brisa::keymap::ToolkitKey;

// Home and End are built here as well as the arrows, so all six follow the application cursor
// mode; with it on, Up is ESC O A instead of ESC [ A.
std::string cursor_key_sequence(char letter, bool application_cursor_keys) {
  return {'\x1b', application_cursor_keys ? 'O' : '[', letter};
}

// The order of the checks decides which modifier counts: letters come first, then everything held
// with Ctrl, then function keys and the rest. The Ctrl switch returns in every case, so Ctrl with
// F5 or Enter gives nothing, and the code below it never sees Ctrl.
std::optional<std::string> terminal_key_bytes(ToolkitKey key, TerminalMods mods, bool application_cursor_keys) {
  using K = ToolkitKey;
  const auto k = static_cast<int>(key);
  if (key >= K::A && key <= K::Z) {
    const char upper = static_cast<char>('A' + (k - static_cast<int>(K::A)));
    // Ctrl+C gives 67 - 64 = 3. Ctrl is tested before Alt, so Ctrl+Alt+C sends the same single
    // byte, without ESC.
    if (mods.ctrl) return std::string(1, static_cast<char>(upper - 64));
    if (mods.alt) return std::string{'\x1b', mods.shift ? upper : static_cast<char>(upper + 32)};
    return std::nullopt;
  }
  if (mods.ctrl) {
    switch (key) {
      // Built by count, since a string made from the literal "\0" would be empty.
      case K::Space: return std::string(1, '\0');
      case K::Backslash: return std::string(1, '\x1c');
      case K::OpenBracket: return std::string(1, '\x1b');
      case K::CloseBracket: return std::string(1, '\x1d');
      case K::ArrowUp: return std::string("\x1b[1;5A");
      case K::ArrowDown: return std::string("\x1b[1;5B");
      case K::ArrowRight: return std::string("\x1b[1;5C");
      case K::ArrowLeft: return std::string("\x1b[1;5D");
      default: return std::nullopt;
    }
  }
  if (key >= K::F1 && key <= K::F12) {
    // Indexed by distance from F1, so the entries must stay in key order; the numbers skip 16 and
    // 22 and cannot be computed by counting up.
    static constexpr const char* function_keys[] = {"\x1bOP",   "\x1bOQ",   "\x1bOR",   "\x1bOS",
                                                    "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~",
                                                    "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~"};
    return std::string(function_keys[k - static_cast<int>(K::F1)]);
  }
  switch (key) {
    case K::ArrowUp: return cursor_key_sequence('A', application_cursor_keys);
    case K::ArrowDown: return cursor_key_sequence('B', application_cursor_keys);
    case K::ArrowRight: return cursor_key_sequence('C', application_cursor_keys);
    case K::ArrowLeft: return cursor_key_sequence('D', application_cursor_keys);
    case K::Home: return cursor_key_sequence('H', application_cursor_keys);
    case K::End: return cursor_key_sequence('F', application_cursor_keys);
    case K::Escape: return std::string(1, '\x1b');
    case K::Tab: return mods.shift ? std::string("\x1b[Z") : std::string(1, '\t');
    case K::Backspace: return mods.alt ? std::string("\x1b\x7f") : std::string(1, '\x7f');
    case K::Enter: return std::string(1, '\r');
    case K::Insert: return std::string("\x1b[2~");
    case K::Delete: return std::string("\x1b[3~");
    case K::PageUp: return std::string("\x1b[5~");
    case K::PageDown: return std::string("\x1b[6~");
    default: return std::nullopt;
  }
}

std::string terminal_paste_bytes(std::string_view text, bool bracketed_paste) {
  std::string out;
  // The 12 extra bytes are the two bracket marks, six each.
  out.reserve(text.size() + 12);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Skips the CR of a CR LF pair, and the LF then becomes the one CR: "a\r\nb" turns into
    // "a\rb". A lone CR passes through as it is.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    out += text[i] == '\n' ? '\r' : text[i];
  }
  if (!bracketed_paste) return out;
  static constexpr std::string_view end_mark = "\x1b[201~";
  // Removing one mark may join the pieces of another: again until none is left.
  for (std::size_t at = out.find(end_mark); at != std::string::npos; at = out.find(end_mark)) {
    // Each pass copies the pieces between marks once, rather than shifting the tail for every
    // mark. ESC "[20" ESC "[201~" "1~" needs two passes: the first joins the outer pieces into a
    // new mark.
    std::string kept;
    kept.reserve(out.size());
    std::size_t from = 0;
    for (std::size_t m = at; m != std::string::npos; m = out.find(end_mark, from)) {
      kept.append(out, from, m - from);
      from = m + end_mark.size();
    }
    kept.append(out, from);
    out = std::move(kept);
  }
  return "\x1b[200~" + out + "\x1b[201~";
}

}  // namespace penwright::terminal
