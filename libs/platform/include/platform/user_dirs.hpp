// Per-user folders: the temporary folder, and private folders for files other users must not see.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <platform/io_error.hpp>

namespace platform {

// $TMPDIR when set and not empty, else /tmp.
std::filesystem::path temp_dir();

// $XDG_RUNTIME_DIR when it is a folder of ours that nobody else may enter; else /tmp/penwright-$UID,
// made 0700 when missing. A folder that is a link, belongs to someone else or lets others in is
// refused, since whatever we put there could be read or planted by them.
std::expected<std::filesystem::path, std::string> private_runtime_dir();

// The folder `name` (one plain name) under $XDG_CACHE_HOME (when absolute, else ~/.cache) and
// "penwright"; missing folders are made 0700. From "penwright" down each folder must pass the
// checks of private_runtime_dir, else the error says which one failed.
std::expected<std::filesystem::path, std::string> private_cache_dir(std::string_view name);

// Makes the missing folders of `dir`, each 0700, from the top down: what is made for files of ours
// alone is never open to others, not even for a moment. Folders already there keep their mode.
std::expected<void, IoError> make_private_folders(const std::filesystem::path& dir);

}  // namespace platform
