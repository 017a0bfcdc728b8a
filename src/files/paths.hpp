// Path and file-state helpers shared by opening and saving: canonical forms, same-file tests, disk stamps.
#pragma once

#include <filesystem>

#include "platform/disk_stamp.hpp"

namespace penwright::files {

namespace fs = std::filesystem;

using platform::DiskStamp;
using platform::read_disk_stamp;

// A relative path joined to the working folder ("/" when that cannot be read), with "." dropped and
// ".." removing the component before it (nothing at the root). Links are not consulted.
fs::path lexical_absolute(const fs::path& path);

// The canonical path (links, "." and ".." resolved) when it exists; else its canonical parent joined
// with the file name; else the lexical absolute form. Never fails.
fs::path normalize_path(const fs::path& path);

// Like normalize_path, except that a final component that is a link is kept, not followed: saving
// follows it itself, counting the links.
fs::path normalize_parent(const fs::path& path);

// Whether both paths lead to one existing file (same device and inode); false when either cannot be
// examined. Case is significant, as on the file system.
bool is_same_file(const fs::path& a, const fs::path& b);

}  // namespace penwright::files
