// The folder member's listing job: list, watch the folders' stamps, list again on a change.
#include "workspace/member_listing.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>
#include <thread>

#include "doc/utf8_text.hpp"
#include "settings/listing_order.hpp"
#include "workspace/name_filter.hpp"

namespace penwright::workspace {
namespace {

using namespace std::chrono_literals;

// File systems stamp a change with a coarse clock, some only to the second or two: a folder
// changed this close before its listing began may change again without its stamp moving, so it
// is listed once more at the next check.
constexpr std::int64_t racy_window_ns = 2'000'000'000;

// Real time rather than a steady clock, because the result is compared with file modification
// stamps.
std::int64_t wall_clock_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

// What the listing thread owns. It gets its own one-folder project, so it never reads the live
// project while the UI thread changes it.
struct JobInput {
  Project lone;
  std::string folder;
  std::size_t row_limit;
  platform::Sender<MemberListing> sender;
  platform::Receiver<std::monostate> alive;
  std::function<void()> repaint;
};

// Comparing paths is enough, since a row's shown and lowered texts are derived from its path.
bool same_files(const std::vector<ListedRow>& rows, const std::vector<std::string>& sent) {
  return std::equal(rows.begin(), rows.end(), sent.begin(), sent.end(),
                    [](const ListedRow& row, const std::string& path) { return row.path == path; });
}

// Lists, sends the result if it differs from the last one sent, then waits until a relisting is
// due. The thread ends when either channel's other end is gone: a failed send or a lost `alive`
// sender.
void run_member_listing(JobInput in) {
  std::optional<std::vector<std::string>> sent;
  std::size_t sent_files = 0;
  std::vector<FolderStamp> stamps;
  for (;;) {
    stamps.clear();
    // Read before the listing starts, so a change made while it runs also falls into the racy
    // window.
    const std::int64_t began = wall_clock_ns();
    MemberListing listing = list_member_rows(in.lone, in.folder, in.row_limit, stamps);
    bool racy = false;
    // With a start at 10 s, a folder stamped 8.5 s is racy and one stamped 7 s is not.
    for (const FolderStamp& s : stamps) racy = racy || s.modified_ns > began - racy_window_ns;
    // The count is compared too because rows are cut at the limit: with a limit of 100, going from
    // 150 to 151 files can leave the rows equal.
    if (!sent || !same_files(listing.rows, *sent) || listing.files != sent_files) {
      sent_files = listing.files;
      std::vector<std::string> paths;
      paths.reserve(listing.rows.size());
      for (const ListedRow& row : listing.rows) paths.push_back(row.path);
      if (!in.sender.send(std::move(listing))) return;
      sent = std::move(paths);
      if (in.repaint) in.repaint();
    }
    for (;;) {
      // Serves as both the one-second timer and the stop signal; a timeout leads on to the check
      // of the stamps.
      const auto waited = in.alive.receive_for(1s);
      if (!waited && waited.error() == platform::ReceiveError::senders_gone) return;
      if (racy || std::any_of(stamps.begin(), stamps.end(), folder_changed)) break;
    }
  }
}

}  // namespace

// A project with this folder as its single member, so that project_files applies the project's
// filter and hidden-file rule to it alone.
Project folder_member_project(const Project& project, const Member::Folder& folder) {
  Project lone;
  lone.filter = project.filter;
  lone.exclude_hidden = project.exclude_hidden;
  lone.project_folder = project.project_folder;
  lone.members.push_back(Member{folder});
  return lone;
}

MemberListing list_member_rows(const Project& lone, std::string_view folder, std::size_t row_limit,
                               std::vector<FolderStamp>& stamps) {
  std::vector<std::string> files = project_files(lone, stamps);
  MemberListing listing;
  listing.files = files.size();
  // The full count was stored above, so `files` can exceed the number of rows.
  if (files.size() > row_limit) files.resize(row_limit);
  std::string prefix(folder);
  // The closing slash keeps /p/src from matching /p/src2/a.c. A file outside the prefix is shown
  // with its full path.
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  listing.rows.reserve(files.size());
  for (std::string& file : files) {
    const std::string_view full = file;
    const std::string_view shown = full.starts_with(prefix) ? full.substr(prefix.size()) : full;
    std::string text = doc::lossy_utf8(shown);
    std::string lowered = settings::lower_cased(text);
    // `file` is moved last, as `full` and `shown` are views into it. The row's path keeps the
    // original bytes, while its text may hold replacement characters.
    listing.rows.push_back({std::move(text), std::move(lowered), std::move(file)});
  }
  return listing;
}

// A folder that can no longer be read by stat counts as changed, so its removal leads to a new
// listing. Device and inode catch another folder put in its place with the same stamp.
bool folder_changed(const FolderStamp& stamp) {
  struct stat st {};
  if (::stat(stamp.folder.empty() ? "." : stamp.folder.c_str(), &st) != 0) return true;
  return st.st_dev != stamp.device || st.st_ino != stamp.inode ||
         st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec != stamp.modified_ns;
}

MemberListingJob start_member_listing(const Project& project, const Member::Folder& folder,
                                      std::function<void()> repaint, std::size_t row_limit) {
  auto [sender, listings] = platform::make_channel<MemberListing>();
  auto [alive, alive_receiver] = platform::make_channel<std::monostate>();
  Project lone = folder_member_project(project, folder);
  // Resolved before `lone` is moved into the input.
  std::string resolved = resolve_member_path(lone, folder.path);
  JobInput input{std::move(lone), std::move(resolved), row_limit, std::move(sender), std::move(alive_receiver),
                 std::move(repaint)};
  try {
    std::thread(run_member_listing, std::move(input)).detach();
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
  // The caller keeps the `alive` sender; dropping the returned job is what ends the detached
  // thread.
  return {std::move(listings), std::move(alive)};
}

ListingKey listing_key(const Project& project, const Member::Folder& folder) {
  return {project.project_folder, folder, folder.filter.value_or(project.filter), project.exclude_hidden};
}

// Compares the filter in effect, so a new project filter leaves a folder with its own filter
// unaffected. The project folder is compared as text, which tells a/b from a//b where path
// equality would not.
bool lists(const ListingKey& key, const Project& project, const Member::Folder& folder) {
  const std::string_view filter = folder.filter ? *folder.filter : project.filter;
  return key.exclude_hidden == project.exclude_hidden && key.filter == filter && key.folder == folder &&
         key.project_folder.native() == project.project_folder.native();
}

FolderNodeListing start_folder_node(const Project& project, const Member::Folder& folder,
                                    std::function<void()> repaint) {
  return {listing_key(project, folder), start_member_listing(project, folder, std::move(repaint)), std::nullopt, {}, std::nullopt, 0};
}

// `shown` holds indexes into the current listing's rows, so it is rebuilt whenever the listing or
// the filter changes and left alone in other frames.
void update_folder_node(FolderNodeListing& node, std::string_view lowered_filter) {
  // Takes everything that has arrived; the last listing wins. Clearing `shown_filter` forces the
  // rebuild even under the same filter.
  while (auto listing = node.job.listings.try_receive()) {
    node.listing = std::move(*listing);
    node.shown_filter.reset();
  }
  // An unset `shown_filter` differs from an empty filter, so the first listing is always matched.
  if (!node.listing || node.shown_filter == lowered_filter) return;
  node.shown.clear();
  const std::vector<ListedRow>& rows = node.listing->rows;
  for (std::uint32_t i = 0; i < rows.size(); ++i)
    if (lowered_name_matches(lowered_filter, rows[i].lowered)) node.shown.push_back(i);
  node.shown_filter = std::string(lowered_filter);
}

}  // namespace penwright::workspace
