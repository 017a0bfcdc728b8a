// The per-document highlight cache: the state each line starts in, up to the furthest line asked for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "doc/document.hpp"
#include "lang/language.hpp"
#include "lang/line_source.hpp"
#include "lang/tokenizer.hpp"

namespace penwright::lang {

// One per open document, kept in its map entry and shared by every pane that shows it; UI thread only.
// Tokens are never stored: painting asks for a line's entry state and tokenizes that line again.
struct HighlightCache {
  std::string language_id;              // the language the states belong to
  std::vector<LineState> entry_states;  // entry k: the state line k starts in; entry 0 is Normal
  std::uint64_t revision = 0;           // the document revision whose edits have been cut back
};

// The entry state of `line` (at most the line count), tokenizing and remembering the lines before it
// that are missing. A different language empties the cache first.
LineState highlight_cache(HighlightCache& cache, const LanguageDef& lang, std::uint64_t line, const LineSource& lines);

// Like highlight_cache, but computes at most `max_lines` missing states per call, so a jump far down
// a long document can be spread over frames. True when the entry state of `line` is known.
bool warm_highlight_cache(HighlightCache& cache, const LanguageDef& lang, std::uint64_t line, const LineSource& lines,
                          std::uint64_t max_lines);

// Line `line` and later ones changed: keeps entries 0 to `line` and drops the rest.
void truncate_highlight_cache(HighlightCache& cache, std::uint64_t line);

// Cuts the cache back to the lowest line changed since cache.revision, read from the document's
// change log, and records the document's revision. When the log no longer reaches back that far,
// only entry 0 stays.
void follow_edits(HighlightCache& cache, const doc::Document& document);

}  // namespace penwright::lang
