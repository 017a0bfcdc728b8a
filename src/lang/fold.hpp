// Fold ranges: where a foldable region that starts at a line ends, by bracket depth or indentation.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "lang/language.hpp"
#include "lang/line_source.hpp"

namespace penwright::lang {

// Scan limits of the callers: the gutter and the fold toggle look 3000 lines down, collapse-all 20000.
inline constexpr std::uint64_t gutter_fold_scan_limit = 3000;
inline constexpr std::uint64_t collapse_all_scan_limit = 20000;

// A fold hides lines start + 1 to end inclusive.
struct FoldRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  friend bool operator==(const FoldRange&, const FoldRange&) = default;
};

// Whether the language folds by brackets (C-like syntax) rather than by indentation.
bool folds_by_brackets(const LanguageDef& lang);

// Unclosed ( [ { minus closers outside "..." '...' and `...` quotes, up to a // comment. Quotes end
// with the line.
std::int32_t bracket_depth(std::string_view line);

// The end line of the region starting at `start`, looking at most `scan_limit` - 1 lines below it;
// nothing when no region starts there. Reads each line once.
std::optional<std::uint64_t> find_fold_range(const LanguageDef& lang, const LineSource& lines, std::uint64_t start,
                                             std::uint64_t line_count, std::uint64_t tab_width,
                                             std::uint64_t scan_limit);

// find_fold_range for every start line at once, reading each line once: entry s is the region's end
// for start line s. Linear in the line count whatever the scan limit.
std::vector<std::optional<std::uint64_t>> fold_range_ends(const LanguageDef& lang, const LineSource& lines,
                                                          std::uint64_t line_count, std::uint64_t tab_width,
                                                          std::uint64_t scan_limit);

// The folds collapse-all makes: from line 0, every region found, going on after its end line, so
// regions nested in a folded one are not folded separately.
std::vector<FoldRange> collapse_all_folds(const LanguageDef& lang, const LineSource& lines, std::uint64_t line_count,
                                          std::uint64_t tab_width);

}  // namespace penwright::lang
