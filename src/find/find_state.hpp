// The find bar's state of a window: what it searches for, its options, its message and the matches
// it highlights in the active document. Plain data; the operations on the App live beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <penwright-search/query.hpp>
#include <penwright-search/search.hpp>

#include "doc/selection.hpp"
#include "editor/view_state.hpp"
#include "find/replace_all_job.hpp"
#include "settings/prefs.hpp"

namespace penwright::find {

inline constexpr std::size_t max_highlights = 20000;

struct FindMessage {
  std::string text;
  bool is_error = false;
  friend bool operator==(const FindMessage&, const FindMessage&) = default;
};

// What the highlights and the count were computed from.
struct HighlightKey {
  std::string pattern;
  std::uint64_t document_id = 0;
  std::uint64_t revision = 0;
  search::Dialect dialect = search::Dialect::Literal;
  bool match_case = false;
  bool whole_word = false;
  friend bool operator==(const HighlightKey&, const HighlightKey&) = default;
};

// The Search settings the state last took its defaults from.
struct AppliedSearch {
  std::string dialect;
  char32_t escape_char = U'^';
  bool match_case = false;
  bool whole_word = false;
  bool wrap = true;
  friend bool operator==(const AppliedSearch&, const AppliedSearch&) = default;
};

struct FindState {
  std::string find_text;
  std::string replacement;
  std::vector<editor::CharRange> highlights;  // ascending, start < end, at most max_highlights
  std::optional<FindMessage> message;
  std::optional<search::SearchQuery> last_query;
  std::optional<std::vector<doc::Selection>> saved_selections;  // kept for the incremental search
  std::optional<HighlightKey> highlight_key;
  char32_t escape_char = U'^';
  bool open = false;
  bool replace_mode = false;
  bool match_case = false;
  bool whole_word = false;
  bool wrap = true;
  bool in_selection = false;
  bool highlight_selected = false;
  bool focus_request = false;
  search::Dialect dialect = search::Dialect::Literal;
  // The incremental search keeps its typed prefixes out of the search history: the text is stored
  // once an explicit search runs or the bar closes, and it leaves one navigation entry.
  bool history_pending = false;
  bool incremental_navigated = false;
  std::optional<AppliedSearch> applied;
  // The active document's text in one piece for the highlight pass, kept between passes so that
  // recounting a large document after each edit reuses its pages.
  std::string highlight_text;
  // A Replace All under way in the document it started on; the bar shows its progress.
  std::optional<ReplaceAllJob> replace_job;
  std::function<void()> repaint;  // safe from any thread; the App sets it
};

// Copies the Search settings' dialect, flags and escape character into the state.
void apply_search_defaults(FindState& state, const settings::Search& search);
// apply_search_defaults again when the settings differ from what the state last took.
void follow_search_settings(FindState& state, const settings::Search& search);
search::SearchQuery make_find_query(const FindState& state, std::string_view word_chars);
// "Enter text to find", "Invalid expression: {}", or a stopped search's own text.
std::string search_error_message(const search::SearchError& error);
// "literal", "caret", "unix" or "perl", as the Search settings store it.
std::string_view dialect_setting_name(search::Dialect dialect);

}  // namespace penwright::find
