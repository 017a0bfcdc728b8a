// The folder walk of find in files, and the file-name patterns it selects files with.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

#include "files_walk.hpp"
#include "penwright-search/files.hpp"
#include "utf8_chars.hpp"

namespace penwright::search {
namespace {

// Walks a folder tree and hands the regular files whose names pass the wildcard patterns to a
// callback. After checking the starting path, the walk keeps a stack of folders still to open.
// Each folder is read whole and sorted, then its files are visited and its subfolders are stacked
// for later. The pattern matcher compares names character by character and goes back to the latest
// star on a mismatch. Below the starting path, a folder or entry that cannot be examined is added
// to the problem list and the walk goes on.
std::u32string name_chars(std::string_view name) {
  std::u32string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const detail::Utf8Char c = detail::decode_at(name, i);
    // A real character from 0x80 up takes at least two bytes in UTF-8, so a one-byte result in
    // that range is a stray byte. Without the replacement, a lone byte 0xE9 would compare equal to
    // a properly encoded U+00E9.
    const bool stray = c.size == 1 && c.code >= 0x80;
    out.push_back(stray ? U'\uFFFD' : c.code);
    i += c.size;
  }
  return out;
}

// The end of the set opened at `open` (the index of its "]"), or npos when it never closes.
std::size_t set_end(std::u32string_view p, std::size_t open) {
  std::size_t i = open + 1;
  if (i < p.size() && (p[i] == U'^' || p[i] == U'!')) ++i;
  // In "[]a]" this skips index 1, so the set closes at index 3. The same holds after a negation
  // sign.
  if (i < p.size() && p[i] == U']') ++i;  // a "]" first is a member
  for (; i < p.size(); ++i)
    if (p[i] == U']') return i;
  return std::u32string_view::npos;
}

// Needs `close` from set_end. In "[a-c]" the range test takes three characters at once; in "[a-]"
// no character is left before the "]" to end a range, so "a" and "-" are plain members. A range
// whose ends are reversed matches nothing.
bool set_matches(std::u32string_view p, std::size_t open, std::size_t close, char32_t c) {
  std::size_t i = open + 1;
  bool negate = false;
  if (p[i] == U'^' || p[i] == U'!') {
    negate = true;
    ++i;
  }
  bool found = false;
  for (; i < close; ++i) {
    if (i + 2 < close && p[i + 1] == U'-') {
      if (p[i] <= c && c <= p[i + 2]) found = true;
      i += 2;
    } else if (p[i] == c) {
      found = true;
    }
  }
  return found != negate;
}

// Whether the pattern element at `pi` matches `c`; `next` gets the index after the element.
bool element_matches(std::u32string_view p, std::size_t pi, char32_t c, std::size_t& next) {
  if (p[pi] == U'?') {
    next = pi + 1;
    return true;
  }
  if (p[pi] == U'[') {
    const std::size_t close = set_end(p, pi);
    if (close != std::u32string_view::npos) {
      next = close + 1;
      return set_matches(p, pi, close, c);
    }
  }
  // An ordinary character, or a "[" that never closes and so stands for itself: "[ab" matches the
  // name "[ab".
  next = pi + 1;
  return p[pi] == c;
}

// Inode numbers are unique only within one device, so both are needed to tell folders apart. The
// defaulted comparison gives std::set its ordering.
struct FolderId {
  dev_t dev;
  ino_t ino;
  auto operator<=>(const FolderId&) const = default;
};

std::string error_text(int error) { return std::strerror(error); }

struct FolderCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

FilePattern decode_file_pattern(std::string_view pattern) { return {name_chars(pattern)}; }

// The pattern must cover the whole name, and letter case counts. Only the latest star is
// remembered. For "*ab" on "aab", the star first takes nothing, "a" matches, then "b" fails
// against the second "a"; the star takes one character and "ab" matches from there.
bool match_file_pattern(const FilePattern& pattern, std::string_view name) {
  const std::u32string_view p = pattern.chars;
  // The name is read in place: `ni` is a byte offset, each character decoded as name_chars would.
  const auto char_at = [&](std::size_t at) {
    detail::Utf8Char c = detail::decode_at(name, at);
    if (c.size == 1 && c.code >= 0x80) c.code = U'\uFFFD';
    return c;
  };
  std::size_t pi = 0, ni = 0;
  std::optional<std::pair<std::size_t, std::size_t>> star;  // (pattern after "*", name position)
  while (ni < name.size()) {
    if (pi < p.size() && p[pi] == U'*') {
      star = {pi + 1, ni};
      ++pi;
      continue;
    }
    const detail::Utf8Char c = char_at(ni);
    std::size_t next = 0;
    if (pi < p.size() && element_matches(p, pi, c.code, next)) {
      pi = next;
      ni += c.size;
      continue;
    }
    if (!star) return false;
    pi = star->first;
    // The star takes one whole character more, not one byte, so that decoding resumes on a
    // character boundary.
    star->second += char_at(star->second).size;
    ni = star->second;
  }
  while (pi < p.size() && p[pi] == U'*') ++pi;
  // Trailing stars may match nothing, so "a*" accepts "a"; "ab" still has "b" left over and
  // refuses it.
  return pi == p.size();
}

bool match_file_pattern(std::string_view pattern, std::string_view name) {
  return match_file_pattern(decode_file_pattern(pattern), name);
}

std::vector<std::string> split_file_patterns(std::string_view text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  while (from <= text.size()) {
    // With no further ";" the piece runs to the end of the text, and `from` then becomes size + 1,
    // which ends the loop. Pieces left empty by trimming are dropped: "a; ;b" gives "a" and "b".
    const std::size_t semi = std::min(text.find(';', from), text.size());
    std::string_view piece = text.substr(from, semi - from);
    // Trim Unicode white space from both ends, one character at a time.
    const auto is_space = [](char32_t c) {
      return (c >= 9 && c <= 13) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
             c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
    };
    while (!piece.empty()) {
      const detail::Utf8Char c = detail::decode_at(piece, 0);
      if (!is_space(c.code)) break;
      piece.remove_prefix(c.size);
    }
    while (!piece.empty()) {
      std::size_t at = piece.size() - 1;
      while (at > 0 && detail::is_continuation(static_cast<unsigned char>(piece[at]))) --at;
      if (!is_space(detail::decode_at(piece, at).code)) break;
      piece.remove_suffix(piece.size() - at);
    }
    if (!piece.empty()) out.emplace_back(piece);
    from = semi + 1;
  }
  return out;
}

FindInFilesRequest default_request() {
  FindInFilesRequest r;
  r.folder = ".";
  return r;
}

namespace detail {

// Returns true when the stop flag, or a visit in the folder loop answering false, ended the walk.
// A starting path that cannot be examined gives a problem and false.
bool walk_found_files(const FindInFilesRequest& request, const std::atomic<bool>& stop,
                      std::vector<FileProblem>& problems, const std::function<bool(const FoundFile&)>& visit) {
  const auto stopped = [&] { return stop.load(std::memory_order_relaxed); };
  struct stat top {};
  // stat follows links, so a starting path that is itself a link is walked whatever follow_links
  // says.
  if (::stat(request.folder.c_str(), &top) != 0) {
    problems.push_back({request.folder, error_text(errno)});
    return false;
  }
  if (!S_ISDIR(top.st_mode)) {
    if (!S_ISREG(top.st_mode)) {
      problems.push_back({request.folder, "not a regular file"});
      return stopped();
    }
    fs::path file = request.folder;
    // A file named directly is visited without being tested against the patterns.
    visit({AT_FDCWD, file.c_str(), file});
    return stopped();
  }

  // Starts with the top folder's identity, so that a followed link back to it is not walked again.
  std::set<FolderId> visited{{top.st_dev, top.st_ino}};
  std::vector<fs::path> stack{request.folder};
  const auto selected = [&](std::string_view name) {
    // An empty pattern list selects every name, and an exclusion wins over a selection: with
    // "*.cpp" and the exclusion "test*", "a.cpp" passes and "test_a.cpp" does not.
    if (!request.patterns.empty() &&
        std::none_of(request.patterns.begin(), request.patterns.end(),
                     [&](const std::string& p) { return match_file_pattern(p, name); }))
      return false;
    return std::none_of(request.exclude_patterns.begin(), request.exclude_patterns.end(),
                        [&](const std::string& p) { return match_file_pattern(p, name); });
  };
  // One folder's names, kept in one buffer from folder to folder; d_type spares a stat for most.
  struct Entry {
    // An offset and not a pointer, because `names` may move its storage while it grows.
    std::size_t at;
    unsigned char type;
  };
  std::string names;
  std::vector<Entry> entries;
  std::vector<fs::path> subfolders;

  while (!stack.empty()) {
    const fs::path folder = std::move(stack.back());
    stack.pop_back();
    if (stopped()) return true;
    const std::unique_ptr<DIR, FolderCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
      problems.push_back({folder, error_text(errno)});
      continue;
    }
    // The descriptor belongs to `dir` and is closed with it at the end of this round, so a visit
    // must neither close it nor keep it.
    const int folder_fd = ::dirfd(dir.get());
    names.clear();
    entries.clear();
    while (const dirent* entry = ::readdir(dir.get())) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      entries.push_back({names.size(), entry->d_type});
      names.append(name);
      names.push_back('\0');
    }
    // Taken only once all names are in; a later append could leave it dangling.
    const char* base = names.data();
    std::sort(entries.begin(), entries.end(),
              [&](const Entry& a, const Entry& b) { return std::strcmp(base + a.at, base + b.at) < 0; });  // by bytes

    subfolders.clear();
    for (const Entry& e : entries) {
      if (stopped()) return true;
      const char* name = base + e.at;
      if (request.skip_hidden && name[0] == '.') continue;
      unsigned char type = e.type;
      struct stat st {};
      bool have_stat = false;
      const auto stat_at = [&](int flags) {
        have_stat = ::fstatat(folder_fd, name, &st, flags) == 0;
        if (have_stat) type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_UNKNOWN;
        return have_stat;
      };
      // Reads errno, so it has to be called directly after the stat that failed.
      const auto problem = [&](std::string_view prefix) {
        std::string message = std::string(prefix) + error_text(errno);
        problems.push_back({folder / name, std::move(message)});
      };
      if (type == DT_UNKNOWN && !stat_at(AT_SYMLINK_NOFOLLOW)) {
        problem("");
        continue;
      }
      // Remembered now, because the stat below follows the link and replaces `type` with the
      // target's type.
      const bool link = type == DT_LNK;
      if (link && !stat_at(0)) {
        problem("broken link: ");
        continue;
      }
      if (type == DT_DIR) {
        // follow_links governs folders only; a link to a regular file is visited either way.
        if (!request.recursive || (link && !request.follow_links)) continue;
        if (!have_stat && !stat_at(AT_SYMLINK_NOFOLLOW)) {
          problem("");
          continue;
        }
        // A folder reached by two paths is walked only under the one found first, which also ends
        // link cycles.
        if (!visited.insert({st.st_dev, st.st_ino}).second) continue;
        subfolders.push_back(folder / name);
      } else if (type == DT_REG) {
        if (!selected(name)) continue;
        // Joined as text: one parse, where folder / name would copy the folder's parts first.
        std::string joined = folder.native();
        if (!joined.ends_with('/')) joined.push_back('/');
        joined += name;
        fs::path file(std::move(joined));
        if (!visit({folder_fd, name, file})) return true;
      } else if (selected(name)) {
        // A pipe, socket or device is never read, but the user hears that it was passed over.
        problems.push_back({folder / name, "not a regular file"});
      }
    }
    // Pushed in reverse so that the stack gives them back in byte order: "a" and "b" go in as "b",
    // "a", and all of "a" is walked before "b".
    std::move(subfolders.rbegin(), subfolders.rend(), std::back_inserter(stack));
  }
  return stopped();
}

}  // namespace detail

bool walk_search_files(const FindInFilesRequest& request, const std::atomic<bool>& stop,
                       std::vector<FileProblem>& problems, const VisitFn& visit) {
  return detail::walk_found_files(request, stop, problems, [&](const detail::FoundFile& f) { return visit(f.path); });
}

}  // namespace penwright::search
