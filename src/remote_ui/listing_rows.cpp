// The listing rows, cached: names lower-cased once per listing, rows rebuilt on a new listing or filter.
#include "remote_ui/listing_rows.hpp"

#include <algorithm>

#include "remote_ui/account_rules.hpp"
#include "settings/listing_order.hpp"

namespace penwright::remote_ui {
namespace {

// In the root locale ASCII lower-cases to ASCII alone: most names need no ICU round trip.
std::string lower_name(std::string_view name) {
  // The cast matters where char is signed: a byte such as 0xC3 would be negative and pass as
  // ASCII.
  if (!std::ranges::all_of(name, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return settings::lower_cased(name);
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

}  // namespace

bool is_folder_like(const remote::RemoteEntry& entry) {
  if (entry.kind == remote::EntryKind::Folder) return true;
  // A link counts as a folder only when its target text ends in a slash; one with no known target
  // is treated as a file.
  return entry.kind == remote::EntryKind::Symlink && entry.link_target && entry.link_target->ends_with('/');
}

std::span<const std::size_t> remote_listing_rows(RemoteListingRows& cache, const std::vector<remote::RemoteEntry>& entries,
                                                 std::uint64_t generation, std::string_view filter) {
  // The span points into the cache and holds until the next rebuild. Callers must change the
  // generation whenever the entries change, or old indices are returned.
  if (cache.built && cache.generation == generation && cache.filter == filter) return cache.rows;
  // A new filter alone rebuilds the rows but reuses the lower-cased names.
  if (!cache.lowered || cache.generation != generation) {
    cache.lower_names.clear();
    cache.lower_names.reserve(entries.size());
    for (const remote::RemoteEntry& entry : entries) cache.lower_names.push_back(lower_name(entry.name));
    cache.lowered = true;
  }
  cache.generation = generation;
  cache.filter = filter;
  cache.built = true;

  const RemoteFilter compiled(filter);
  // Indexed by entry, not by row, because the sort below compares entry indices.
  std::vector<char> folder(entries.size());
  cache.rows.clear();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const remote::RemoteEntry& entry = entries[i];
    if (entry.name == "." || entry.name == "..") continue;
    folder[i] = is_folder_like(entry);
    // Folders ignore the filter, so they stay reachable while files are narrowed down.
    if (folder[i] || compiled.matches_lowered(cache.lower_names[i])) cache.rows.push_back(i);
  }
  // UTF-8 bytes compare in code point order, the order `remote_listing_order` compares lower-cased names in.
  std::stable_sort(cache.rows.begin(), cache.rows.end(), [&](std::size_t a, std::size_t b) {
    // Folders come first, then lower-cased names, then raw names to settle ties: folder src, then
    // README, then readme.
    if (folder[a] != folder[b]) return folder[a] > folder[b];
    if (const int c = cache.lower_names[a].compare(cache.lower_names[b]); c != 0) return c < 0;
    return entries[a].name < entries[b].name;
  });
  return cache.rows;
}

const remote::RemoteEntry* find_listed_entry(RemoteListingRows& cache, const std::vector<remote::RemoteEntry>& entries,
                                             std::uint64_t generation, std::string_view name) {
  // This index has its own generation mark, as it depends on neither filter nor rows.
  if (!cache.named || cache.named_generation != generation) {
    cache.by_name.resize(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) cache.by_name[i] = i;
    std::ranges::sort(cache.by_name, [&](std::size_t a, std::size_t b) { return entries[a].name < entries[b].name; });
    cache.named = true;
    cache.named_generation = generation;
  }
  const auto it = std::ranges::lower_bound(cache.by_name, name, std::less<>{},
                                           [&](std::size_t i) -> std::string_view { return entries[i].name; });
  // lower_bound may stop at the next greater name, so equality is checked. The pointer is good
  // only while the entries stay unchanged.
  return it != cache.by_name.end() && entries[*it].name == name ? &entries[*it] : nullptr;
}

}  // namespace penwright::remote_ui
