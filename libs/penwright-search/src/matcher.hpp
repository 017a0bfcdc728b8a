// The matching loop shared by find_in_range and replace_all_in_range: one match data per call,
// the calling thread's JIT stack, and UTF-8 validated by the first match only.
#pragma once

#include <pcre2.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "penwright-search/search.hpp"

namespace penwright::search::detail {

struct CompiledCode {
  pcre2_code* code = nullptr;
  bool jit = false;                // JIT compilation succeeded
  bool matches_invalid_utf = false;  // compiled with PCRE2_MATCH_INVALID_UTF: no check needed
  std::size_t max_lookbehind = 0;   // characters
  CompiledCode(pcre2_code* compiled, bool jit_compiled);
  CompiledCode(const CompiledCode&) = delete;
  CompiledCode& operator=(const CompiledCode&) = delete;
  ~CompiledCode() { pcre2_code_free(code); }
};

std::string pcre2_message(int error_code);

// A position limited to the text and moved forward to a character boundary.
std::size_t limit_to_boundary(std::string_view text, std::size_t position);
// Past an empty match at `position`: one character on, CR LF counting as one.
std::size_t step_past_empty(std::string_view text, std::size_t position);

class Matcher {
public:
  // `subject_valid`: the caller has checked the subject's UTF-8 already.
  Matcher(const CompiledSearch& search, std::string_view subject, bool subject_valid = false);
  Matcher(const Matcher&) = delete;
  Matcher& operator=(const Matcher&) = delete;
  ~Matcher();

  // The first match at or after `from`, written into `match`. False for no match and for an
  // error, which error() then holds.
  bool find(std::size_t from, SearchMatch& match);
  const std::optional<SearchError>& error() const { return error_; }

  // find() on a subject that is a window of a longer valid text: `partial` when the attempt reached
  // the window's end, so that more text could change the answer (PCRE2_PARTIAL_HARD).
  enum class Found { match, none, partial };
  Found find_in_window(std::size_t from, SearchMatch& match);

private:
  bool subject_is_valid(std::size_t from) const;
  void read_match(int rc, SearchMatch& match) const;

  const CompiledCode* search_code_;
  const pcre2_code* code_;
  bool jit_;
  std::string_view subject_;
  pcre2_match_data* data_;
  pcre2_match_context* context_;
  std::size_t group_count_;
  bool validated_ = false;
  std::optional<SearchError> error_;
};

// Calls on_match(const SearchMatch&) for every successive match of [start, end); the range end is
// the end of the subject. An on_match that returns bool ends the scan by answering false. Returns the error that stopped the scan, if any.
template <typename OnMatch>
std::optional<SearchError> scan_range(const CompiledSearch& search, std::string_view text, std::size_t start,
                                      std::size_t end, OnMatch&& on_match, bool text_valid = false) {
  end = limit_to_boundary(text, end);
  start = std::min(limit_to_boundary(text, start), end);
  const std::string_view subject = text.substr(0, end);
  Matcher matcher(search, subject, text_valid);
  SearchMatch match;
  std::size_t p = start;
  while (p <= end && matcher.find(p, match)) {
    if constexpr (std::is_same_v<std::invoke_result_t<OnMatch&, const SearchMatch&>, bool>) {
      if (!on_match(static_cast<const SearchMatch&>(match))) break;
    } else {
      on_match(static_cast<const SearchMatch&>(match));
    }
    if (!match.empty()) {
      p = match.end;
    } else if (match.start < end) {
      p = step_past_empty(subject, match.start);
    } else {
      break;
    }
  }
  return matcher.error();
}

}  // namespace penwright::search::detail
