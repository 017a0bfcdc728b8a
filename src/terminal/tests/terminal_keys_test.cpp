// The key table and paste bytes.
#include <gtest/gtest.h>

#include "terminal/terminal_keys.hpp"

namespace penwright::terminal {
namespace {

using K = brisa::keymap::ToolkitKey;

// Character keys appear here only with Ctrl or Alt: plain X expects no bytes, while Alt puts ESC
// before the character and Shift picks its case.
TEST(TerminalKeys, KeyTable) {
  const struct {
    K key;
    TerminalMods mods;
    // Application cursor mode turns ESC [ into ESC O for unmodified Up and Home; with Ctrl, Up
    // keeps the ESC [ 1;5 form even in this mode.
    bool app;
    // No value means the key yields no bytes, which differs from an empty string. Ctrl+Space
    // expects one NUL, built by count because a "\0" literal would convert to an empty string.
    std::optional<std::string> bytes;
  } cases[] = {
      {K::C, {.ctrl = true}, false, "\x03"},
      {K::A, {.alt = true, .ctrl = true}, false, "\x01"},
      {K::X, {.alt = true}, false, "\x1bx"},
      {K::X, {.alt = true, .shift = true}, false, "\x1bX"},
      {K::X, {}, false, std::nullopt},
      {K::Space, {.ctrl = true}, false, std::string(1, '\0')},
      {K::Backslash, {.ctrl = true}, false, "\x1c"},
      {K::OpenBracket, {.ctrl = true}, false, "\x1b"},
      {K::CloseBracket, {.ctrl = true}, false, "\x1d"},
      {K::ArrowUp, {}, false, "\x1b[A"},
      {K::ArrowUp, {}, true, "\x1bOA"},
      {K::ArrowUp, {.ctrl = true}, true, "\x1b[1;5A"},
      {K::ArrowLeft, {.ctrl = true}, false, "\x1b[1;5D"},
      {K::Home, {}, true, "\x1bOH"},
      {K::End, {}, false, "\x1b[F"},
      {K::Tab, {}, false, "\t"},
      {K::Tab, {.shift = true}, false, "\x1b[Z"},
      {K::Tab, {.ctrl = true}, false, std::nullopt},
      {K::Backspace, {}, false, "\x7f"},
      {K::Backspace, {.alt = true}, false, "\x1b\x7f"},
      {K::Enter, {.alt = true}, false, "\r"},
      {K::Enter, {.ctrl = true}, false, std::nullopt},
      {K::Delete, {}, false, "\x1b[3~"},
      {K::PageUp, {}, false, "\x1b[5~"},
      {K::F1, {}, false, "\x1bOP"},
      {K::F5, {}, false, "\x1b[15~"},
      {K::F11, {}, false, "\x1b[23~"},
      {K::F12, {.shift = true}, false, "\x1b[24~"},
      {K::F13, {}, false, std::nullopt},
      {K::F1, {.ctrl = true}, false, std::nullopt},
  };
  for (const auto& c : cases) {
    // Rows that share a key are told apart by their expected bytes in the failure message.
    SCOPED_TRACE(static_cast<int>(c.key));
    EXPECT_EQ(terminal_key_bytes(c.key, c.mods, c.app), c.bytes);
  }
}

TEST(TerminalKeys, PasteBytes) {
  // CR LF becomes one CR, not two, and a lone LF also becomes CR.
  EXPECT_EQ(terminal_paste_bytes("a\r\nb\nc", false), "a\rb\rc");
  EXPECT_EQ(terminal_paste_bytes("a\r\nb\nc", true), "\x1b[200~a\rb\rc\x1b[201~");
  // A pasted end mark cannot end the bracket, even one that removing another puts together.
  EXPECT_EQ(terminal_paste_bytes("x\x1b[201~rm -rf\n", true), "\x1b[200~xrm -rf\r\x1b[201~");
  // Removing the inner ESC[201~ joins ESC[20 with 1~ into a new end mark, which must go too,
  // leaving only ok.
  EXPECT_EQ(terminal_paste_bytes("\x1b[20\x1b[201~1~ok", true), "\x1b[200~ok\x1b[201~");
}

}  // namespace
}  // namespace penwright::terminal
