// Plain relative paths and safe file names for backup archives.
#include "workspace/backup_paths.hpp"

namespace penwright::workspace {

// Splits at both separators and drops empty and "." parts, so "a//./b\c" gives a, b, c. Any ".."
// is refused, even in "a/../b", as is a drive prefix such as "C:x". A lone "." gives an empty
// list, not none.
std::optional<std::vector<std::string>> plain_relative_parts(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.front() == '\\') return std::nullopt;
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (path.size() >= 2 && letter(path[0]) && path[1] == ':') return std::nullopt;
  std::vector<std::string> parts;
  while (!path.empty()) {
    const std::size_t end = path.find_first_of("/\\");
    const std::string_view part = path.substr(0, end);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.emplace_back(part);
    path.remove_prefix(end == std::string_view::npos ? path.size() : end + 1);
  }
  return parts;
}

std::string safe_file_name(std::string_view name) {
  std::string safe(name);
  for (char& c : safe) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and count as control
    // characters.
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F) c = '_';
  }
  return safe;
}

}  // namespace penwright::workspace
