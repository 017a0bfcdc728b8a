// The remote filter of folder listings, and permission texts read as mode bits.
#include <vector>

#include "penwright-remote/ftp.hpp"
#include "white_space.hpp"

namespace penwright::remote {

namespace {

// Only ASCII capitals are folded, so other letters must match in case. Working on code points lets
// "?" stand for one character, not one byte.
std::u32string code_points(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = next_code_point(text, i);
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    out += c;
  }
  return out;
}

bool matches(const std::u32string& pattern, const std::u32string& name) {
  // Backtracking to the last "*" alone finds a match whenever trying every run of every "*" does.
  std::size_t p = 0, n = 0, star = std::u32string::npos, resume = 0;
  while (n < name.size()) {
    // Tested before the literal comparison, so a "*" in the name cannot use up the pattern's star
    // as an ordinary character.
    if (p < pattern.size() && pattern[p] == U'*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (star != std::u32string::npos) {
      // The star takes one more character and the rest is retried: "*ab" on "aab" fails at the
      // second "a", then matches from index 1.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  return p == pattern.size();
}

}  // namespace

bool filter_pattern_matches(std::string_view pattern, std::string_view name) {
  return matches(code_points(pattern), code_points(name));
}

std::vector<RemoteEntry> apply_remote_filter(std::vector<RemoteEntry> entries, std::string_view filter) {
  if (trim_white_space(filter).empty()) return entries;
  std::vector<std::u32string> patterns;
  for (std::size_t start = 0; start <= filter.size();) {
    // Without a further separator the end is the filter's size, so the last pattern is still taken
    // and the next start ends the loop.
    const std::size_t end = std::min(filter.find_first_of(";, ", start), filter.size());
    if (end > start) patterns.push_back(code_points(filter.substr(start, end - start)));
    start = end + 1;
  }
  std::erase_if(entries, [&](const RemoteEntry& entry) {
    // Folders stay whatever their name.
    if (entry.kind == EntryKind::Folder) return false;
    const std::u32string name = code_points(entry.name);
    for (const auto& pattern : patterns)
      if (matches(pattern, name)) return false;
    return true;
  });
  return entries;
}

// Reads nine characters without the leading type letter and ignores any after them: "rwxr-xr-x"
// gives 0755.
std::optional<std::uint32_t> mode_from_permissions(std::string_view permissions) {
  if (permissions.size() < 9) return std::nullopt;
  std::uint32_t mode = 0;
  for (std::size_t i = 0; i < 9; ++i) {
    const char c = permissions[i];
    const std::uint32_t bit = 1u << (8 - i);
    const char allowed = "rwx"[i % 3];
    // Lower-case "s" or "t" includes execute, capitals do not; the special bit itself is dropped,
    // so "rwsr-xr-x" also gives 0755.
    if (c == allowed || (i % 3 == 2 && (c == 's' || c == 't'))) mode |= bit;
    else if (c != '-' && !(i % 3 == 2 && (c == 'S' || c == 'T'))) return std::nullopt;
  }
  return mode;
}

}  // namespace penwright::remote
