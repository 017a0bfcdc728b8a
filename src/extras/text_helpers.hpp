// Small filters the extras commands apply to optional texts and paths. Pure; no state, no errors.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace penwright::extras {

// The text when it is present, not empty and holds no line feed (a carriage return alone is no break).
std::optional<std::string> keep_single_line(std::optional<std::string> text);

// The text when it starts with "http://" or "https://", compared exactly.
std::optional<std::string> keep_web_link(std::optional<std::string> text);

// The path when present, else the process's current folder; nothing when that cannot be read.
std::optional<std::filesystem::path> path_or_current_dir(std::optional<std::filesystem::path> path);

}  // namespace penwright::extras
