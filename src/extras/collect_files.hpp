// The folder walk behind Quick Open: every file under a folder, in the order the system lists them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace penwright::extras {

// Folders below this depth (the starting folder is depth 0) are not read.
inline constexpr std::uint32_t collect_max_depth = 12;
// Once the list holds this many paths no further folder is read; a folder already read adds all its files.
inline constexpr std::size_t collect_max_files = 30'000;

// Appends the files under `folder` to `files`, unsorted. Names starting with "." and the names
// "node_modules" and "target" are skipped, files and folders alike; links are never followed or
// listed. A folder that cannot be read adds nothing. False when the file limit left a folder unread.
bool collect_files(const std::filesystem::path& folder, std::vector<std::filesystem::path>& files, std::uint32_t depth);

}  // namespace penwright::extras
