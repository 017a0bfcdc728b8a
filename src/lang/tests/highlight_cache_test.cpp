// The highlight cache: entry states computed forward, kept per language, cut back after edits.
#include <gtest/gtest.h>

#include "doc/history.hpp"
#include "lang/highlight_cache.hpp"
#include "test_support.hpp"

namespace penwright::lang {
namespace {

// The tests pin down which state each line starts in and how much work the cache does to find out.
// highlight_cache extends entry_states up to the line asked for, warm_highlight_cache does the
// same in slices, and truncate_highlight_cache and follow_edits cut the vector back after a
// change. entry_states[i] belongs to the start of line i, so n lines read give n + 1 states.
// CountingSource records the index of each line fetched, which shows that known lines are not read
// again; its source() captures this, so the object must outlive the LineSource.
struct CountingSource {
  const std::vector<std::string>& lines;
  std::vector<std::uint64_t> reads;
  LineSource source() {
    return [this](std::uint64_t i, std::string&) -> std::string_view {
      reads.push_back(i);
      return lines.at(i);
    };
  }
};

// In C the lines start as Normal, BlockComment, BlockComment, Normal, Normal, and the text ends in
// Normal.
const std::vector<std::string> c_lines = {"int a; /* open", "still", "close */ x", "\"s", "y"};

TEST(DocumentLineSource, ReadsEveryLineInAnyOrder) {
  // Long enough for many chunks, with every terminator and lines that straddle chunk boundaries.
  std::string text;
  // The three terminators take turns, and the two-byte character before each one makes byte and
  // character counts differ.
  const char* ends[] = {"\n", "\r\n", "\r"};
  for (int i = 0; i < 5000; ++i) text += std::string(static_cast<std::size_t>(i * 37 % 300), 'a' + i % 26) + "\u00e9" + ends[i % 3];
  text += "last";
  // The empty text and a text that ends in a terminator cover the smallest documents and an empty
  // last line.
  for (std::string_view body : {std::string_view(text), std::string_view(""), std::string_view("a\r\n")}) {
    auto document = doc::Document::from_text(body, doc::LineEnding::Lf, "UTF-8");
    LineSource lines = document_line_source(document);
    std::string scratch;
    std::uint64_t count = doc::line_count(document);
    for (std::uint64_t l = 0; l < count; ++l) ASSERT_EQ(lines(l, scratch), doc::line_text(document, l)) << l;
    for (std::uint64_t l = count; l-- > 0;) ASSERT_EQ(lines(l, scratch), doc::line_text(document, l)) << l;
    for (std::uint64_t l = 0; l < count; l += 7) ASSERT_EQ(lines(l, scratch), doc::line_text(document, l)) << l;
  }
}

TEST(HighlightCache, ComputesEntryStatesForwardAndOnlyOnce) {
  const LanguageDef& c = language_by_id("c");
  CountingSource counting{c_lines, {}};
  LineSource lines = counting.source();
  HighlightCache cache;
  EXPECT_EQ(highlight_cache(cache, c, 0, lines), LineState::Normal);
  EXPECT_TRUE(counting.reads.empty());
  EXPECT_EQ(highlight_cache(cache, c, 2, lines), LineState::BlockComment);
  EXPECT_EQ(highlight_cache(cache, c, 4, lines), LineState::Normal);  // C strings end with their line
  EXPECT_EQ(highlight_cache(cache, c, 5, lines), LineState::Normal);  // the line count itself is allowed
  EXPECT_EQ(counting.reads, (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
  // An earlier line is answered from the stored states, so the read count stays at 5.
  EXPECT_EQ(highlight_cache(cache, c, 1, lines), LineState::BlockComment);
  EXPECT_EQ(counting.reads.size(), 5u);
  EXPECT_EQ(cache.entry_states.size(), 6u);
  EXPECT_EQ(cache.language_id, "c");
}

TEST(HighlightCache, ALanguageChangeStartsAgainFromLineZero) {
  CountingSource counting{c_lines, {}};
  LineSource lines = counting.source();
  HighlightCache cache;
  highlight_cache(cache, language_by_id("c"), 3, lines);
  EXPECT_EQ(highlight_cache(cache, language_by_id("python"), 2, lines), LineState::Normal);
  EXPECT_EQ(cache.language_id, "python");
  EXPECT_EQ(cache.entry_states.size(), 3u);
  EXPECT_EQ(counting.reads, (std::vector<std::uint64_t>{0, 1, 2, 0, 1}));
}

TEST(HighlightCache, WarmsInSlicesWithTheSameStates) {
  const LanguageDef& rust = language_by_id("rust");
  std::vector<std::string> lines;
  // Rust strings run on over line ends, so the mix carries open strings and open comments across
  // the slice borders.
  for (int i = 0; i < 1000; ++i) lines.push_back(i % 7 == 0 ? "let s = \"open" : i % 11 == 0 ? "/* c" : "x */ \" y");
  HighlightCache whole;
  HighlightCache sliced;
  highlight_cache(whole, rust, 1000, test::list_source(lines));
  int calls = 0;
  while (!warm_highlight_cache(sliced, rust, 1000, test::list_source(lines), 64)) ++calls;
  // Fifteen slices cover 960 lines and return false; the sixteenth does the last 40 and returns
  // true, which the loop does not count.
  EXPECT_EQ(calls, 15);  // 1000 lines in slices of 64
  EXPECT_EQ(sliced.entry_states, whole.entry_states);
  EXPECT_TRUE(warm_highlight_cache(sliced, rust, 10, test::list_source(lines), 0));
}

TEST(HighlightCache, TruncationKeepsTheStatesUpToTheChangedLine) {
  HighlightCache cache;
  highlight_cache(cache, language_by_id("c"), 5, test::list_source(c_lines));
  truncate_highlight_cache(cache, 2);
  EXPECT_EQ(cache.entry_states.size(), 3u);
  truncate_highlight_cache(cache, 10);
  EXPECT_EQ(cache.entry_states.size(), 3u);
  // Adding 1 to this value would wrap to 0, so the cut must cope with it and leave the states as
  // they are.
  truncate_highlight_cache(cache, UINT64_MAX);
  EXPECT_EQ(cache.entry_states.size(), 3u);
  truncate_highlight_cache(cache, 0);
  EXPECT_EQ(cache.entry_states.size(), 1u);
}

TEST(HighlightCache, FollowsADocumentsEditsFromItsChangeLog) {
  const LanguageDef& c = language_by_id("c");
  auto document = doc::Document::from_text("a\n/* b\nc\nd */\ne\nf\n", doc::LineEnding::Lf, "UTF-8");
  LineSource lines = document_line_source(document);
  HighlightCache cache;
  EXPECT_EQ(highlight_cache(cache, c, 4, lines), LineState::Normal);
  EXPECT_EQ(highlight_cache(cache, c, 3, lines), LineState::BlockComment);
  follow_edits(cache, document);
  EXPECT_EQ(cache.entry_states.size(), 5u);  // nothing changed yet

  // Closing the comment on line 2 changes the states from line 3 on.
  doc::replace_ranges(document, doc::TransactionKind::Standalone, {{8, 8}}, {"*/"});
  follow_edits(cache, document);
  EXPECT_EQ(cache.entry_states.size(), 3u);
  EXPECT_EQ(cache.revision, document.revision);
  EXPECT_EQ(highlight_cache(cache, c, 3, lines), LineState::Normal);

  // Two edits, the lower one second: the cut follows the lowest line of both.
  doc::replace_ranges(document, doc::TransactionKind::Standalone, {{16, 16}}, {"x"});
  doc::replace_ranges(document, doc::TransactionKind::Standalone, {{0, 0}}, {"/*"});
  follow_edits(cache, document);
  EXPECT_EQ(cache.entry_states.size(), 1u);
  EXPECT_EQ(highlight_cache(cache, c, 2, lines), LineState::BlockComment);

  // A cache that fell behind the log's reach starts again from line 0.
  highlight_cache(cache, c, 6, lines);
  HighlightCache stale = cache;
  stale.revision = 0;
  for (int i = 0; i < 300; ++i) doc::replace_ranges(document, doc::TransactionKind::Standalone, {{20, 20}}, {"y"});
  follow_edits(stale, document);
  EXPECT_EQ(stale.entry_states.size(), 1u);
}

}  // namespace
}  // namespace penwright::lang
