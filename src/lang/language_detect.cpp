// Language detection by file path and lookup by stored id.
#include "doc/utf8_text.hpp"
#include "lang/chars.hpp"
#include "lang/language.hpp"

namespace penwright::lang {

// Compares addresses, not contents, so a copy of a record counts as outside the table.
std::size_t language_index(const LanguageDef& lang) {
  const LanguageDef* first = LANGUAGES.data();
  if (&lang < first || &lang >= first + LANGUAGES.size()) return language_count;
  return static_cast<std::size_t>(&lang - first);
}

const LanguageDef& language_by_id(std::string_view id) {
  for (const LanguageDef& lang : LANGUAGES)
    if (lang.id == id) return lang;
  return LANGUAGES[0];
}

const LanguageDef& language_for_path(const std::filesystem::path& path) {
  std::string name = path.filename().native();
  if (name == "." || name == "..") name.clear();
  std::string extension;
  // A dot at position 0 starts a hidden name, not an extension: `.profile` has none, while
  // `a.tar.GZ` gives `gz`.
  if (auto dot = name.rfind('.'); dot != std::string::npos && dot != 0)
    extension = lower_case(doc::lossy_utf8(std::string_view(name).substr(dot + 1)));

  std::string lower = lower_case(doc::lossy_utf8(name));
  if (lower == "makefile" || lower == "gnumakefile") return language_by_id("makefile");
  // The prefix with its dot is 11 characters, so `Dockerfile.dev` matches here before its
  // extension `dev` is looked at.
  if (lower == "dockerfile" || (lower.size() >= 11 && lower.starts_with("dockerfile.")))
    return language_by_id("dockerfile");
  // `.bashrc` has no extension by the rule above, so only this test can find it.
  if (lower.size() >= 3 && lower.starts_with('.') && lower.ends_with("rc")) return language_by_id("shell");

  if (extension.empty()) return LANGUAGES[0];
  // The first record in table order wins, so an extension listed twice would only reach the
  // earlier one.
  for (const LanguageDef& lang : LANGUAGES)
    for (std::string_view ext : lang.extensions)
      if (ext == extension) return lang;
  return LANGUAGES[0];
}

}  // namespace penwright::lang
