// Runs of the aspell program: a check that lists the misspelt words of a text, and the suggestions
// for one word. No toolkit.
#pragma once

#include <atomic>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace penwright::spelling {

inline constexpr std::string_view aspell_missing = "Spell check needs the aspell program, which is not installed";

// aspell from PATH with "--encoding=utf-8" before `args`, fed `input` while both outputs drain, in
// its own process group. Setting `stop` ends the group; `group` holds it while aspell runs. Gives
// standard output, or the text the user sees.
std::expected<std::string, std::string> run_aspell(const std::vector<std::string>& args, std::string_view input,
                                                   const std::atomic<bool>& stop, std::atomic<int>& group);

// The suggestions after the first ": " of the first "&" line, split at ", ".
std::vector<std::string> parse_suggestions(std::string_view output);

// aspell's suggestions for `word`, on the calling thread, at most `suggestion_limit` long: the word
// goes in as text only, never as a pipe-mode command. Any failure gives none.
inline constexpr int suggestion_limit_ms = 2000;
std::vector<std::string> suggest_words(std::string_view word);

}  // namespace penwright::spelling
