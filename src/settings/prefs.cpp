// The preferences record: defaults, names of the enumerations, comparison and the written form.
#include "settings/prefs.hpp"

#include <algorithm>
#include <brisa-json/reader.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <unicode/utf8.h>

#include "settings/prefs_fields.hpp"
#include "settings/shortcuts.hpp"

namespace penwright::settings {

using toml_edit::EditError;
using toml_edit::TableValue;
using toml_edit::Value;

namespace {

// Encodes one code point as UTF-8. The ICU macro writes without checking, so `c` must be a valid
// code point; four bytes hold the longest encoding. U'^' gives one byte, U+20AC three.
std::string utf8_of(char32_t c) {
  char bytes[U8_MAX_LENGTH];
  std::int32_t length = 0;
  U8_APPEND_UNSAFE(bytes, length, static_cast<UChar32>(c));
  return std::string(bytes, static_cast<std::size_t>(length));
}

// The result has three outcomes: an error, an empty optional meaning "leave the key out", or the
// value to write. The empty one comes only from an optional field that holds nothing.
template <class T> std::expected<std::optional<Value>, EditError> to_value(const T& v) {
  if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string>) {
    return Value(v);
  } else if constexpr (std::is_same_v<T, float>) {
    return Value(static_cast<double>(v));
  } else if constexpr (std::is_same_v<T, std::uint64_t> || std::is_same_v<T, std::size_t>) {
    return Value::from_unsigned(v);
  } else if constexpr (std::is_same_v<T, char32_t>) {
    return Value(utf8_of(v));
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    return Value(toml_edit::Array(v.begin(), v.end()));
  } else if constexpr (std::is_same_v<T, ThemeChoice>) {
    return Value(std::string(theme_name(v)));
  } else if constexpr (std::is_same_v<T, Paper>) {
    return serialize_paper(v);
  } else {
    // Only optionals may reach this branch; a field of a new type stops the build here until it
    // gets a branch of its own. The contained value goes through the same function, so an
    // oversized `column_guide` fails just as an oversized `tab_width` does.
    static_assert(std::is_same_v<T, std::optional<typename T::value_type>>);
    if (!v) return std::optional<Value>();
    return to_value(*v);
  }
}

template <class S> std::expected<TableValue, EditError> section_to_toml(const S& section) {
  TableValue table;
  std::optional<EditError> error;
  detail::for_each_field<S>([&](const auto& def) {
    // Returning leaves only this callback and the walk goes on to the remaining fields, so this
    // test keeps the first error from being overwritten.
    if (error) return;
    auto v = to_value(section.*def.member);
    if (!v)
      error = v.error();
    else if (*v)
      table.emplace_back(std::string(def.key), std::move(**v));
  });
  if (error) return std::unexpected(*error);
  return table;
}

}  // namespace

Prefs default_prefs() { return Prefs{}; }

Prefs settings_clone(const Prefs& prefs) { return prefs; }

// Sections compare through their key lists, so a member missing from its `fields_of` list is
// ignored here. `shortcuts` and `formatters` have no such list and use their own equality. A
// section added to `Prefs` must be added to this chain by hand.
bool prefs_equal(const Prefs& a, const Prefs& b) {
  return detail::section_equal(a.appearance, b.appearance) && detail::section_equal(a.editor, b.editor) &&
         detail::section_equal(a.files, b.files) && detail::section_equal(a.search, b.search) &&
         detail::section_equal(a.session, b.session) && a.shortcuts == b.shortcuts &&
         detail::section_equal(a.services, b.services) && detail::section_equal(a.print, b.print) &&
         a.formatters == b.formatters;
}

std::expected<ThemeChoice, std::string> theme_from_name(std::string_view name) {
  // The position in the table is the enumerator's value: "Dark" is found at 1 and becomes
  // `ThemeChoice::Dark`. Case counts, so "dark" fails.
  for (std::size_t i = 0; i < theme_names.size(); ++i)
    if (theme_names[i] == name) return static_cast<ThemeChoice>(i);
  return std::unexpected(fmt::format("unknown name \"{}\", expected one of {}", name, fmt::join(theme_names, ", ")));
}

// The lookup has no bounds check; `theme` must be one of the enumerators.
std::string_view theme_name(ThemeChoice theme) { return theme_names[static_cast<std::size_t>(theme)]; }

std::expected<Paper, std::string> paper_from_name(std::string_view name) {
  for (std::size_t i = 0; i < paper_names.size(); ++i)
    if (paper_names[i] == name) return static_cast<Paper>(i);
  return std::unexpected(brisa::json::unknown_variant_message(name, paper_names));
}

std::string_view paper_name(Paper paper) { return paper_names[static_cast<std::size_t>(paper)]; }

// `text` must not view an entry of `list` itself: erasing moves the later strings forward, which
// would change the text being compared.
void remove_equal_strings(std::vector<std::string>& list, std::string_view text) {
  std::erase_if(list, [&](const std::string& s) { return s == text; });
}

Value serialize_paper(Paper paper) { return Value(std::string(paper_name(paper))); }

std::expected<TableValue, EditError> serialize_page_setup(const PageSetup& page) { return section_to_toml(page); }

std::size_t page_setup_field_index(std::string_view key) {
  // 8 is both the number of fields and the "not found" result, so it has to grow with the
  // `PageSetup` list. "margin_mm" is met when `index` is 2, and 2 is returned.
  std::size_t index = 0, found = 8;
  detail::for_each_field<PageSetup>([&](const auto& def) {
    if (found == 8 && def.key == key) found = index;
    ++index;
  });
  return found;
}

std::expected<TableValue, EditError> prefs_to_toml(const Prefs& prefs) {
  TableValue root;
  std::optional<EditError> error;
  // Appends a section under its key, or records the first error and ignores later sections. The
  // order of the calls below is the order of the written file.
  auto put = [&](std::string_view key, std::expected<TableValue, EditError> section) {
    if (error) return;
    if (!section)
      error = section.error();
    else
      root.emplace_back(std::string(key), std::move(*section));
  };
  put("appearance", section_to_toml(prefs.appearance));
  put("editor", section_to_toml(prefs.editor));
  put("files", section_to_toml(prefs.files));
  put("search", section_to_toml(prefs.search));
  put("session", section_to_toml(prefs.session));
  // Shortcuts convert without an error result, so they bypass `put`; the line stands here to keep
  // their place between session and services.
  root.emplace_back("shortcuts", shortcuts_to_toml(prefs.shortcuts));
  put("services", section_to_toml(prefs.services));
  put("print", serialize_page_setup(prefs.print));
  // With no formatters the key is still written, holding an empty table.
  TableValue formatters;
  for (const auto& [language, command] : prefs.formatters) formatters.emplace_back(language, Value(command));
  root.emplace_back("formatters", std::move(formatters));
  if (error) return std::unexpected(*error);
  return root;
}

}  // namespace penwright::settings
