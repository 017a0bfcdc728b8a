// Per-user folders: the temporary folder, and a private folder for files other users must not see.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace platform {

// $TMPDIR when set and not empty, else /tmp.
std::filesystem::path temp_dir();

// $XDG_RUNTIME_DIR when it is a folder of ours that nobody else may enter; else /tmp/penwright-$UID,
// made 0700 when missing. A folder that is a link, belongs to someone else or lets others in is
// refused, since whatever we put there could be read or planted by them.
std::expected<std::filesystem::path, std::string> private_runtime_dir();

}  // namespace platform
