/*
 * Checks when PreviewSource prepares its content again and when it hands back what it has. The
 * first test covers small texts, whose result is there from the same call; the second covers a
 * text above the job threshold, which has to be polled for.
 */
#include "preview/preview_source.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace penwright::preview {
namespace {

TEST(PreviewSource, ParsesAgainOnlyWhenTheDocumentRevisionOrLanguageChanges) {
  PreviewSource source;
  const rope::Rope text("# A\n");
  const auto* first = source.update({1, 1, PreviewKind::Markdown}, text, {});
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->blocks, (std::vector<MarkdownBlock>{Heading{"A", 1}}));
  const auto generation = source.generation();
  // The text differs but the key is the same, so the same content comes back: the key decides, not
  // the text.
  EXPECT_EQ(source.update({1, 1, PreviewKind::Markdown}, rope::Rope("# B\n"), {}), first);
  EXPECT_EQ(source.generation(), generation);
  EXPECT_EQ(source.update({1, 2, PreviewKind::Markdown}, rope::Rope("# B\n"), {})->blocks,
            (std::vector<MarkdownBlock>{Heading{"B", 1}}));
  // The revision stays at 2 and only the kind changes. The blank second paragraph gives no line.
  EXPECT_EQ(source.update({1, 2, PreviewKind::Html}, rope::Rope("<p>x</p><p> </p>"), {})->html_lines,
            (std::vector<std::string>{"x"}));
  EXPECT_GT(source.generation(), generation);
}

TEST(PreviewSource, ALargeTextIsPreparedOnAJobWhileThePreviousResultShows) {
  PreviewSource source;
  // Ten characters above the threshold, even before the heading is put in front.
  std::string big(preview_job_threshold + 10, 'x');
  big.insert(0, "# Big\n");
  std::atomic<int> repaints = 0;
  const auto repaint = [&] { ++repaints; };
  EXPECT_EQ(source.update({7, 1, PreviewKind::Markdown}, rope::Rope(big), repaint), nullptr);
  EXPECT_TRUE(source.preparing());
  const PreviewContent* shown = nullptr;
  // Polls for at most 500 * 2 ms, about a second, so a job that never ends fails the test and does
  // not hang it.
  for (int i = 0; i < 500 && !shown; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    shown = source.update({7, 1, PreviewKind::Markdown}, rope::Rope(big), repaint);
  }
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(std::get<Heading>(shown->blocks.front()).text, "Big");
  // The many polls with the same key ask for no further repaints; the one job accounts for one.
  EXPECT_EQ(repaints, 1);
  // An edit: the old blocks stay until the job for the new revision ends.
  big.replace(2, 3, "New");
  EXPECT_EQ(source.update({7, 2, PreviewKind::Markdown}, rope::Rope(big), repaint), shown);
  const PreviewContent* next = shown;
  for (int i = 0; i < 500 && next == shown; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    next = source.update({7, 2, PreviewKind::Markdown}, rope::Rope(big), repaint);
  }
  EXPECT_EQ(std::get<Heading>(next->blocks.front()).text, "New");
}

}  // namespace
}  // namespace penwright::preview
