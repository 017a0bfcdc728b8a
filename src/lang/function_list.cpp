// Definition prefixes per language, the Java method rule, and the C and shell pattern rules.
#include "lang/function_list.hpp"

#include <algorithm>
#include <span>

#include "lang/chars.hpp"
#include "penwright-text/chars.hpp"

namespace penwright::lang {
namespace {

// The order of the prefixes matters: function_entry_text takes the first one that gives a name,
// not the one furthest left in the line.
struct PrefixList {
  std::string_view id;
  std::span<const std::string_view> prefixes;
};

// Each prefix ends in a space, so that a longer word starting the same way doesn't match. Keep
// them in lower case: find_prefix folds only the line's letters, never the prefix.
constexpr std::string_view rust_prefixes[] = {"fn ", "struct ", "enum ", "trait ", "impl "};
// The type keywords come before the modifiers, so "public class Foo" is listed as "class Foo" and
// doesn't reach the method rule through "public ".
constexpr std::string_view java_prefixes[] = {"class ", "interface ", "void ", "public ", "private ", "protected "};
constexpr std::string_view ruby_prefixes[] = {"def ", "class ", "module "};
constexpr std::string_view perl_prefixes[] = {"sub ", "package "};
constexpr std::string_view go_prefixes[] = {"func "};
constexpr std::string_view vb_prefixes[] = {"sub ", "function ", "class ", "module ", "property "};
constexpr std::string_view function_prefix[] = {"function "};
constexpr std::string_view sql_prefixes[] = {"create "};
constexpr std::string_view php_prefixes[] = {"function ", "class ", "interface ", "trait "};
constexpr std::string_view swift_prefixes[] = {"func ", "class ", "struct ", "enum ", "protocol ", "extension "};
constexpr std::string_view python_prefixes[] = {"def ", "class "};
constexpr std::string_view pascal_prefixes[] = {"procedure ", "function ", "constructor ", "destructor "};
constexpr std::string_view csharp_prefixes[] = {"class ",  "interface ", "struct ",    "enum ",    "void ",
                                                "public ", "private ",   "protected ", "internal "};
constexpr std::string_view kotlin_prefixes[] = {"fun ", "class ", "object ", "interface "};
constexpr std::string_view javascript_prefixes[] = {"function ", "class "};
constexpr std::string_view powershell_prefixes[] = {"function ", "filter ", "class "};

// C has no row here, because c_rule recognises its functions by their shape; function_list
// therefore has to let C through by name.
constexpr PrefixList prefix_lists[] = {
    {"rust", rust_prefixes},     {"java", java_prefixes},         {"ruby", ruby_prefixes},
    {"perl", perl_prefixes},     {"go", go_prefixes},             {"vb", vb_prefixes},
    {"lua", function_prefix},    {"shell", function_prefix},      {"sql", sql_prefixes},
    {"php", php_prefixes},       {"swift", swift_prefixes},       {"python", python_prefixes},
    {"pascal", pascal_prefixes}, {"csharp", csharp_prefixes},     {"kotlin", kotlin_prefixes},
    {"javascript", javascript_prefixes}, {"powershell", powershell_prefixes},
};

std::span<const std::string_view> prefixes_of(const LanguageDef& lang) {
  for (const PrefixList& list : prefix_lists)
    if (list.id == lang.id) return list.prefixes;
  return {};
}

// The first occurrence of an ASCII prefix in the line, ignoring ASCII case when asked. Matching the
// line itself (not a lower-cased copy, whose length may differ) keeps the offset valid for the cut.
std::size_t find_prefix(std::string_view s, std::string_view prefix, bool ignore_case) {
  if (!ignore_case) return s.find(prefix);
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (std::size_t i = 0; i + prefix.size() <= s.size(); ++i) {
    std::size_t k = 0;
    while (k < prefix.size() && fold(s[i + k]) == prefix[k]) ++k;
    if (k == prefix.size()) return i;
  }
  return std::string_view::npos;
}

// The char that ends right before byte `pos` of valid UTF-8.
char32_t char_before(std::string_view s, std::size_t pos) {
  // Needs pos > 0, which the caller checks first; at 0 the subtraction would wrap around.
  std::size_t start = pos - 1;
  while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  return next_char(s, start);
}

// "Foo::" becomes "Foo", and a word of nothing but colons and dots becomes empty, which callers
// treat as no name.
std::string_view strip_trailing_colons_and_dots(std::string_view w) {
  while (!w.empty() && (w.back() == ':' || w.back() == '.')) w.remove_suffix(1);
  return w;
}

std::string_view name_word(std::string_view text) { return strip_trailing_colons_and_dots(penwright::text::leading_word(text)); }

// After these words a return type or another modifier may come before the method's name, so the
// word right after the prefix can't be taken as the name.
bool is_java_method_prefix(std::string_view prefix) {
  return prefix == "void " || prefix == "public " || prefix == "private " || prefix == "protected ";
}

// The part of s before its first `(`, after the last char for which `cut` holds.
template <typename Cut>
std::string_view before_paren_after_last(std::string_view s, Cut cut) {
  // Without a parenthesis, find gives npos and the whole text is searched. With a cut at spaces,
  // "int size()" is first shortened to "int size" and then gives "size".
  std::string_view head = s.substr(0, s.find('('));
  std::size_t start = 0;
  for (std::size_t pos = 0; pos < head.size();) {
    char32_t c = next_char(head, pos);
    if (cut(c)) start = pos;
  }
  return head.substr(start);
}

// Takes the untrimmed line as well, because the indentation decides. The line must not be empty,
// which the caller ensures by returning early when its trimmed text is. "static int *parse(char
// *p) {" gives "parse".
std::string c_rule(std::string_view line, std::string_view s) {
  char first = line.front();
  // Only text in the first column counts as a definition, which leaves out calls and statements
  // inside indented bodies, along with preprocessor lines and lone braces.
  if (first == ' ' || first == '\t' || first == '#' || first == '{' || first == '}') return {};
  // A closing semicolon marks a prototype or a call, not a definition.
  if (s.find('(') == std::string_view::npos || trim_end(s).ends_with(';')) return {};
  if (s.starts_with("if ") || s.starts_with("while ") || s.starts_with("for ")) return {};
  std::string_view name = before_paren_after_last(s, [](char32_t c) { return is_white_space(c) || c == '*'; });
  if (name.empty()) return {};
  // Colons and the tilde are let through so that a qualified name such as Foo::~Foo passes; a name
  // with an operator sign, such as operator+, is rejected.
  for (std::size_t pos = 0; pos < name.size();) {
    char32_t c = next_char(name, pos);
    if (!(is_alphanumeric(c) || c == ':' || c == '_' || c == '~')) return {};
  }
  return std::string(name);
}

std::string shell_rule(std::string_view s) {
  std::size_t parens = s.find("()");
  if (parens == std::string_view::npos) return {};
  std::string_view text = s.substr(0, parens);
  std::string_view word = penwright::text::leading_word(text);
  // The leading word has to fill everything before the parentheses: "deploy() {" gives "deploy",
  // but a line with other text ahead of "()" gives nothing.
  if (word.size() != text.size()) return {};
  return std::string(strip_trailing_colons_and_dots(word));
}

}  // namespace

// Returns an empty string when the line defines nothing. The prefixes are tried first, and the C
// and shell rules run only if those gave no text.
std::string function_entry_text(const LanguageDef& lang, std::string_view line) {
  std::string_view s = trim_start(line);
  if (s.empty() || (lang.line_comment && s.starts_with(*lang.line_comment))) return {};
  std::string text;
  for (std::string_view prefix : prefixes_of(lang)) {
    std::size_t at = find_prefix(s, prefix, lang.case_insensitive);
    if (at == std::string_view::npos) continue;
    if (at > 0) {
      char32_t before = char_before(s, at);
      // The prefix is only the tail of a longer word here, as "def " is in Ruby's "undef x".
      if (is_alphanumeric(before) || before == '_') continue;
    }
    std::string_view name = name_word(trim_start(s.substr(at + prefix.size())));
    if (name.empty()) continue;
    if (lang.id == "java" && is_java_method_prefix(prefix)) {
      // A field such as "private int count;" or a method without a body is no entry, but later
      // prefixes still get their turn.
      if (s.find('(') == std::string_view::npos || trim_end(s).ends_with(';')) continue;
      // Java methods are listed by name alone: "public int size() {" gives "size", without the
      // modifier or the return type.
      text = name_word(trim(before_paren_after_last(s, [](char32_t c) { return c == ' '; })));
      break;
    }
    // The prefix is written as the list spells it, so in a language that ignores case "SUB Main"
    // is shown as "sub Main".
    text = std::string(prefix) + std::string(name);
    break;
  }
  if (text.empty() && lang.id == "c") text = c_rule(line, s);
  if (text.empty() && lang.id == "shell") text = shell_rule(s);
  return std::string(trim(text));
}

std::vector<FunctionEntry> function_list(const LanguageDef& lang, const LineSource& lines, std::uint64_t line_count) {
  std::vector<FunctionEntry> out;
  // Leaves before any line is read when the language has no rule at all.
  if (prefixes_of(lang).empty() && lang.id != "c") return out;
  // Lines past the limit are not searched, which bounds the work on huge texts.
  std::uint64_t last = std::min(line_count, function_list_line_limit);
  std::string scratch;
  for (std::uint64_t l = 0; l < last; ++l) {
    std::string text = function_entry_text(lang, lines(l, scratch));
    // The entry keeps the zero-based line index and owns its text, so it doesn't depend on the
    // scratch buffer reused for the next line.
    if (!text.empty()) out.push_back({l, std::move(text)});
  }
  return out;
}

}  // namespace penwright::lang
