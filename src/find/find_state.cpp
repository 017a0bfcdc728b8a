// The find state's defaults, its query and the texts of query errors.
#include "find/find_state.hpp"

#include <fmt/format.h>

namespace penwright::find {

namespace {

// Both the remembered settings and the comparison in follow_search_settings are built here, so a
// setting left out would change without being noticed.
AppliedSearch applied_from(const settings::Search& s) {
  return {s.dialect, s.escape_char, s.match_case, s.whole_word, s.wrap};
}

}  // namespace

void apply_search_defaults(FindState& state, const settings::Search& search) {
  // Keeps the dialect as the settings spell it, so later comparisons do not depend on how the name
  // was parsed.
  state.applied = applied_from(search);
  state.dialect = search::dialect_from_settings(search.dialect);
  state.match_case = search.match_case;
  state.whole_word = search.whole_word;
  state.wrap = search.wrap;
  state.escape_char = search.escape_char;
}

void follow_search_settings(FindState& state, const settings::Search& search) {
  // Compares with the settings last taken, not with the current options, so what was toggled in
  // the bar lasts until the settings change. A new state has nothing applied, which differs from
  // any settings, and takes its defaults at once.
  if (state.applied != applied_from(search)) apply_search_defaults(state, search);
}

search::SearchQuery make_find_query(const FindState& state, std::string_view word_chars) {
  search::SearchQuery query;
  query.pattern = state.find_text;
  // With no word characters given, the query keeps its own default.
  if (!word_chars.empty()) query.extra_word_chars = std::string(word_chars);
  query.escape_char = state.escape_char;
  query.match_case = state.match_case;
  query.whole_word = state.whole_word;
  query.dot_all = false;
  query.unicode_classes = true;
  query.dialect = state.dialect;
  return query;
}

std::string search_error_message(const search::SearchError& error) {
  switch (error.kind) {
    case search::SearchError::Kind::Empty: return "Enter text to find";
    case search::SearchError::Kind::Stopped: return search::search_error_text(error);
    case search::SearchError::Kind::Invalid:
    case search::SearchError::Kind::Replacement: break;
  }
  // Invalid patterns and bad replacement templates both leave the switch and get this prefix.
  return fmt::format("Invalid expression: {}", search::search_error_text(error));
}

std::string_view dialect_setting_name(search::Dialect dialect) {
  switch (dialect) {
    case search::Dialect::Caret: return "caret";
    case search::Dialect::Unix: return "unix";
    case search::Dialect::Perl: return "perl";
    case search::Dialect::Literal: break;
  }
  // Literal leaves the switch to end here, as would a value outside the enum.
  return "literal";
}

}  // namespace penwright::find
