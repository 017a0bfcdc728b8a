// Paragraph reflow, fill, alignment, joining and breaking of long lines. Pure functions; a
// paragraph is a run of lines that are not blank (blank: only White_Space).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace penwright::text {

struct ParagraphOptions {
  std::uint64_t wrap_width = 80;  // display columns
  std::uint64_t tab_width = 4;    // 0 counts as 1
  bool hyphen_breaks = false;     // a word may break after an inner "-"
};

enum class AlignMode : std::uint8_t { Left = 0, Right = 1, Center = 2 };

std::string reformat_paragraphs(std::string_view text, const ParagraphOptions& options);
std::string fill_paragraphs(std::string_view text, const ParagraphOptions& options);
std::string align_lines(std::string_view text, AlignMode mode, std::uint64_t margin, const ParagraphOptions& options);
std::string join_paragraph_lines(std::string_view text);
std::string break_long_lines(std::string_view text, const ParagraphOptions& options);
// The pieces of `text` between runs of White_Space.
std::vector<std::string_view> white_space_words(std::string_view text);

// The greedy breaker: output lines as lists of words; W1 for the first line, W2 for the others.
std::vector<std::vector<std::string_view>> wrap_words(const std::vector<std::string_view>& words, std::uint64_t first_width,
                                                      std::uint64_t other_width, std::uint64_t tab_width,
                                                      bool hyphen_breaks);

std::uint64_t paragraph_display_width(std::string_view text, std::uint64_t tab_width);
// The byte length of the leading spaces and tabs.
std::size_t leading_blank_len(std::string_view line);

}  // namespace penwright::text
