// The rows of the Remote Files listing: the entries that pass the filter, folders first, by lower-cased
// name. Kept between frames: a listing of 100,000 names cannot be lower-cased and sorted every frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <penwright-remote/backend.hpp>

namespace penwright::remote_ui {

// A folder, or a link whose target ends with "/".
bool is_folder_like(const remote::RemoteEntry& entry);

// The rows of one listing under one filter, rebuilt only when either changes.
struct RemoteListingRows {
  std::uint64_t generation = 0;
  std::string filter;
  bool built = false;
  bool lowered = false;                  // lower_names belongs to `generation`
  std::vector<std::string> lower_names;  // one per entry, in listing order
  std::vector<std::size_t> rows;         // indices into the entries, in row order
  bool named = false;                    // by_name belongs to `named_generation`
  std::uint64_t named_generation = 0;
  std::vector<std::size_t> by_name;      // indices into the entries, by name in byte order
};

// Indices into `entries` of its rows: "." and ".." left out, folder-like entries and names the filter
// accepts kept, sorted as `remote_listing_order` sorts. `generation` names the content of `entries`.
std::span<const std::size_t> remote_listing_rows(RemoteListingRows& cache, const std::vector<remote::RemoteEntry>& entries,
                                                 std::uint64_t generation, std::string_view filter);

// The entry named exactly `name`, or none; looked up in an index by name made once per listing, so
// that the selection's entries are found every frame without walking the listing.
const remote::RemoteEntry* find_listed_entry(RemoteListingRows& cache, const std::vector<remote::RemoteEntry>& entries,
                                             std::uint64_t generation, std::string_view name);

}  // namespace penwright::remote_ui
