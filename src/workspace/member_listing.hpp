// The listing of one folder member for the project tree, made on a job of its own, and the state a
// folder node keeps while it is drawn open. No toolkit.
//
// Threads: the job owns copies of its inputs and shares only its two channels with the UI thread.
// It lists once, then checks the stamps of the folders it read once a second (a stat each) and
// lists again when one changed or is gone; it sends a listing when its files differ from the last
// one sent, and asks for a repaint after each send. Dropping the job's record ends it at its next
// check (a listing under way is finished first).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include <platform/channel.hpp>

#include "workspace/project.hpp"
#include "workspace/project_files.hpp"

namespace penwright::workspace {

// A folder node shows at most this many files: the first of the sorted list.
inline constexpr std::size_t folder_node_row_limit = 5'000;

struct ListedRow {
  std::string text;     // the path relative to the member's folder (the full path when outside it), as text
  std::string lowered;  // `text` lower-cased, for the name filter
  std::string path;     // the file's path, its bytes as listed
};

struct MemberListing {
  std::vector<ListedRow> rows;  // in the list's order
  std::size_t files = 0;        // what the member lists, of which `rows` are the first
};

// The project with only `folder` as its member: the project's folder, filter and hidden rule.
Project folder_member_project(const Project& project, const Member::Folder& folder);

// The first `row_limit` files of the project's listing as rows relative to `folder` (resolved),
// with the stamps of the folders read.
MemberListing list_member_rows(const Project& lone, std::string_view folder, std::size_t row_limit,
                               std::vector<FolderStamp>& stamps);

// Whether a stamp no longer fits its folder: changed, replaced or gone.
bool folder_changed(const FolderStamp& stamp);

// A running listing job, owned by the UI thread.
struct MemberListingJob {
  platform::Receiver<MemberListing> listings;
  platform::Sender<std::monostate> alive;  // never sent on; dropping it ends the job
};

// Starts the job for `folder` of `project`; `repaint` is called from the job's thread after each
// listing it sends and may be empty.
MemberListingJob start_member_listing(const Project& project, const Member::Folder& folder,
                                      std::function<void()> repaint, std::size_t row_limit = folder_node_row_limit);

// What a folder node lists: when any of it changes, the node lists anew.
struct ListingKey {
  fs::path project_folder;
  Member::Folder folder;
  std::string filter;  // the member's own, else the project's
  bool exclude_hidden = true;
  friend bool operator==(const ListingKey&, const ListingKey&) = default;
};
ListingKey listing_key(const Project& project, const Member::Folder& folder);
// listing_key(project, folder) == key, without building the key.
bool lists(const ListingKey& key, const Project& project, const Member::Folder& folder);

// A folder node's state while it is drawn open.
struct FolderNodeListing {
  ListingKey key;
  MemberListingJob job;
  std::optional<MemberListing> listing;  // the newest arrived; none until the first
  std::vector<std::uint32_t> shown;      // indices of the rows the filter passes
  std::optional<std::string> shown_filter;  // the filter `shown` was made with, for this listing
  std::uint64_t pass = 0;                // the last frame that drew the node open
};

FolderNodeListing start_folder_node(const Project& project, const Member::Folder& folder,
                                    std::function<void()> repaint);

// Once a frame while the node is drawn open: takes the newest listing and filters its rows again
// when it or the lower-cased filter changed. Never blocks.
void update_folder_node(FolderNodeListing& node, std::string_view lowered_filter);

// The folder nodes' listings, by node id. A node's entry lives while the node is drawn open: closing
// and opening it again is the explicit refresh. Entries of nodes no longer drawn go at the next call
// of a later frame; a holder that stops drawing the tree for good clears the nodes.
struct ProjectTreeCache {
  std::function<void()> repaint;  // called from the listing jobs; the holder sets it
  std::unordered_map<std::uint32_t, FolderNodeListing> nodes;
  std::uint64_t pass = 0;  // the frame the nodes were last swept in
};

}  // namespace penwright::workspace
