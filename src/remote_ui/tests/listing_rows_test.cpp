// The cached listing rows against the listing order applied by std::stable_sort to the filtered
// entries, on random listings, and their rebuilding on a new listing or filter only.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "remote_ui/account_rules.hpp"
#include "remote_ui/listing_rows.hpp"
#include "settings/listing_order.hpp"

namespace penwright::remote_ui {
namespace {

using remote::EntryKind;
using remote::RemoteEntry;

// Each listing goes down two paths whose results must be the same names in the same order: an
// uncached filter and stable sort, and remote_listing_rows working through a RemoteListingRows
// cache. The cached path yields indices, which are turned back into names through the entries the
// test holds. The cache goes by the generation number passed with the entries, so a test that
// changes a listing has to raise the number before it can expect new rows. Random listings cover
// the order and the exact-name lookup, and a small fixed one covers the rebuilding.
std::vector<std::string> expected_rows(const std::vector<RemoteEntry>& entries, std::string_view filter) {
  std::vector<settings::RemoteListingEntry> rows;
  for (const RemoteEntry& e : entries) {
    if (e.name == "." || e.name == "..") continue;
    // Folder-like entries skip the filter, so "Docs" stays in the rows under "*.txt".
    if (!is_folder_like(e) && !matches_remote_filter(filter, e.name)) continue;
    const auto kind = e.kind == EntryKind::Folder    ? settings::RemoteEntryKind::Folder
                      : e.kind == EntryKind::Symlink ? settings::RemoteEntryKind::Link
                      : e.kind == EntryKind::Other   ? settings::RemoteEntryKind::Other
                                                     : settings::RemoteEntryKind::File;
    // A missing target and an empty one stay distinct here, nullopt against an empty view. The
    // views point into entries, which must outlive rows.
    std::optional<std::string_view> target;
    if (e.link_target) target = *e.link_target;
    rows.push_back({e.name, kind, target});
  }
  // Rows that compare equal keep their listing order, so there is one right answer even when
  // different names tie.
  std::stable_sort(rows.begin(), rows.end(), settings::remote_listing_order);
  std::vector<std::string> names;
  for (const auto& row : rows) names.emplace_back(row.name);
  return names;
}

std::vector<std::string> cached_rows(RemoteListingRows& cache, const std::vector<RemoteEntry>& entries,
                                     std::uint64_t generation, std::string_view filter) {
  std::vector<std::string> names;
  // The rows are indices, so the names come from entries as it is now, not as it was when the
  // cache was built.
  for (std::size_t i : remote_listing_rows(cache, entries, generation, filter)) names.push_back(entries[i].name);
  return names;
}

// Pieces chosen to collide once lower-cased and to cross the ASCII range.
std::vector<RemoteEntry> random_listing(std::mt19937& random) {
  static const std::vector<std::string> pieces{"a", "A", "b", "B", ".txt", ".TXT", "log", "LOG", "\xC3\xA9", "\xC3\x89",
                                               "\xC4\xB0", "i\xCC\x87", "\xCE\xA3", "\xCF\x82", "ß", "SS", "~", "_", ".",
                                               "\xFF"};
  // Both bounds are inclusive: a name may have no pieces and a listing no entries. Up to 60 short
  // names from so few pieces make duplicates likely.
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1), length(0, 4), count(0, 60), kind(0, 6);
  std::vector<RemoteEntry> entries(count(random));
  for (RemoteEntry& e : entries) {
    const std::size_t n = length(random);
    for (std::size_t i = 0; i < n; ++i) e.name += pieces[piece(random)];
    // The four symlink cases differ in the target alone: with a trailing slash, without one,
    // empty, and not set.
    switch (kind(random)) {
      case 0: e.kind = EntryKind::Folder; break;
      case 1: e.kind = EntryKind::Symlink; e.link_target = "/srv/" + e.name + "/"; break;
      case 2: e.kind = EntryKind::Symlink; e.link_target = "/srv/" + e.name; break;
      case 3: e.kind = EntryKind::Symlink; e.link_target = ""; break;
      case 4: e.kind = EntryKind::Symlink; break;
      case 5: e.kind = EntryKind::Other; break;
      default: e.kind = EntryKind::File; e.size = 12;
    }
  }
  // Overwritten after the random fill, so each non-empty listing has a "." to drop; a listing of
  // one entry must give no rows.
  if (!entries.empty()) entries[0].name = ".";
  if (entries.size() > 1) entries[1].name = "..";
  return entries;
}

TEST(RemoteListingRows, EqualTheStableSortOfTheFilteredListing) {
  std::mt19937 random(7);
  const std::vector<std::string> filters{"", "  ", "*.txt", "*.TXT; log", "a?", "\xC3\xA9", "ss", ";;", "*"};
  for (int round = 0; round < 300; ++round) {
    const auto entries = random_listing(random);
    // A new cache each round lets generation stay at 1; within a round only the filter changes,
    // and that alone must bring new rows.
    RemoteListingRows cache;
    for (const std::string& filter : filters)
      ASSERT_EQ(cached_rows(cache, entries, 1, filter), expected_rows(entries, filter)) << "filter " << filter;
  }
}

TEST(RemoteListingRows, FindsAnEntryByItsExactNameAsALinearSearchDoes) {
  std::mt19937 random(11);
  std::uint64_t generation = 0;
  RemoteListingRows cache;
  for (int round = 0; round < 200; ++round) {
    const auto entries = random_listing(random);
    // This cache outlives the round, so only the higher generation tells it that the entries are
    // new.
    ++generation;
    // "zz" cannot be built from the pieces, so a miss is tested in each round; the others may or
    // may not be listed.
    std::vector<std::string> names{"", "A", "a", "zz", "\xC3\xA9"};
    for (const RemoteEntry& e : entries) names.push_back(e.name);
    for (const std::string& name : names) {
      const auto linear = std::ranges::find(entries, name, &RemoteEntry::name);
      const RemoteEntry* found = find_listed_entry(cache, entries, generation, name);
      // With duplicate names any of the equal entries will do: presence and exact name are
      // compared, not the position.
      ASSERT_EQ(found != nullptr, linear != entries.end()) << name;
      if (found) {
        EXPECT_EQ(found->name, name);
      }
    }
  }
}

TEST(RemoteListingRows, RebuiltOnlyOnANewListingOrFilter) {
  std::vector<RemoteEntry> entries(3);
  entries[0].name = "b.txt";
  entries[1].name = "a.md";
  entries[2].name = "Docs";
  entries[2].kind = EntryKind::Folder;
  RemoteListingRows cache;
  EXPECT_EQ(cached_rows(cache, entries, 1, ""), (std::vector<std::string>{"Docs", "a.md", "b.txt"}));
  // Same generation and filter: the kept rows, not a new sort of what the vector holds now.
  entries[1].name = "c.md";
  // Index 1 is still in the place it earned as "a.md"; a new sort with "c.md" would give 2, 0, 1.
  const auto kept = remote_listing_rows(cache, entries, 1, "");
  EXPECT_EQ(std::vector<std::size_t>(kept.begin(), kept.end()), (std::vector<std::size_t>{2, 1, 0}));
  EXPECT_EQ(cached_rows(cache, entries, 1, "*.txt"), (std::vector<std::string>{"Docs", "b.txt"}));
  // The kept lower-cased names belong to generation 1: "c.md" was lower-cased as "a.md".
  EXPECT_EQ(cached_rows(cache, entries, 1, "c"), (std::vector<std::string>{"Docs"}));
  EXPECT_EQ(cached_rows(cache, entries, 2, "c"), (std::vector<std::string>{"Docs", "c.md"}));
  entries.clear();
  // The filter is unchanged, so the new generation alone must drop the old indices, which would
  // now point past the end of the vector.
  EXPECT_TRUE(cached_rows(cache, entries, 3, "c").empty());
}

}  // namespace
}  // namespace penwright::remote_ui
