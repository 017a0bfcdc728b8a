// The Explorer's listing: readdir with each entry's own type, lower-cased once per reading, and a
// job that reads again only when the folder changed.
#include "workspace/file_view.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>

#include "doc/utf8_text.hpp"
#include "settings/listing_order.hpp"

namespace penwright::workspace {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// What one stat tells of a folder, compared to notice a change. `read` stays false when the stat
// fails, so a missing folder equals its own earlier state and counts as changed once it can be
// read. Device and inode catch another folder put at the same path even when the modification
// times agree.
struct FolderState {
  bool read = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::int64_t modified_ns = 0;
  friend bool operator==(const FolderState&, const FolderState&) = default;
};

FolderState folder_state(const fs::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return {};
  // Seconds and nanoseconds become one number: 5 s and 20 ns give 5,000,000,020.
  return {true, st.st_dev, st.st_ino, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec};
}

// The body of the job's thread. The outer loop reads and sends, the inner one waits for a reason
// to read again. It ends when either channel loses its other end: the send fails, or `alive`
// reports that its sender is gone.
void run_explorer_listing(fs::path folder, platform::Sender<ExplorerListing> sender,
                          platform::Receiver<std::monostate> alive, std::function<void()> repaint) {
  for (;;) {
    const auto began = std::chrono::system_clock::now().time_since_epoch();
    // Taken before the reading, so that a change made while the entries are read still differs
    // from it at the next check; a state taken afterwards would hide that change.
    const FolderState before = folder_state(folder);
    if (!sender.send(read_explorer_listing(folder))) return;
    if (repaint) repaint();
    // A change within the clock's step of the reading may not move the stamp: such a folder is
    // read once more.
    const bool racy = before.read && std::chrono::nanoseconds(before.modified_ns) > began - 2s;
    for (;;) {
      // This wait is also the pause between checks: with nothing sent on `alive` it times out
      // after a second, or ends early when the sender is dropped.
      const auto waited = alive.receive_for(1s);
      if (!waited && waited.error() == platform::ReceiveError::senders_gone) return;
      if (racy || folder_state(folder) != before) break;
    }
  }
}

}  // namespace

std::vector<ExplorerEntry> list_explorer_entries(const fs::path& folder) {
  std::vector<ExplorerEntry> entries;
  // A folder that cannot be opened gives an empty list, like an empty folder. The pointer does not
  // call closedir on null.
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return entries;
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    bool is_folder = e->d_type == DT_DIR;
    // Some file systems do not report the type, so it is asked for without following links, which
    // agrees with DT_DIR: a link to a folder is not a folder in either case.
    if (e->d_type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(::dirfd(dir.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      is_folder = S_ISDIR(st.st_mode);
    }
    std::string shown = doc::lossy_utf8(name);
    std::string lowered = settings::lower_cased(shown);
    // The path is joined from the name's own bytes, not from `shown`, whose replacement characters
    // would name another file.
    entries.push_back({std::move(shown), folder / name, is_folder, std::move(lowered)});
  }
  return entries;
}

void hide_dot_entries(std::vector<ExplorerEntry>& entries) {
  std::erase_if(entries, [](const ExplorerEntry& e) { return e.name.starts_with('.'); });
}

void sort_explorer_entries(std::vector<ExplorerEntry>& entries) {
  // explorer_entry_order's order (lower-cased names in code point order, which is their bytes'
  // order), on names lower-cased once each rather than at every comparison.
  std::stable_sort(entries.begin(), entries.end(), [](const ExplorerEntry& a, const ExplorerEntry& b) {
    if (a.is_folder != b.is_folder) return a.is_folder;
    return a.lowered < b.lowered;
  });
}

ExplorerListing read_explorer_listing(const fs::path& folder) {
  ExplorerListing listing{folder, list_explorer_entries(folder), 0, {}, {}};
  hide_dot_entries(listing.entries);
  sort_explorer_entries(listing.entries);
  // One start more than there are entries: the last is the length of the text, so entry i lies
  // between starts i and i + 1. A folder "src" with files "a.txt" and "b.md" gives 15 bytes and
  // the starts 0, 4, 10 and 15.
  listing.name_starts.reserve(listing.entries.size() + 1);
  for (const ExplorerEntry& e : listing.entries) {
    listing.folders += e.is_folder ? 1 : 0;
    listing.name_starts.push_back(static_cast<std::uint32_t>(listing.lowered_names.size()));
    listing.lowered_names += e.lowered;
    listing.lowered_names += '\0';
  }
  listing.name_starts.push_back(static_cast<std::uint32_t>(listing.lowered_names.size()));
  return listing;
}

ExplorerListingJob start_explorer_listing(fs::path folder, std::function<void()> repaint) {
  auto [sender, listings] = platform::make_channel<ExplorerListing>();
  auto [alive, alive_receiver] = platform::make_channel<std::monostate>();
  // Nobody joins the thread, so it owns all it uses; the returned record holds the other ends of
  // its channels.
  std::thread(run_explorer_listing, std::move(folder), std::move(sender), std::move(alive_receiver), std::move(repaint))
      .detach();
  return {std::move(listings), std::move(alive)};
}

void update_explorer_view(ExplorerView& view, const fs::path& folder, std::string_view lowered_filter,
                          const std::function<void()>& repaint) {
  // Replacing the job drops the old one's channel ends, which stops its thread. The old listing
  // and the row indices into it go too.
  if (!view.job || view.folder != folder) {
    view.job = start_explorer_listing(folder, repaint);
    view.folder = folder;
    view.listing.reset();
    view.shown.clear();
    view.shown_filter.reset();
  }
  // Takes all that has arrived and keeps the newest. Clearing `shown_filter` forces new rows even
  // under the same filter, since the old indices belong to the old listing.
  while (auto listing = view.job->listings.try_receive()) {
    view.listing = std::move(*listing);
    view.shown_filter.reset();
  }
  if (!view.listing || view.shown_filter == lowered_filter) return;
  view.shown.clear();
  const ExplorerListing& listing = *view.listing;
  const auto count = static_cast<std::uint32_t>(listing.entries.size());
  // Every folder shows; a file shows when its name holds the filter.
  for (std::uint32_t i = 0; i < count; ++i)
    if (i < listing.folders || lowered_filter.empty()) view.shown.push_back(i);
  if (!lowered_filter.empty()) {
    // One searcher for the whole text; each hit moves on to the next name.
    const std::boyer_moore_horspool_searcher search(lowered_filter.begin(), lowered_filter.end());
    const std::string& names = listing.lowered_names;
    // Folders are already shown, so the search begins at the first file. Without files that start
    // is the end of the text and the loop does not run.
    std::size_t entry = listing.folders;
    auto from = names.begin() + listing.name_starts[entry];
    while (from != names.end()) {
      const auto hit = search(from, names.end()).first;
      if (hit == names.end()) break;
      // With the starts 0, 4, 10 and 15 and the filter "md", the hit at 12 lies in entry 2. The
      // search goes on at 15, the next start, so a name with two hits is shown once.
      const auto at = static_cast<std::size_t>(hit - names.begin());
      while (listing.name_starts[entry + 1] <= at) ++entry;
      view.shown.push_back(static_cast<std::uint32_t>(entry));
      from = names.begin() + listing.name_starts[++entry];
    }
  }
  view.shown_filter = std::string(lowered_filter);
}

std::optional<fs::path> explorer_folder_shown(const std::optional<fs::path>& chosen,
                                              const std::optional<fs::path>& active_path) {
  if (chosen) return chosen;
  if (active_path && active_path->has_parent_path()) return active_path->parent_path();
  std::error_code ec;
  fs::path current = fs::current_path(ec);
  if (ec) return std::nullopt;
  return current;
}

std::optional<fs::path> explorer_folder_up(const fs::path& shown) {
  const fs::path parent = shown.parent_path();
  // The parent of "/" is "/" itself, and a relative path of one part has an empty parent.
  if (parent.empty() || parent == shown) return std::nullopt;
  return parent;
}

}  // namespace penwright::workspace
