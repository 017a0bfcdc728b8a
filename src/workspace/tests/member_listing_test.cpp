// The folder member's listing job on real folders: its rows, a change seen without being asked,
// a folder gone, the end of the job, and filtering only when something changed.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <platform/testing/support.hpp>

#include "members.hpp"
#include "workspace/member_listing.hpp"

namespace penwright::workspace {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using platform::testing::TempDir;

std::vector<std::string> texts(const MemberListing& listing) {
  std::vector<std::string> out;
  for (const ListedRow& row : listing.rows) out.push_back(row.text);
  return out;
}

// Counts the repaints the job asks for.
struct Repaints {
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;
  std::function<void()> callable() {
    return [this] {
      std::lock_guard lock(mutex);
      ++count;
      changed.notify_all();
    };
  }
  int seen() {
    std::lock_guard lock(mutex);
    return count;
  }
};

std::optional<MemberListing> next_listing(MemberListingJob& job, std::chrono::milliseconds within) {
  auto got = job.listings.receive_for(within);
  if (!got) return std::nullopt;
  return std::move(*got);
}

TEST(MemberListing, RowsAreRelativeToTheFolderAndKeepTheirBytes) {
  TempDir dir;
  for (const char* name : {"src/B.c", "src/a/x.c", "src/a-b.c", "src/caf\xc3\x89.h", "src/bad\xff.c", "src/.h.c"})
    touch(dir / name);
  const Project p = in_folder(dir.path(), {});
  const Member::Folder member{"./src//", "*.c;*.h", true};
  std::vector<FolderStamp> stamps;
  const std::string src = (dir / "src").native();
  const MemberListing listing = list_member_rows(folder_member_project(p, member), src, 10, stamps);
  EXPECT_EQ(texts(listing), (std::vector<std::string>{"B.c", "a/x.c", "a-b.c", "bad\xef\xbf\xbd.c", "caf\xc3\x89.h"}));
  EXPECT_EQ(listing.rows[0].lowered, "b.c");
  EXPECT_EQ(listing.rows[4].lowered, "caf\xc3\xa9.h");
  EXPECT_EQ(listing.rows[3].path, (dir / "src/bad\xff.c").native());
  EXPECT_EQ(stamps.size(), 2u);
  EXPECT_EQ(texts(list_member_rows(folder_member_project(p, member), src, 2, stamps)),
            (std::vector<std::string>{"B.c", "a/x.c"}));
}

TEST(MemberListing, TheJobListsAgainWhenAFolderChangesOrGoesAndEndsWithItsRecord) {
  TempDir dir;
  touch(dir / "d/one.txt");
  touch(dir / "d/sub/two.txt");
  Repaints repaints;
  auto job = std::make_unique<MemberListingJob>(
      start_member_listing(in_folder(dir.path(), {}), Member::Folder{"d", std::nullopt, true}, repaints.callable()));
  auto first = next_listing(*job, 30s);
  ASSERT_TRUE(first);
  EXPECT_EQ(texts(*first), (std::vector<std::string>{"one.txt", "sub/two.txt"}));
  // A file made right after the listing, in a folder changed just before it.
  touch(dir / "d/sub/three.txt");
  auto second = next_listing(*job, 30s);
  ASSERT_TRUE(second);
  EXPECT_EQ(texts(*second), (std::vector<std::string>{"one.txt", "sub/three.txt", "sub/two.txt"}));
  fs::remove_all(dir / "d/sub");
  // remove_all takes the folder away file by file: a listing may come while it is half gone.
  auto third = next_listing(*job, 30s);
  for (int more = 0; third && texts(*third) != std::vector<std::string>{"one.txt"} && more < 3; ++more)
    third = next_listing(*job, 30s);
  ASSERT_TRUE(third);
  EXPECT_EQ(texts(*third), (std::vector<std::string>{"one.txt"}));
  // Unchanged folders send nothing more.
  EXPECT_FALSE(next_listing(*job, 1200ms));
  // The repaint request follows the send, so it is counted only after the wait.
  EXPECT_GE(repaints.seen(), 3);

  platform::Receiver<MemberListing> listings = std::move(job->listings);
  job.reset();
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!listings.senders_gone() && std::chrono::steady_clock::now() < deadline) listings.receive_for(100ms);
  EXPECT_TRUE(listings.senders_gone());
}

TEST(MemberListing, AFolderNodeFiltersItsRowsOnlyWhenTheFilterOrTheListingChanged) {
  TempDir dir;
  for (const char* name : {"Alpha.txt", "beta.txt", "GAMMA.md"}) touch(dir / name);
  const Project p = in_folder(dir.path(), {});
  const Member::Folder member{".", std::nullopt, false};
  FolderNodeListing node = start_folder_node(p, member, {});
  EXPECT_TRUE(lists(node.key, p, member));
  Project other = p;
  other.exclude_hidden = false;
  EXPECT_FALSE(lists(node.key, other, member));
  other = p;
  other.filter = "*.txt";
  EXPECT_FALSE(lists(node.key, other, member));
  const Member::Folder own{".", "*", false};
  EXPECT_TRUE(lists(listing_key(p, own), other, own));  // a filter of its own inherits nothing
  EXPECT_FALSE(lists(node.key, p, Member::Folder{".", std::nullopt, true}));

  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!node.listing && std::chrono::steady_clock::now() < deadline) {
    update_folder_node(node, "a");
    if (!node.listing) std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(node.listing);
  EXPECT_EQ(node.shown, (std::vector<std::uint32_t>{0, 1, 2}));
  update_folder_node(node, ".txt");
  EXPECT_EQ(node.shown, (std::vector<std::uint32_t>{0, 2}));
  node.shown.clear();  // kept as it is while neither changes
  update_folder_node(node, ".txt");
  EXPECT_TRUE(node.shown.empty());
  update_folder_node(node, "");
  EXPECT_EQ(node.shown.size(), 3u);
}

}  // namespace
}  // namespace penwright::workspace
