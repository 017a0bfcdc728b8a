// Runs pcre2test and reads back what it found.
#include "oracle.hpp"

#include "../src/utf8_chars.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace penwright::search::testing {

// Puts a pattern and subject into a scratch file, has pcre2test process it through the shell, and
// turns the printed output back into byte spans or a compile error. The subject is escaped on the
// way in and match texts are unescaped on the way out, so offsets count the subject's own bytes.
// Each run works in a TempDir of its own.
bool have_program(std::string_view name) {
  return run_shell(fmt::format("command -v {} >/dev/null 2>&1", name)) == 0;
}

int run_shell(const std::string& command) {
  const int status = std::system(command.c_str());
  // A shell ended by a signal has no exit status; -1 keeps that apart from success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string pcre2test_escape(std::string_view text, bool pattern) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto [code, size] = detail::decode_at(text, i);
    i += size;
    if (pattern) {
      if (code == '/') out += '\\';
      out.append(text.substr(i - size, size));  // pattern lines are read as they stand
    } else if (code > 0x20 && code < 0x7F && code != '\\') {
      // Blanks, backslashes and non-ASCII take the other branch: a space becomes \x{20}, é becomes
      // \x{e9}.
      out += static_cast<char>(code);
    } else {
      out += fmt::format("\\x{{{:x}}}", static_cast<std::uint32_t>(code));
    }
  }
  return out;
}

namespace {

std::string options_line(bool caseless, bool ucp) {
  std::string options = "utf,multiline,newline=anycrlf";
  if (caseless) options += ",caseless";
  if (ucp) options += ",ucp,match_invalid_utf";
  return options;
}

}  // namespace

std::vector<OracleMatch> pcre2test_matches(std::string_view pattern, std::string_view subject, bool caseless, bool ucp) {
  TempDir dir;
  // Offsets come from the lengths of each match and of the text after it.
  std::string input = fmt::format("/{}/g,{},jit\n", pcre2test_escape(pattern, true), options_line(caseless, ucp));
  input += pcre2test_escape(subject, false);
  input += "\\=aftertext\n";
  dir.write("in.txt", input);
  // A failed run gives the same empty list as no match, so a caller has to rule out an empty
  // result itself.
  if (run_shell(fmt::format("pcre2test -q '{}' '{}'", dir.path("in.txt"), dir.path("out.txt"))) != 0) return {};
  std::istringstream out(dir.read("out.txt"));
  std::vector<OracleMatch> matches;
  std::string line;
  std::string matched;
  // Lines " 0: text" and " 0+ after"; texts come back with \x{..} for non-printing characters.
  auto unescape = [](std::string_view s) {
    std::string bytes;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\\' && i + 2 < s.size() && s[i + 1] == 'x' && s[i + 2] == '{') {
        const std::size_t close = s.find('}', i);
        const auto code = static_cast<char32_t>(std::stoul(std::string(s.substr(i + 3, close - i - 3)), nullptr, 16));
        detail::append_utf8(bytes, code);
        // Leaves i on the closing brace; the loop's ++i then steps past it.
        i = close;
      } else {
        bytes += s[i];
      }
    }
    return bytes;
  };
  while (std::getline(out, line)) {
    if (line.rfind(" 0: ", 0) == 0) matched = unescape(std::string_view(line).substr(4));
    if (line.rfind(" 0+ ", 0) == 0) {
      const std::string after = unescape(std::string_view(line).substr(4));
      // For the subject "xaby" with "ab" matched, the text after is "y": end is 4 - 1 = 3 and
      // start is 3 - 2 = 1.
      const std::size_t end = subject.size() - after.size();
      matches.push_back({end - matched.size(), end});
    }
  }
  return matches;
}

std::string pcre2test_compile_error(std::string_view pattern, bool ucp) {
  TempDir dir;
  dir.write("in.txt", fmt::format("/{}/{}\n", pcre2test_escape(pattern, true), options_line(false, ucp)));
  // The exit status is ignored, because the answer comes from the "Failed" line alone.
  run_shell(fmt::format("pcre2test -q '{}' '{}'", dir.path("in.txt"), dir.path("out.txt")));
  std::istringstream out(dir.read("out.txt"));
  std::string line;
  while (std::getline(out, line)) {
    // "Failed: error 114 at offset 3: missing closing parenthesis"
    if (line.rfind("Failed: error ", 0) != 0) continue;
    const std::size_t at = line.find(" at offset ");
    const std::size_t colon = line.find(": ", at);
    // Skips the 11 characters of " at offset "; the sample line above gives "3 missing closing
    // parenthesis".
    return line.substr(at + 11, colon - at - 11) + " " + line.substr(colon + 2);
  }
  return "";
}

}  // namespace penwright::search::testing
