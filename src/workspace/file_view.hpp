// The File View's state without the toolkit: the Explorer's folder entries, their listing job, the
// rows the filter passes, and which folder the Explorer shows.
//
// Threads: the listing job owns a copy of its folder and shares only its two channels with the UI
// thread. It lists once, then stats the folder once a second and lists again when the folder was
// replaced or its modification time moved; dropping the job's record ends it at its next check.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <platform/channel.hpp>

namespace penwright::workspace {

struct ExplorerEntry {
  std::string name;  // invalid UTF-8 shown as U+FFFD
  std::filesystem::path path;
  bool is_folder = false;  // its own entry is a folder: a link to one is a file here
  std::string lowered;     // `name` lower-cased, for the filter
  friend bool operator==(const ExplorerEntry&, const ExplorerEntry&) = default;
};

// The folder's entries in the order the system lists them; entries that cannot be read are left out.
std::vector<ExplorerEntry> list_explorer_entries(const std::filesystem::path& folder);
// Drops every entry whose name begins with ".", keeping the order of the rest.
void hide_dot_entries(std::vector<ExplorerEntry>& entries);
// Folders first, then by lower-cased name; a stable sort.
void sort_explorer_entries(std::vector<ExplorerEntry>& entries);

// One reading of a folder: its entries without dot entries, sorted (so its folders come first).
struct ExplorerListing {
  std::filesystem::path folder;
  std::vector<ExplorerEntry> entries;
  std::size_t folders = 0;  // the first `folders` entries
  // The lower-cased names, each ended by a NUL (no name holds one), and where each starts: a filter
  // is looked for in one pass over this text.
  std::string lowered_names;
  std::vector<std::uint32_t> name_starts;
};
ExplorerListing read_explorer_listing(const std::filesystem::path& folder);

struct ExplorerListingJob {
  platform::Receiver<ExplorerListing> listings;
  platform::Sender<std::monostate> alive;  // never sent on; dropping it ends the job
};
// `repaint` is called from the job's thread after each listing it sends and may be empty.
ExplorerListingJob start_explorer_listing(std::filesystem::path folder, std::function<void()> repaint);

// The Explorer tab's rows while it is drawn.
struct ExplorerView {
  std::optional<ExplorerListingJob> job;
  std::filesystem::path folder;             // what `job` lists
  std::optional<ExplorerListing> listing;   // the newest arrived for `folder`
  std::vector<std::uint32_t> shown;         // the entries the filter passes: every folder, matching files
  std::optional<std::string> shown_filter;  // the filter `shown` was made with, for this listing
};

// Once a frame while the Explorer is drawn: a job for `folder` when it is another one, the newest
// listing taken, the rows filtered again only when the listing or the lower-cased filter changed.
// Never blocks.
void update_explorer_view(ExplorerView& view, const std::filesystem::path& folder, std::string_view lowered_filter,
                          const std::function<void()>& repaint);

// The folder the Explorer shows: the chosen one, else the active document's folder, else the
// process's current folder; none when even that cannot be read.
std::optional<std::filesystem::path> explorer_folder_shown(const std::optional<std::filesystem::path>& chosen,
                                                           const std::optional<std::filesystem::path>& active_path);
// What "Up" chooses: the parent of `shown`, none at a root.
std::optional<std::filesystem::path> explorer_folder_up(const std::filesystem::path& shown);

}  // namespace penwright::workspace
