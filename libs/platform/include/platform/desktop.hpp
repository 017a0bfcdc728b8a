// The desktop services the extras use: opening a web address in the user's browser, and moving a
// file to the user's Trash in the freedesktop.org layout (files/ and info/, a record per file).
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Starts `xdg-open` with the address as its one argument and does not wait for it. Only "http://"
// and "https://" addresses are accepted, since xdg-open also opens (and so may run) local files.
std::expected<void, std::string> open_address(std::string_view url);

// Moves the file, folder or link at `path` (a link itself, never its target) into the Trash of its
// file system: the home Trash when it lies on the same device, else the mount's ".Trash/$UID" or
// ".Trash-$UID". The ".trashinfo" record is written first and exclusively, so two trashings of one
// name never share a record; the move is a rename(2), never a copy, so a refused move leaves the
// file where it was. Returns where the file went inside the Trash, or the text to show.
std::expected<std::filesystem::path, std::string> move_to_trash(const std::filesystem::path& path);

// The percent-encoded form of a path as a ".trashinfo" record's Path holds it.
std::string trash_info_path(std::string_view path);

}  // namespace platform
