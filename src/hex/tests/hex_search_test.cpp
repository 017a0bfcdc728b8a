// Byte patterns, offsets, and the background search through its own interface.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "hex/hex_input.hpp"
#include "hex/hex_search.hpp"
#include "platform/testing/support.hpp"
#include "test_files.hpp"

namespace penwright::hex {
namespace {

using platform::testing::TempDir;
using platform::testing::write_text;

// Checks how patterns and offsets are parsed, then runs searches over bytes in memory and over
// files. A spawned search sits in the view's `search` until a poll takes its answer, which sets
// the status and, on a match, moves the caret; the next search starts after that caret, so the
// order of calls matters. Two tests go below this path: one runs the file job directly, the other
// feeds the view a hand-made channel.
ByteBuffer b(std::string_view s) { return ByteBuffer(s.begin(), s.end()); }

TEST(HexPattern, HexFormsAndLiteralText) {
  // Only a closed pair of angle brackets or a lower-case 0x prefix selects hex; "0X4142" and "<41"
  // are searched as literal text. Blanks around the pattern are trimmed, the wide U+3000 included,
  // so a blank pattern comes out empty.
  const std::pair<std::string_view, ByteBuffer> cases[] = {
      {"<41 42>", {0x41, 0x42}},  {"0x4142", {0x41, 0x42}}, {"AB", {0x41, 0x42}},
      {"0X4142", b("0X4142")},    {"<", {0x3C}},            {"  <de\tAD be>\u3000", {0xDE, 0xAD, 0xBE}},
      {"0x 41 42", {0x41, 0x42}}, {"<41", b("<41")},        {"caf\u00e9", b("caf\u00e9")},
      {" \n", {}},
  };
  for (const auto& [text, bytes] : cases) {
    auto parsed = parse_hex_pattern(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(*parsed, bytes) << text;
  }
  // Once the form says hex, bad digits are an error and not literal text. "<4 1 4>" fails because
  // it holds three digits.
  for (std::string_view bad : {"<414>", "0x4G", "<4 1 4>", "0x1"})
    EXPECT_EQ(parse_hex_pattern(bad).error(), "Hex patterns need pairs of hex digits") << bad;
}

TEST(HexOffset, ParsesHexAndDecimalForms) {
  for (std::string_view text : {"0x1F", "0X1F", "1Fh", "1FH", "31", "+31", " 31 ", "0x+1F"})
    EXPECT_EQ(parse_offset(text), 31u) << text;
  EXPECT_EQ(parse_offset("18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(parse_offset("0xFFFFFFFFFFFFFFFF"), UINT64_MAX);
  // Values one above the 64-bit maximum are refused, not wrapped to 0. A bare "1F" fails because
  // only a 0x prefix or an h suffix makes a number hex.
  for (std::string_view text : {"-5", "x", "0x", "h", "", "+", "18446744073709551616", "0x10000000000000000", "1F",
                                "3 1", "++3"})
    EXPECT_FALSE(parse_offset(text)) << text;
}

// Polls as the view does once per frame, until the search has answered.
void wait_for_answer(HexView& view) {
  // Bounded to some ten seconds of sleeping, so a search that never answers fails the test and
  // does not hang it.
  for (int i = 0; i < 5000 && view.search; ++i) {
    poll_hex_search(view);
    if (view.search) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A fatal assertion leaves only this helper; the calling test still runs its remaining checks.
  ASSERT_FALSE(view.search);
}

TEST(HexSearch, FindsFromTheByteAfterTheCaretOverlapsIncluded) {
  // "aa" occurs at 0, 1, 4, 5 and 6. The caret starts on 0 and the search on 1, so the match at 0
  // is skipped.
  HexView view = new_hex_view(b("aaaXaaaa"));
  // Shared with the detached job, which requests its repaint just after it sends the answer.
  auto repaints = std::make_shared<std::atomic<int>>(0);
  spawn_hex_search(view, b("aa"), [repaints] { ++*repaints; });
  EXPECT_TRUE(view.status == "Searching…" || view.status->starts_with("Searching"));
  wait_for_answer(view);
  EXPECT_EQ(view.status, "Found at 0x1");
  EXPECT_EQ(view.caret, 1u);
  EXPECT_EQ(view.anchor, 1u);  // no bytes selected; Shift with a motion selects from the match
  // The answer can be polled before the job has called its repaint, so the count may still be 0
  // here.
  for (int waited = 0; repaints->load() == 0 && waited < 3000; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GE(repaints->load(), 1);
  spawn_hex_search(view, b("aa"), {});
  wait_for_answer(view);
  EXPECT_EQ(view.caret, 4u);
  spawn_hex_search(view, b("aa"), {});
  wait_for_answer(view);
  EXPECT_EQ(view.caret, 5u);
  spawn_hex_search(view, b("aa"), {});
  wait_for_answer(view);
  EXPECT_EQ(view.caret, 6u);  // ends at the last byte
  // The search starts at 7 with one byte left; it does not wrap round to the earlier matches.
  spawn_hex_search(view, b("aa"), {});
  wait_for_answer(view);
  EXPECT_EQ(view.status, "No match after the cursor");
  EXPECT_EQ(view.caret, 6u);
}

TEST(HexSearch, AnEmptyPatternDoesNothing) {
  HexView view = new_hex_view(b("abc"));
  spawn_hex_search(view, {}, {});
  EXPECT_FALSE(view.search);
  EXPECT_FALSE(view.status);
}

TEST(HexSearch, AnAnswerAboutOlderBytesIsDropped) {
  HexView view = new_hex_view(b("....needle"));
  spawn_hex_search(view, b("needle"), {});
  view.insert_mode = true;
  view.caret = 0;
  // Edits before the first poll, so even a finished job's answer, offset 4, refers to the old
  // bytes and must not move the caret.
  ASSERT_TRUE(hex_insert_delete(view, 2, true));  // the match moved, the answer is stale
  wait_for_answer(view);
  EXPECT_EQ(view.status, "The bytes changed during the search; search again");
  EXPECT_EQ(view.caret, 0u);
  EXPECT_FALSE(view.anchor);
}

TEST(HexSearch, ASecondSearchReplacesTheFirst) {
  TempDir dir;
  const auto path = dir / "big.bin";
  testing::make_sparse(path, testing::gib);
  testing::plant(path, testing::gib - 4, "late");
  testing::plant(path, 100, "soon");
  auto view = open_large_file_view(path);
  ASSERT_TRUE(view);
  spawn_hex_search(*view, b("late"), {});
  // Taken before the second spawn, which replaces the view's search and with it this way to the
  // first flag.
  auto first_cancel = view->search->cancel;
  spawn_hex_search(*view, b("soon"), {});
  EXPECT_TRUE(first_cancel->load());
  wait_for_answer(*view);
  EXPECT_EQ(view->status, "Found at 0x64");
  EXPECT_EQ(view->caret, 100u);
}

TEST(HexSearch, TheFileJobStopsBeforeItsNextChunkOnceCancelled) {
  TempDir dir;
  const auto path = dir / "cancel.bin";
  testing::make_sparse(path, 64 * search_chunk_base);
  auto [sender, receiver] = platform::make_channel<std::optional<std::uint64_t>>();
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  auto progress = std::make_shared<std::atomic<std::uint64_t>>(0);
  int chunks = 0;
  // The callback runs after each chunk and once more after the answer. Cancelling on its second
  // call lets no third chunk be read.
  HexSearchJob job{b("x"), *platform::open_read(path), 0, std::move(sender), cancel, progress, [&] {
                     if (++chunks == 2) cancel->store(true);
                   }};
  hex_search_job(std::move(job));
  auto answer = receiver.try_receive();
  ASSERT_TRUE(answer);
  // The outer optional says that an answer arrived, the inner one that it holds no match: a
  // cancelled job still answers.
  EXPECT_FALSE(*answer);
  EXPECT_EQ(chunks, 3);  // two chunks, then the answer
  EXPECT_EQ(progress->load(), 2 * (search_chunk_base + 1));
}

TEST(HexSearch, APatternAcrossAChunkSeamOfAFiveGibibyteFileIsFoundWithTwelveDigitOffsets) {
  TempDir dir;
  const auto path = dir / "five.bin";
  const std::uint64_t size = 5 * testing::gib;
  testing::make_sparse(path, size);
  // Near the end, so the search reads only some 12 MiB of the 5 GiB.
  const std::uint64_t caret = size - 3 * search_chunk_base - 100;
  // With a 4-byte pattern chunks start at caret + 1 + k * (4 MiB + 1); this one straddles the third seam.
  const std::uint64_t seam = caret + 1 + 2 * (search_chunk_base + 1) + (search_chunk_base + 4);
  // Two bytes lie on each side of the third chunk's end. The fourth chunk starts three bytes
  // before that end, at seam - 3, so it holds the whole pattern; without the overlap neither chunk
  // would.
  const std::uint64_t planted = seam - 2;
  testing::plant(path, planted, "\xDE\xAD\xBE\xEF");
  auto view = open_large_file_view(path);
  ASSERT_TRUE(view);
  hex_go_to_offset(*view, caret);
  spawn_hex_search(*view, {0xDE, 0xAD, 0xBE, 0xEF}, {});
  wait_for_answer(*view);
  EXPECT_EQ(view->caret, planted);
  EXPECT_EQ(view->status, fmt::format("Found at 0x{:X}", planted));
  EXPECT_EQ(offset_digits(view_size(*view)), 12u);
  EXPECT_EQ(row_offset_text(planted - planted % 16, 12), fmt::format("{:012X}", planted - planted % 16));
  EXPECT_TRUE(hex_status_line(*view).starts_with(fmt::format("Offset 0x{:X} ({}) of 5368709120 bytes", planted, planted)));
}

TEST(HexSearch, SearchesTheOpenFileAfterARenameOverItsPath) {
  TempDir dir;
  const auto path = dir / "shown.bin";
  write_text(path, "....target");
  auto view = open_large_file_view(path);
  ASSERT_TRUE(view);
  write_text(dir / "other.bin", "target....");
  // The new file has the word at 0, before the search's start at 1, so reading by path would find
  // no match.
  std::filesystem::rename(dir / "other.bin", path);
  spawn_hex_search(*view, b("target"), {});
  wait_for_answer(*view);
  EXPECT_EQ(view->status, "Found at 0x4");
}

TEST(HexSearch, ProgressIsShownWhileTheFileSearchRuns) {
  HexView view;
  PageCache cache;
  cache.length = 1000;
  view.source = std::move(cache);
  auto [sender, receiver] = platform::make_channel<std::optional<std::uint64_t>>();
  // 250 bytes done out of the cache's length of 1000 give the 25%.
  view.search = HexSearch{std::move(receiver), std::make_shared<std::atomic<bool>>(false),
                          std::make_shared<std::atomic<std::uint64_t>>(250), 0};
  poll_hex_search(view);
  EXPECT_EQ(view.status, "Searching… 25%");
  sender.send(std::nullopt);
  poll_hex_search(view);
  EXPECT_EQ(view.status, "No match after the cursor");
  EXPECT_FALSE(view.search);
}

}  // namespace
}  // namespace penwright::hex
