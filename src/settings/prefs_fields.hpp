// The key tables of the preference sections, one list per section that the writer, the reader, the
// comparison and the merge's list of own keys all walk, so that they cannot disagree.
#pragma once

#include <bit>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "brisa-settings/reading.hpp"
#include "settings/prefs.hpp"

namespace penwright::settings::detail {

// Ties a key's text to the member that holds its value. `T` is part of the type, so the entries of
// one list have different types and must be walked with a generic callback.
template <class S, class T> struct FieldDef {
  std::string_view key;
  T S::*member;
  bool size = false;  // a size rather than a u64 (only the reader's texts differ)
};

template <class S, class T> constexpr FieldDef<S, T> field(std::string_view key, T S::*member) { return {key, member, false}; }
// Where `std::size_t` and `std::uint64_t` are the same type, the member's type cannot say which
// was meant, so a size has to be marked by hand by using this instead of `field`.
template <class S, class T> constexpr FieldDef<S, T> size_field(std::string_view key, T S::*member) {
  return {key, member, true};
}

// Declared without a general definition, so walking a type that has no list below fails to compile
// instead of silently treating it as empty.
template <class S> constexpr auto fields_of();

// The order here is the order in which the keys are written. The reader matches the key texts
// exactly, so changing one makes the value in an existing file an unknown key, and the member
// falls back to its default.
template <> constexpr auto fields_of<Appearance>() {
  using A = Appearance;
  return std::tuple{field("theme", &A::theme), field("font_size", &A::font_size),
                    field("show_toolbar", &A::show_toolbar), field("show_status_bar", &A::show_status_bar),
                    field("show_file_tree", &A::show_file_tree), field("line_numbers", &A::line_numbers),
                    field("whitespace", &A::whitespace), field("line_endings", &A::line_endings),
                    field("highlight_current_line", &A::highlight_current_line),
                    size_field("column_guide", &A::column_guide), field("syntax_highlighting", &A::syntax_highlighting),
                    field("word_wrap", &A::word_wrap), field("folding", &A::folding), field("ruler", &A::ruler),
                    field("document_map", &A::document_map), field("change_marks", &A::change_marks),
                    field("page_breaks", &A::page_breaks), field("line_spacing", &A::line_spacing),
                    field("pin_columns", &A::pin_columns), field("toolbar_large", &A::toolbar_large),
                    field("toolbar_style", &A::toolbar_style), field("show_web_toolbar", &A::show_web_toolbar),
                    field("editor_font_file", &A::editor_font_file)};
}

// `personal_words` is a list rather than an optional, so an empty one is still written, as an
// empty array.
template <> constexpr auto fields_of<Editor>() {
  using E = Editor;
  return std::tuple{size_field("tab_width", &E::tab_width), field("insert_spaces", &E::insert_spaces),
                    field("auto_indent", &E::auto_indent), field("home_first_nonblank", &E::home_first_nonblank),
                    field("grouped_undo", &E::grouped_undo), field("word_chars", &E::word_chars),
                    field("personal_words", &E::personal_words)};
}

// Only `backup_keep` is marked as a size; `large_file_kb` and `recovery_secs` are plain 64-bit
// numbers.
template <> constexpr auto fields_of<Files>() {
  using F = Files;
  return std::tuple{field("fallback_encoding", &F::fallback_encoding),
                    field("new_document_encoding", &F::new_document_encoding),
                    field("default_line_ending", &F::default_line_ending), field("backups", &F::backups),
                    field("backup_suffix", &F::backup_suffix), size_field("backup_keep", &F::backup_keep),
                    field("external_change", &F::external_change),
                    field("trim_trailing_whitespace", &F::trim_trailing_whitespace),
                    field("large_file_kb", &F::large_file_kb), field("recovery_secs", &F::recovery_secs),
                    field("last_tab_closed", &F::last_tab_closed)};
}

// `escape_char` is a single code point in memory but a text in the file, so the default is written
// as "^".
template <> constexpr auto fields_of<Search>() {
  using S = Search;
  return std::tuple{field("dialect", &S::dialect),     field("match_case", &S::match_case),
                    field("whole_word", &S::whole_word), field("wrap", &S::wrap),
                    field("escape_char", &S::escape_char), field("history", &S::history),
                    field("file_patterns", &S::file_patterns)};
}

// The three directories are optionals, and their keys are missing from the written table until
// they hold a path.
template <> constexpr auto fields_of<Session>() {
  using S = Session;
  return std::tuple{field("recent_files", &S::recent_files),   field("recent_projects", &S::recent_projects),
                    field("favorites", &S::favorites),         field("restore_open_files", &S::restore_open_files),
                    field("open_files", &S::open_files),       field("last_open_dir", &S::last_open_dir),
                    field("last_save_dir", &S::last_save_dir), field("last_search_dir", &S::last_search_dir)};
}

// The URLs use a missing key for "none", while `skipped_version` is a plain string and is written
// as "" in that case.
template <> constexpr auto fields_of<Services>() {
  using S = Services;
  return std::tuple{field("forums_url", &S::forums_url),
                    field("products_url", &S::products_url),
                    field("update_url", &S::update_url),
                    field("update_notifications", &S::update_notifications),
                    field("last_update_check", &S::last_update_check),
                    field("skipped_version", &S::skipped_version)};
}

// The order is page_setup_field_index's numbering.
template <> constexpr auto fields_of<PageSetup>() {
  using P = PageSetup;
  // Moving an entry changes the numbers that `page_setup_field_index` returns, as well as the
  // written order.
  return std::tuple{field("paper", &P::paper),         field("landscape", &P::landscape),
                    field("margin_mm", &P::margin_mm), field("font_size", &P::font_size),
                    field("line_numbers", &P::line_numbers), field("header", &P::header),
                    field("mirror_display_font", &P::mirror_display_font), field("printer", &P::printer)};
}

// Calls `f` once per entry, strictly left to right, because the fold uses the comma operator. The
// writer's key order and the field numbering both depend on that. `S` cannot be deduced and must
// be named by the caller. The tuple is a temporary, so a callback must not keep a reference to
// `def` after the walk.
template <class S, class F> constexpr void for_each_field(F&& f) {
  std::apply([&](const auto&... def) { (f(def), ...); }, fields_of<S>());
}

// Comparing bits makes a NaN equal to the same NaN, where == would report a difference every time.
// The price is that 0.0f and -0.0f count as different.
template <class T> bool same_value(const T& a, const T& b) {
  if constexpr (std::is_same_v<T, float>)
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
  else
    return a == b;
}

template <class S> bool section_equal(const S& a, const S& b) {
  bool equal = true;
  // The walk visits every field, but once `equal` is false the && skips the remaining comparisons.
  for_each_field<S>([&](const auto& def) { equal = equal && same_value(a.*def.member, b.*def.member); });
  return equal;
}

}  // namespace penwright::settings::detail
