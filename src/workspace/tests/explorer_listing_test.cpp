// The Explorer's listing without the toolkit: each entry's own type, dot entries, the order of
// explorer_entry_order, and the filter's rows against a plain substring test.
#include <gtest/gtest.h>
#include <platform/testing/support.hpp>

#include <algorithm>
#include <thread>

#include "settings/listing_order.hpp"
#include "workspace/file_view.hpp"
#include "workspace/name_filter.hpp"

namespace penwright::workspace {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ExplorerEntries, OwnEntryTypesDotEntriesAndTheListingOrder) {
  platform::testing::TempDir dir;
  fs::create_directories(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "link");
  // Names with upper and lower case, accents and a leading dot. The last two before ".x" are a
  // four-byte and a three-byte UTF-8 character, whose order differs between UTF-8 bytes and UTF-16
  // units.
  for (const char* name : {"b.txt", "A.txt", "\xC3\x89t\xC3\xA9.txt", "\xF0\x9F\x98\x80", "\xEF\xBC\xA1", ".x"})
    platform::testing::write_text(dir / name, "");
  std::vector<ExplorerEntry> entries = list_explorer_entries(dir.path());
  // Six files, the folder and the link to it. The link counts as a file, since an entry's own type
  // decides and not that of its target.
  ASSERT_EQ(entries.size(), 8u);
  for (const ExplorerEntry& e : entries) EXPECT_EQ(e.is_folder, e.name == "real") << e.name;
  hide_dot_entries(entries);
  sort_explorer_entries(entries);
  // A stable sort of a list already in order moves nothing, so this copy stays equal only if
  // `entries` agrees with explorer_entry_order.
  std::vector<ExplorerEntry> by_order = entries;
  std::ranges::stable_sort(by_order, [](const ExplorerEntry& a, const ExplorerEntry& b) {
    return settings::explorer_entry_order({a.name, a.is_folder}, {b.name, b.is_folder});
  });
  EXPECT_EQ(entries, by_order);
  EXPECT_EQ(entries.front().name, "real");
  EXPECT_EQ(entries.size(), 7u);
  EXPECT_TRUE(list_explorer_entries(dir / "missing").empty());
}

TEST(ExplorerView, FoldersAlwaysAndTheFilesWhoseNamesHoldTheFilter) {
  platform::testing::TempDir dir;
  const char* const files[] = {"aaa", "aab", "baa", "abab", "b", "\xC3\x89t\xC3\xA9", "x-aa-aa", "zz"};
  for (const char* name : files) platform::testing::write_text(dir / name, "");
  for (const char* name : {"aa-folder", "other"}) fs::create_directories(dir / name);
  ExplorerView view;
  // The listing arrives from elsewhere, and the view takes it up only in an update, so the update
  // is repeated until it is there, for 500 rounds of 2 ms.
  for (int i = 0; i < 500 && !view.listing; ++i) {
    update_explorer_view(view, dir.path(), "", {});
    std::this_thread::sleep_for(2ms);
  }
  ASSERT_TRUE(view.listing);
  const std::vector<ExplorerEntry>& entries = view.listing->entries;
  // "-aa-aa" fits only the end of "x-aa-aa", "aa" occurs there twice but may give one row, and
  // "zzz" is longer than "zz", which leaves the folders alone.
  for (const std::string_view filter : {"", "a", "aa", "ab", "b", "\xC3\xA9t", "aa-", "zzz", "-aa-aa"}) {
    update_explorer_view(view, dir.path(), filter, {});
    // `shown` holds indices into the listing in rising order, not copies of the entries.
    std::vector<std::uint32_t> expected;
    for (std::uint32_t i = 0; i < entries.size(); ++i)
      if (entries[i].is_folder || name_matches_filter(filter, entries[i].name)) expected.push_back(i);
    EXPECT_EQ(view.shown, expected) << filter;
  }
  view = {};
}

}  // namespace
}  // namespace penwright::workspace
