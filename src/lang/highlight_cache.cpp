// Filling the highlight cache forward and cutting it back after edits.
#include "lang/highlight_cache.hpp"

#include <algorithm>

namespace penwright::lang {
namespace {

// Leaves at least entry 0 in place, which `fill` depends on: it computes `states.size() - 1`, and
// that would wrap around on an empty vector.
void prepare(HighlightCache& cache, const LanguageDef& lang) {
  if (cache.language_id != lang.id) {
    cache.entry_states.clear();
    cache.language_id = lang.id;
  }
  if (cache.entry_states.empty()) cache.entry_states.push_back(LineState::Normal);
}

// Adds entries until `line` has one or `budget` lines were tokenized.
void fill(HighlightCache& cache, const LanguageDef& lang, std::uint64_t line, const LineSource& lines,
          std::uint64_t budget) {
  std::vector<LineState>& states = cache.entry_states;
  if (states.size() > line) return;
  std::uint64_t target = std::min<std::uint64_t>(line, states.size() - 1 + budget);
  states.reserve(static_cast<std::size_t>(target + 1));
  std::string scratch;
  // Entry k + 1 is the state line k ends in, so states can only be added in order.
  for (std::uint64_t k = states.size() - 1; k < target; ++k)
    states.push_back(line_exit_state(lang, lines(k, scratch), states[static_cast<std::size_t>(k)]));
}

}  // namespace

LineState highlight_cache(HighlightCache& cache, const LanguageDef& lang, std::uint64_t line, const LineSource& lines) {
  prepare(cache, lang);
  // A budget of `line` is always enough, as at least entry 0 is known, so the index below exists.
  fill(cache, lang, line, lines, line);
  return cache.entry_states[static_cast<std::size_t>(line)];
}

bool warm_highlight_cache(HighlightCache& cache, const LanguageDef& lang, std::uint64_t line, const LineSource& lines,
                          std::uint64_t max_lines) {
  prepare(cache, lang);
  fill(cache, lang, line, lines, max_lines);
  return cache.entry_states.size() > line;
}

void truncate_highlight_cache(HighlightCache& cache, std::uint64_t line) {
  // Only ever shrinks: `resize` past the end would invent states. Entry `line` survives because it
  // depends only on the lines before it.
  if (!cache.entry_states.empty() && line < cache.entry_states.size() - 1)
    cache.entry_states.resize(static_cast<std::size_t>(line + 1));
}

void follow_edits(HighlightCache& cache, const doc::Document& document) {
  if (document.revision == cache.revision) return;
  const auto& log = document.change_log;
  // The first change needed is cache.revision + 1. At revision 7, a log starting at 8 is complete,
  // while one starting at 9 has lost a change.
  bool reaches_back = document.revision > cache.revision && !log.empty() && log.front().revision <= cache.revision + 1;
  if (!reaches_back) {
    truncate_highlight_cache(cache, 0);
  } else {
    std::uint64_t lowest = UINT64_MAX;
    for (const doc::LineChange& change : log)
      if (change.revision > cache.revision) lowest = std::min(lowest, change.line);
    if (lowest != UINT64_MAX) truncate_highlight_cache(cache, lowest);
  }
  cache.revision = document.revision;
}

}  // namespace penwright::lang
