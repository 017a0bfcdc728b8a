// Two list builders that other features call with their own data: the attribute summary of a
// markup element in the structure tree, and the replacement texts of a scripted replace.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <penwright-search/replace.hpp>

namespace penwright::app {

// name="value" for each of the first `n` attributes, the value cut to its first 24 characters.
std::vector<std::string> attribute_summaries(const std::vector<std::pair<std::string, std::string>>& attributes,
                                             std::size_t n);

// One replacement text per match, in order; with `preserve_case` each takes the letter case of its
// match. A match off the subject's characters is a Stopped error: no texts, so nothing is replaced.
std::expected<std::vector<std::string>, search::SearchError> replacement_texts(
    const search::ParsedReplacement& replacement, std::string_view subject,
    const std::vector<search::SearchMatch>& matches, bool preserve_case);

}  // namespace penwright::app
