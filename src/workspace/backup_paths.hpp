// Names inside backup archives: plain relative paths read as Windows paths, and file names made safe
// from a project's free-text name. No toolkit.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace penwright::workspace {

// The normal components of `path`, "/" and "\" both separating, "." and empty components left out;
// none when it is empty or holds a drive or share prefix, a root, or a ".." component.
std::optional<std::vector<std::string>> plain_relative_parts(std::string_view path);

// `name` with "/", "\", ":" and the control characters U+0000-U+001F and U+007F each replaced by "_",
// so that no program extracts it outside the folder it extracts into.
std::string safe_file_name(std::string_view name);

}  // namespace penwright::workspace
