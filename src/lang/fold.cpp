// Fold ranges by bracket depth or by indentation, one region at a time or for every line at once.
#include "lang/fold.hpp"

#include <algorithm>

#include "doc/grapheme.hpp"
#include "lang/chars.hpp"

namespace penwright::lang {
namespace {

struct Indent {
  bool blank = true;
  std::uint64_t width = 0;
};

// Display width of the leading White_Space; blank when the line holds nothing else.
Indent measure_indent(std::string_view line, std::uint64_t tab_width) {
  std::uint64_t tab = std::max<std::uint64_t>(tab_width, 1);
  std::uint64_t column = 0;
  std::size_t pos = 0;
  bool simple = true;  // only spaces and tabs so far
  while (pos < line.size()) {
    std::size_t next = pos;
    char32_t c = next_char(line, next);
    if (!is_white_space(c)) break;
    if (c == ' ')
      ++column;
    else if (c == '\t')
      column = (column / tab + 1) * tab;
    else
      simple = false;
    pos = next;
  }
  if (pos == line.size()) return {};
  return {false, simple ? column : doc::text_display_width(line.substr(0, pos), tab, 0)};
}

std::uint64_t window_end(std::uint64_t start, std::uint64_t scan_limit, std::uint64_t line_count) {
  return scan_limit >= line_count - start ? line_count : start + scan_limit;
}

}  // namespace

bool folds_by_brackets(const LanguageDef& lang) {
  std::string_view id = lang.id;
  return lang.line_comment == "//" || id == "css" || id == "powershell" || id == "json" || id == "perl";
}

std::int32_t bracket_depth(std::string_view line) {
  // Every char that matters is ASCII and UTF-8 never repeats an ASCII byte inside a longer char, so
  // bytes serve as chars here.
  std::int32_t depth = 0;
  char quote = 0;
  char previous = 0;
  for (char c : line) {
    if (quote != 0) {
      if (c == quote && previous != '\\') quote = 0;
    } else if (c == '"' || c == '\'' || c == '`') {
      quote = c;
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      --depth;
    } else if (c == '/' && previous == '/') {
      break;
    }
    previous = c;
  }
  return depth;
}

std::optional<std::uint64_t> find_fold_range(const LanguageDef& lang, const LineSource& lines, std::uint64_t start,
                                             std::uint64_t line_count, std::uint64_t tab_width,
                                             std::uint64_t scan_limit) {
  if (start >= line_count) return std::nullopt;
  std::string scratch;
  std::string_view first = lines(start, scratch);
  Indent head = measure_indent(first, tab_width);
  if (head.blank) return std::nullopt;
  std::uint64_t stop = window_end(start, scan_limit, line_count);
  if (folds_by_brackets(lang)) {
    std::int64_t depth = bracket_depth(first);
    if (depth <= 0) return std::nullopt;
    for (std::uint64_t l = start + 1; l < stop; ++l) {
      depth += bracket_depth(lines(l, scratch));
      if (depth <= 0) return std::max(l - 1, start + 1);
    }
    return std::nullopt;
  }
  std::optional<std::uint64_t> end;
  for (std::uint64_t l = start + 1; l < stop; ++l) {
    Indent in = measure_indent(lines(l, scratch), tab_width);
    if (in.blank) continue;
    if (in.width <= head.width) break;
    end = l;
  }
  return end;
}

std::vector<std::optional<std::uint64_t>> fold_range_ends(const LanguageDef& lang, const LineSource& lines,
                                                          std::uint64_t line_count, std::uint64_t tab_width,
                                                          std::uint64_t scan_limit) {
  auto count = static_cast<std::size_t>(line_count);
  std::vector<std::optional<std::uint64_t>> ends(count);
  std::vector<Indent> indents(count);
  std::string scratch;
  // Brackets: with running totals P (P[0] = 0, P[i + 1] = P[i] + depth of line i), the region from s
  // ends at the first line L > s with P[L + 1] <= P[s]. Indentation: at the last non-blank line before
  // the first non-blank one indented no deeper than s. Both are "next value at or below" searches,
  // answered for all lines by one pass with a stack.
  std::vector<std::int64_t> key;
  bool brackets = folds_by_brackets(lang);
  key.reserve(count + 1);
  if (brackets) key.push_back(0);
  for (std::size_t i = 0; i < count; ++i) {
    std::string_view text = lines(i, scratch);
    indents[i] = measure_indent(text, tab_width);
    if (brackets)
      key.push_back(key.back() + bracket_depth(text));
    else
      key.push_back(indents[i].blank ? 0 : static_cast<std::int64_t>(indents[i].width));
  }

  constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::vector<std::size_t> next_at_or_below(key.size(), none);
  std::vector<std::size_t> stack;
  for (std::size_t j = 0; j < key.size(); ++j) {
    if (!brackets && indents[j].blank) continue;
    while (!stack.empty() && key[j] <= key[stack.back()]) {
      next_at_or_below[stack.back()] = j;
      stack.pop_back();
    }
    stack.push_back(j);
  }

  if (brackets) {
    for (std::size_t s = 0; s < count; ++s) {
      if (indents[s].blank || key[s + 1] - key[s] <= 0 || next_at_or_below[s] == none) continue;
      std::uint64_t l = next_at_or_below[s] - 1;
      if (l < window_end(s, scan_limit, line_count)) ends[s] = std::max<std::uint64_t>(l - 1, s + 1);
    }
    return ends;
  }
  // last_non_blank_before[x]: the last non-blank line below x, or none.
  std::vector<std::size_t> last_non_blank_before(count + 1, none);
  for (std::size_t x = 1; x <= count; ++x)
    last_non_blank_before[x] = indents[x - 1].blank ? last_non_blank_before[x - 1] : x - 1;
  for (std::size_t s = 0; s < count; ++s) {
    if (indents[s].blank) continue;
    std::uint64_t stop = std::min<std::uint64_t>(next_at_or_below[s] == none ? count : next_at_or_below[s],
                                                 window_end(s, scan_limit, line_count));
    std::size_t end = last_non_blank_before[static_cast<std::size_t>(stop)];
    if (end != none && end > s) ends[s] = end;
  }
  return ends;
}

std::vector<FoldRange> collapse_all_folds(const LanguageDef& lang, const LineSource& lines, std::uint64_t line_count,
                                          std::uint64_t tab_width) {
  auto ends = fold_range_ends(lang, lines, line_count, tab_width, collapse_all_scan_limit);
  std::vector<FoldRange> folds;
  for (std::uint64_t l = 0; l < line_count;) {
    if (const auto& end = ends[static_cast<std::size_t>(l)]) {
      folds.push_back({l, *end});
      l = *end + 1;
    } else {
      ++l;
    }
  }
  return folds;
}

}  // namespace penwright::lang
