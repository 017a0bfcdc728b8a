// The large-file viewer's page cache: lazy pages, first-in-first-out eviction, short last pages, and
// the descriptor kept open across a rename over the path.
#include <gtest/gtest.h>

#include "hex/hex_view.hpp"
#include "platform/testing/support.hpp"
#include "test_files.hpp"

namespace penwright::hex {
namespace {

using platform::testing::TempDir;
using platform::testing::write_text;

// The file has 70 full pages and one of 100 bytes, so page 70 is the last. Only page 0 and that
// last page hold planted bytes; the holes between them read as zero.
TEST(PageCache, FirstInFirstOutEvenForAPageJustRead) {
  TempDir dir;
  const auto path = dir / "pages.bin";
  testing::make_sparse(path, 70 * page_size + 100);
  testing::plant(path, 0, "A");
  testing::plant(path, 70 * page_size + 99, "Z");
  auto cache = open_page_cache(path);
  ASSERT_TRUE(cache);
  EXPECT_EQ(cache->length, 70 * page_size + 100);
  EXPECT_EQ(cache->path, path);

  EXPECT_EQ(page_cache_read(*cache, 0), 'A');
  // Together with page 0 this fills the cache exactly, with nothing evicted yet.
  for (std::uint64_t p = 1; p < max_pages; ++p) EXPECT_EQ(page_cache_read(*cache, p * page_size), 0);
  EXPECT_EQ(page_cache_read(*cache, 5), 0);  // a hit on page 0 does not refresh it
  EXPECT_EQ(cache->pages.size(), max_pages);
  EXPECT_EQ(page_cache_bytes_held(*cache), max_pages * page_size);

  // Loading page 70 must push out page 0, the oldest, although it was read a moment ago; eviction
  // by last use would have dropped page 1 instead.
  EXPECT_EQ(page_cache_read(*cache, 70 * page_size + 99), 'Z');  // the 65th page
  EXPECT_EQ(cache->pages.size(), max_pages);
  EXPECT_FALSE(cache->pages.contains(0));
  EXPECT_EQ(cache->pages.at(70).size(), 100u);  // the last page holds only what remains
  // Page 1 is now the oldest and the next to go.
  EXPECT_EQ(cache->load_order.front(), 1u);
  // The offset equal to the length is already past the last byte.
  EXPECT_FALSE(page_cache_read(*cache, 70 * page_size + 100));
}

TEST(PageCache, AFileThatShrankGivesUnavailableBytes) {
  TempDir dir;
  const auto path = dir / "shrinks.bin";
  write_text(path, std::string(1000, 'x'));
  auto cache = open_page_cache(path);
  ASSERT_TRUE(cache);
  // The file shrinks before any page is read, since a page already in the cache would still answer
  // with the old bytes. The length recorded on opening stays 1000, so offset 10 is within range
  // yet has no byte to give.
  std::filesystem::resize_file(path, 10);
  EXPECT_EQ(page_cache_read(*cache, 9), 'x');
  EXPECT_FALSE(page_cache_read(*cache, 10));
  EXPECT_EQ(cache->length, 1000u);
}

TEST(PageCache, OpeningAMissingFileFails) {
  TempDir dir;
  auto cache = open_page_cache(dir / "absent");
  ASSERT_FALSE(cache);
  EXPECT_EQ(cache.error().kind, platform::ErrorKind::NotFound);
}

// A rename replaces the directory entry, while the open descriptor still refers to the old file.
// The view therefore keeps its 9 bytes, and the request for 100 is clipped to them.
TEST(LargeFileView, KeepsShowingTheOpenFileAfterARenameOverItsPath) {
  TempDir dir;
  const auto path = dir / "shown.bin";
  write_text(path, "old bytes");
  auto view = open_large_file_view(path);
  ASSERT_TRUE(view);
  write_text(dir / "new.bin", "NEW BYTES, longer");
  std::filesystem::rename(dir / "new.bin", path);
  EXPECT_EQ(view_size(*view), 9u);
  const ByteBuffer shown = collect_for_hex_view(*view, 0, 100);
  EXPECT_EQ(std::string(shown.begin(), shown.end()), "old bytes");
}

// Five gibibytes exceed what 32 bits can count, so a shortened offset would miss the two planted
// bytes at the very end.
TEST(LargeFileView, AFiveGibibyteSparseFileReadsAtItsEnd) {
  TempDir dir;
  const auto path = dir / "five.bin";
  testing::make_sparse(path, 5 * testing::gib);
  testing::plant(path, 5 * testing::gib - 2, "\x12\x34");
  auto view = open_large_file_view(path);
  ASSERT_TRUE(view);
  EXPECT_TRUE(is_paged(*view));
  hex_go_to_offset(*view, UINT64_MAX);
  EXPECT_EQ(view->caret, 5 * testing::gib - 1);
  EXPECT_EQ(hex_byte_at(*view, view->caret), 0x34);
  // The range starts one byte before the planted pair, inside the hole, and is cut off at the end
  // of the file: three bytes remain of eleven.
  EXPECT_EQ(collect_for_hex_view(*view, 5 * testing::gib - 3, 5 * testing::gib + 8), (ByteBuffer{0, 0x12, 0x34}));
  // Edits are discarded by the viewer.
  write_bytes_at_caret(*view, {1});
  EXPECT_TRUE(view->undo.empty());
  EXPECT_EQ(hex_byte_at(*view, view->caret), 0x34);
}

}  // namespace
}  // namespace penwright::hex
