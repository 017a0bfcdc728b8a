// The sort orders of three listings: remote files, the Explorer folder browser, the project folder walk.
// Each is a strict weak order meant for a stable sort of the whole list.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace penwright::settings {

enum class RemoteEntryKind { File, Folder, Link, Other };

// What the remote order reads of a listing row.
struct RemoteListingEntry {
  std::string_view name;  // UTF-8
  RemoteEntryKind kind = RemoteEntryKind::File;
  std::optional<std::string_view> link_target;  // only when the listing gave it
};

// What the Explorer order reads of a folder entry: `is_folder` is false for links, also to folders.
struct ExplorerListingEntry {
  std::string_view name;  // UTF-8
  bool is_folder = false;
};

// Full default lower-casing (root locale: special one-to-many mappings and final sigma apply).
std::string lower_cased(std::string_view text);

// Folder rows (folders, and links whose target ends in "/") first; then lower-cased names in code
// point order; then the names themselves.
bool remote_listing_order(const RemoteListingEntry& a, const RemoteListingEntry& b);
// Folders first; then lower-cased names. Names equal once lower-cased keep their order.
bool explorer_entry_order(const ExplorerListingEntry& a, const ExplorerListingEntry& b);
// The file names' bytes, unsigned; files and folders interleave.
bool project_walk_order(std::string_view a, std::string_view b);

}  // namespace penwright::settings
