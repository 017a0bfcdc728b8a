// Reading config.toml's root table into the preferences record, section by section.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "settings/changes.hpp"
#include "settings/prefs_fields.hpp"
#include "settings/prefs_io.hpp"
#include "settings/shortcuts.hpp"
#include "settings/window_model.hpp"

namespace penwright::settings {

namespace bs = brisa::settings;
using toml_edit::TableValue;
using toml_edit::Value;

namespace {

// Picks the reader by the member's type at compile time. Returns nothing on success and the
// failure otherwise, in which case `out` keeps its old value. `def` is needed only for its `size`
// mark.
template <class T, class D> std::optional<bs::ReadFailure> read_field(const Value& value, const D& def, T& out) {
  // Shared ending of the branches: passes on a failed read, or converts the value and stores it.
  auto take = [&](auto result, auto convert) -> std::optional<bs::ReadFailure> {
    if (!result) return result.error();
    out = convert(*result);
    return std::nullopt;
  };
  auto same = [](auto v) { return v; };
  if constexpr (std::is_same_v<T, bool>) {
    return take(bs::read_bool(value), same);
  } else if constexpr (std::is_same_v<T, float>) {
    return take(bs::read_f32(value), same);
  } else if constexpr (std::is_same_v<T, std::uint64_t> || std::is_same_v<T, std::size_t>) {
    return take(bs::read_unsigned(value, def.size), [](std::uint64_t v) { return static_cast<T>(v); });
  } else if constexpr (std::is_same_v<T, std::optional<std::size_t>>) {
    // A key that is present sets the optional; "no column marker" is expressed only by leaving the
    // key out.
    return take(bs::read_unsigned(value, true), [](std::uint64_t v) { return T(static_cast<std::size_t>(v)); });
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::optional<std::string>>) {
    return take(bs::read_text(value), [](std::string v) { return T(std::move(v)); });
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    return take(bs::read_text_list(value), same);
  } else if constexpr (std::is_same_v<T, char32_t>) {
    return take(bs::read_character(value), same);
  } else if constexpr (std::is_same_v<T, ThemeChoice>) {
    // The reader yields the position in `theme_names`, which equals the enumerator's value, so the
    // cast is exact as long as the table and the enumeration keep the same order.
    return take(bs::read_name(value, theme_names), [](std::size_t i) { return static_cast<ThemeChoice>(i); });
  } else {
    // A field of a new type stops the build here until it gets a branch above.
    static_assert(std::is_same_v<T, Paper>);
    return take(bs::read_name(value, paper_names), [](std::size_t i) { return static_cast<Paper>(i); });
  }
}

// Keys are matched exactly; unknown keys are skipped whatever they hold; missing keys keep defaults.
template <class S> bs::ReadResult<S> read_section(const Value& value) {
  auto table = bs::read_table(value);
  if (!table) return std::unexpected(table.error());
  // Starts from the member defaults, which is how keys missing from the file get their values.
  S section{};
  for (const auto& [key, item] : **table) {
    std::optional<bs::ReadFailure> failure;
    // Compares the file's key with every entry of the section's list. "tab_width" matches one
    // entry and is read into that member; "tabwidth" matches none, so `failure` stays empty and
    // the key is skipped.
    detail::for_each_field<S>([&](const auto& def) {
      if (def.key == key) failure = read_field(item, def, section.*def.member);
    });
    // The first unreadable value fails the whole section. Its key is put on the failure's path
    // here and `read_prefs_record` adds the section's, so a bad tab width is reported under
    // editor, then tab_width.
    if (failure) return std::unexpected(bs::under(key, std::move(*failure)));
  }
  return section;
}

// There is no fixed key list: each key is taken as a language name and must hold a text. One entry
// of another type fails the whole table.
bs::ReadResult<std::map<std::string, std::string>> read_formatters(const Value& value) {
  auto table = bs::read_table(value);
  if (!table) return std::unexpected(table.error());
  std::map<std::string, std::string> out;
  for (const auto& [language, command] : **table) {
    auto text = bs::read_text(command);
    if (!text) return std::unexpected(bs::under(language, text.error()));
    out[language] = std::move(*text);
  }
  return out;
}

// A font size that reads as a number can still leave no text or no room: one the zoom commands can
// never reach is brought into the Settings window's range and reported like a reset value.
std::optional<bs::SettingsProblem> keep_font_size_usable(Appearance& appearance) {
  // A copy, because the message below must quote the size that was read after the field has been
  // overwritten.
  const float size = appearance.font_size;
  // A NaN fails both comparisons and so goes on to the correction, as it should.
  if (size >= min_font_size && size <= max_font_size) return std::nullopt;
  // Two ranges are at work: the test above uses `min_font_size` to `max_font_size`, the correction
  // `font_size_min` to `font_size_max`. A size of 0 becomes `font_size_min` and 1e5 becomes
  // `font_size_max`. NaN is handled first because `std::clamp` would return it unchanged.
  appearance.font_size = std::isnan(size) ? Appearance{}.font_size : std::clamp(size, font_size_min, font_size_max);
  return bs::SettingsProblem{
      "appearance", bs::problem_message({fmt::format("found {}, expected a size from {} to {}", size, min_font_size,
                                                     max_font_size),
                                         {"appearance", "font_size"}})};
}

// Where a problem under `key` goes among `problems`, which follow the order of the file's keys.
std::size_t problem_position(const std::vector<std::string>& file_keys,
                             const std::vector<bs::SettingsProblem>& problems, std::string_view key) {
  // A key the file does not contain ranks after all the others.
  const auto rank = [&](std::string_view k) { return std::find(file_keys.begin(), file_keys.end(), k) - file_keys.begin(); };
  // Counting the problems that rank lower gives an insertion index because `problems` is already
  // in file order. With keys editor, appearance, print and problems for editor and print,
  // "appearance" has rank 1, only editor is lower, and the position is 1.
  return static_cast<std::size_t>(std::count_if(problems.begin(), problems.end(),
                                                [&](const bs::SettingsProblem& p) { return rank(p.key) < rank(key); }));
}

}  // namespace

bs::ReadResult<Prefs> read_prefs_record(const TableValue& root) {
  Prefs prefs = default_prefs();
  for (const auto& [key, value] : root) {
    std::optional<bs::ReadFailure> failure;
    // Stores a section that was read, or keeps its failure for the check after the chain. The
    // target is replaced whole, never merged with what it held.
    auto section = [&](auto& target, auto result) {
      if (result)
        target = std::move(*result);
      else
        failure = std::move(result.error());
    };
    // Keys that match no branch, `schema_version` among them, fall through without a failure.
    // `shortcuts` is assigned directly because its reader returns no error.
    if (key == "appearance") section(prefs.appearance, read_section<Appearance>(value));
    else if (key == "editor") section(prefs.editor, read_section<Editor>(value));
    else if (key == "files") section(prefs.files, read_section<Files>(value));
    else if (key == "search") section(prefs.search, read_section<Search>(value));
    else if (key == "session") section(prefs.session, read_section<Session>(value));
    else if (key == "shortcuts") prefs.shortcuts = read_keymap_overrides(value);
    else if (key == "services") section(prefs.services, read_section<Services>(value));
    else if (key == "print") section(prefs.print, read_section<PageSetup>(value));
    else if (key == "formatters") section(prefs.formatters, read_formatters(value));
    if (failure) return std::unexpected(bs::under(key, std::move(*failure)));
  }
  return prefs;
}

PrefsReading read_preferences(const toml_edit::Table& root) {
  // The defaults in table form are what `read_by_sections` puts in place of an unreadable section.
  auto defaults = prefs_to_toml(default_prefs());
  if (!defaults) return {default_prefs(), {}};
  bs::SectionReading sections = bs::read_by_sections(
      root.to_value(), *defaults,
      [](const TableValue& trial) -> std::expected<void, bs::ReadFailure> {
        // The strict reader serves as the test of whether a table is readable. Its record is
        // dropped here; the one that is kept is read afterwards from `sections.working`.
        auto r = read_prefs_record(trial);
        if (!r) return std::unexpected(std::move(r.error()));
        return {};
      },
      "schema_version");
  auto prefs = read_prefs_record(sections.working);
  PrefsReading out{prefs ? std::move(*prefs) : default_prefs(), std::move(sections.problems)};
  // Done after the strict reading rather than inside it: a failure there would reset all of
  // `appearance`, while this changes the one field.
  if (auto problem = keep_font_size_usable(out.prefs.appearance)) {
    // Inserted at its rank instead of appended, so that the problems stay in the order of the
    // file's keys.
    const std::size_t at = problem_position(root.keys(), out.problems, problem->key);
    out.problems.insert(out.problems.begin() + static_cast<std::ptrdiff_t>(at), std::move(*problem));
  }
  return out;
}

std::expected<toml_edit::Document, std::string> prefs_to_document(const Prefs& prefs) {
  auto table = prefs_to_toml(prefs);
  if (!table) return std::unexpected(table.error().message);
  return bs::document_from_table(*table);
}

const std::vector<bs::OwnedTable>& prefs_owned_tables() {
  // Built on the first call and kept for the rest of the program, so the returned reference stays
  // valid.
  static const std::vector<bs::OwnedTable> tables = [] {
    std::vector<bs::OwnedTable> out;
    auto own = [&](std::string key, auto fields) {
      bs::OwnedTable t{{std::move(key)}, {}, false};
      // Taken from the same lists the writer walks. A key such as `printer` is missing from the
      // written table when it has no value but is still named here, which marks it as the record's
      // own and not an unknown key.
      std::apply([&](const auto&... def) { (t.own_keys.emplace_back(def.key), ...); }, fields);
      out.push_back(std::move(t));
    };
    own("appearance", detail::fields_of<Appearance>());
    own("editor", detail::fields_of<Editor>());
    own("files", detail::fields_of<Files>());
    own("search", detail::fields_of<Search>());
    own("session", detail::fields_of<Session>());
    own("services", detail::fields_of<Services>());
    own("print", detail::fields_of<PageSetup>());
    // The languages are not known in advance, so no keys are listed and the flag claims every
    // entry instead.
    out.push_back({{"formatters"}, {}, true});
    return out;
  }();
  return tables;
}

std::expected<void, std::string> merge_prefs_into_document(toml_edit::Document& kept, const Prefs& prefs) {
  // The conversion comes first, so a number TOML cannot hold is reported before `kept` is touched.
  auto table = prefs_to_toml(prefs);
  if (!table) return std::unexpected(table.error().message);
  return bs::merge_into_document(kept, *table, prefs_owned_tables());
}

}  // namespace penwright::settings
