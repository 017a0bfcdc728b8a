// The three listing orders, applied by a stable sort as the listings do.
#include <gtest/gtest.h>

#include <algorithm>

#include "settings/listing_order.hpp"

namespace penwright::settings {
namespace {

using EntryKind = RemoteEntryKind;

// Takes the entries by value so that it sorts its own copy, and returns only the names, which
// makes the expected order easy to write down.
std::vector<std::string> sorted_remote(std::vector<RemoteListingEntry> entries) {
  std::stable_sort(entries.begin(), entries.end(), remote_listing_order);
  std::vector<std::string> out;
  for (const auto& e : entries) out.emplace_back(e.name);
  return out;
}

std::vector<std::string> sorted_explorer(std::vector<ExplorerListingEntry> entries) {
  std::stable_sort(entries.begin(), entries.end(), explorer_entry_order);
  std::vector<std::string> out;
  for (const auto& e : entries) out.emplace_back(e.name);
  return out;
}

TEST(ListingOrder, RemoteRowsFoldersFirstThenNames) {
  // A link whose target ends in a slash sorts with the folders, so Docs comes before a.txt while
  // lib and up stay among the files. Names compare without regard to case, and a tie is settled by
  // the exact bytes: README goes before readme although it was read later.
  EXPECT_EQ(sorted_remote({{"b.txt", EntryKind::File, {}},
                           {"A", EntryKind::Folder, {}},
                           {"a.txt", EntryKind::File, {}},
                           {"Docs", EntryKind::Link, "/srv/docs/"},
                           {"lib", EntryKind::Link, "/usr/lib"},
                           {"readme", EntryKind::File, {}},
                           {"README", EntryKind::File, {}},
                           {"dev0", EntryKind::Other, {}},
                           {"up", EntryKind::Link, ""}}),
            (std::vector<std::string>{"A", "Docs", "a.txt", "b.txt", "dev0", "lib", "README", "readme", "up"}));
  // The bare root target also ends in a slash and counts as a folder. A link without a target does
  // not.
  EXPECT_EQ(sorted_remote({{"x", EntryKind::Link, {}},
                           {"root", EntryKind::Link, "/"},
                           {"A", EntryKind::File, {}},
                           {"z", EntryKind::Folder, {}}}),
            (std::vector<std::string>{"root", "z", "A", "x"}));
}

TEST(ListingOrder, LowerCasingIsFullAndNotFolding) {
  // A capital sigma at the end of a word lowers to the final form, CF 82, not to CF 83, so the
  // letters around it matter.
  EXPECT_EQ(lower_cased("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"), "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82");  // ΟΔΟΣ → οδος
  EXPECT_EQ(lower_cased("\xC4\xB0x"), "i\xCC\x87x");                                             // İx
  // Case folding would turn the sharp s into ss. Lowering leaves it alone.
  EXPECT_EQ(lower_cased("Stra\xC3\x9F" "e"), "stra\xC3\x9F" "e");
  const std::vector<std::string> expected = {"alpha", "file10", "file2", "z", "Zeta", "\xC3\xA9",
                                             "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83\xCE\xB1"};
  std::vector<ExplorerListingEntry> entries;
  // The entries go in backwards, so a sort that did nothing would fail.
  for (auto it = expected.rbegin(); it != expected.rend(); ++it) entries.push_back({*it, false});
  EXPECT_EQ(sorted_explorer(entries), expected);
  EXPECT_TRUE(remote_listing_order({"ia", EntryKind::File, {}}, {"\xC4\xB0x", EntryKind::File, {}}));
  EXPECT_TRUE(remote_listing_order({"STRASSE", EntryKind::File, {}}, {"Stra\xC3\x9F" "e", EntryKind::File, {}}));
}

TEST(ListingOrder, ExplorerKeepsTheReadOrderOfEqualNames) {
  // Here equal names keep the order they were read in, so Readme stays ahead of README, unlike in
  // the remote order.
  EXPECT_EQ(sorted_explorer({{"Readme", false}, {"link-to-dir", false}, {"README", false}, {"sub", true}}),
            (std::vector<std::string>{"sub", "link-to-dir", "Readme", "README"}));
  EXPECT_EQ(sorted_explorer({}), std::vector<std::string>{});
}

TEST(ListingOrder, ProjectWalkByBytes) {
  std::vector<std::string> names = {"\xC3\xA9", "file2", "a_b", "B", "alpha", "a", "a.txt", "Zeta", "file10", "a b"};
  // No lowering here: capitals come before small letters, and space (20), dot (2E) and underscore
  // (5F) all come before the small letters.
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return project_walk_order(a, b);
  });
  EXPECT_EQ(names, (std::vector<std::string>{"B", "Zeta", "a", "a b", "a.txt", "a_b", "alpha", "file10", "file2",
                                             "\xC3\xA9"}));
}

}  // namespace
}  // namespace penwright::settings
