// The project's file list (folder walks, path order, repeats), member paths, added files and the
// repository root.
#include "workspace/project_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <numeric>

#include <brisa-json/writer.hpp>

#include "doc/utf8_text.hpp"
#include "settings/listing_order.hpp"

namespace penwright::workspace {

namespace {

struct WalkEntry {
  std::string name;
  unsigned char type = DT_UNKNOWN;
};

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// The entries of an open folder that could be read, in the order the system lists them; an entry
// whose type the listing leaves open gets it from lstat, and one that cannot be examined is left out.
std::vector<WalkEntry> collect_for_project_walk(DIR* dir) {
  std::vector<WalkEntry> entries;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;  // the end, or a failure that ends the listing
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }
    entries.push_back({std::string(name), type});
  }
  return entries;
}

// The components of a path one at a time: a leading "/" for an absolute one, then each name; empty
// names and "." are left out, ".." kept. No name is empty, so the empty view is the end.
class Components {
 public:
  explicit Components(std::string_view text) : text_(text), root_(text.starts_with('/')) {}
  // The components after `start`, which follows a separator: no root is read there.
  Components(std::string_view text, std::size_t start) : text_(text), at_(start), root_(false) {}
  std::string_view next() {
    if (root_) {
      root_ = false;
      return text_.substr(0, 1);
    }
    while (at_ <= text_.size()) {
      const std::size_t end = std::min(text_.find('/', at_), text_.size());
      const std::string_view name = text_.substr(at_, end - at_);
      at_ = end + 1;
      if (!name.empty() && name != ".") return name;
    }
    return {};
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  bool root_;
};

std::vector<std::string_view> components(std::string_view text) {
  std::vector<std::string_view> out;
  Components parts(text);
  for (std::string_view part = parts.next(); !part.empty(); part = parts.next()) out.push_back(part);
  return out;
}

std::string join_components(std::span<const std::string_view> parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0 && parts[i - 1] != "/") out += '/';
    out += parts[i];
  }
  return out;
}

bool pattern_matches(std::span<const search::FilePattern> patterns, std::string_view name) {
  std::string lossy;
  if (!brisa::json::is_utf8(name)) {
    lossy = doc::lossy_utf8(name);
    name = lossy;
  }
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const search::FilePattern& p) { return search::match_file_pattern(p, name); });
}

// The list sorted by component keys and cleared of repeats. A single walk gives its paths in order
// already, which one pass over neighbours finds without making the keys.
void sort_and_dedup(std::vector<std::string>& paths) {
  if (paths.size() < 2) return;
  bool sorted = true;
  for (std::size_t i = 1; sorted && i < paths.size(); ++i) sorted = compare_path_components(paths[i - 1], paths[i]) <= 0;
  if (!sorted) {
    std::vector<std::string> keys;
    keys.reserve(paths.size());
    for (const std::string& p : paths) keys.push_back(path_component_key(p));
    std::vector<std::size_t> order(paths.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<std::string> in_order;
    in_order.reserve(paths.size());
    for (const std::size_t i : order) in_order.push_back(std::move(paths[i]));
    paths = std::move(in_order);
  }
  dedup_project_entries(paths);
}

std::vector<std::string> list_files(const Project& project, std::vector<FolderStamp>* stamps) {
  FileListing list{{}, stamps};
  for (const Member& member : project.members) expand_member(project, member, list);
  sort_and_dedup(list.paths);
  return std::move(list.paths);
}

}  // namespace

std::vector<std::string> split_to_strings(std::string_view text, char separator) {
  std::vector<std::string> out;
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find(separator, at);
    out.emplace_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) return out;
    at = end + 1;
  }
}

std::vector<std::string> project_files(const Project& project) { return list_files(project, nullptr); }

std::vector<std::string> project_files(const Project& project, std::vector<FolderStamp>& stamps) {
  return list_files(project, &stamps);
}

void expand_member(const Project& project, const Member& member, FileListing& list) {
  if (const auto* file = std::get_if<Member::File>(&member.kind)) {
    list.paths.push_back(resolve_member_path(project, file->path));
  } else if (const auto* group = std::get_if<Member::Group>(&member.kind)) {
    for (const Member& inner : group->members) expand_member(project, inner, list);
  } else {
    const auto& folder = std::get<Member::Folder>(member.kind);
    std::vector<search::FilePattern> patterns;
    for (const std::string& piece : split_to_strings(folder.filter.value_or(project.filter), ';'))
      patterns.push_back(search::decode_file_pattern(piece));
    walk_project_folder(resolve_member_path(project, folder.path), patterns, folder.recursive, project.exclude_hidden,
                        list, 0);
  }
}

void walk_project_folder(std::string_view folder, std::span<const search::FilePattern> patterns, bool recursive,
                         bool exclude_hidden, FileListing& list, int depth) {
  if (depth > max_walk_depth || list.paths.size() > max_listed_paths) return;
  // An empty folder path is the current folder, as a project file named without a folder has it.
  const std::string base(folder);
  std::unique_ptr<DIR, DirCloser> dir(::opendir(base.empty() ? "." : base.c_str()));
  if (!dir) return;
  if (list.stamps) {
    struct stat st {};
    if (::fstat(::dirfd(dir.get()), &st) == 0)
      list.stamps->push_back({base, st.st_dev, st.st_ino, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec});
  }
  std::vector<WalkEntry> entries = collect_for_project_walk(dir.get());
  dir.reset();
  std::sort(entries.begin(), entries.end(),
            [](const WalkEntry& a, const WalkEntry& b) { return settings::project_walk_order(a.name, b.name); });

  std::string path = base;
  if (!path.empty() && path.back() != '/') path += '/';
  const std::size_t prefix = path.size();
  for (const WalkEntry& entry : entries) {
    if (exclude_hidden && entry.name.starts_with('.')) continue;
    path.resize(prefix);
    path += entry.name;
    if (entry.type == DT_DIR) {
      if (recursive && entry.name != "node_modules" && entry.name != "target")
        walk_project_folder(path, patterns, recursive, exclude_hidden, list, depth + 1);
      continue;
    }
    // Files and links of every kind, a link to a folder too, which is never entered.
    if (pattern_matches(patterns, entry.name)) list.paths.emplace_back(path);
  }
}

std::string_view last_path_name(std::string_view path) {
  std::string_view last;
  Components parts(path);
  for (std::string_view part = parts.next(); !part.empty(); part = parts.next()) last = part;
  return last == "/" || last == ".." ? std::string_view() : last;
}

std::string collect_path_components(std::string_view path) { return join_components(components(path)); }

std::string resolve_member_path(const Project& project, std::string_view path) {
  if (path.starts_with('/')) return std::string(path);
  const std::string& folder = project.project_folder.native();
  if (folder.empty()) return collect_path_components(path);
  return collect_path_components(folder + "/" + std::string(path));
}

std::string project_relative_path(const Project& project, std::string_view path) {
  const auto folder = components(project.project_folder.native());
  const auto parts = components(path);
  if (parts.size() < folder.size() || !std::equal(folder.begin(), folder.end(), parts.begin())) return std::string(path);
  return join_components(std::span(parts).subspan(folder.size()));
}

int compare_path_components(std::string_view a, std::string_view b) {
  // The bytes both begin with hold the same components up to their last separator, so the
  // comparison starts with the component in which they part.
  const std::size_t same = static_cast<std::size_t>(std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin()).first - a.begin());
  const std::size_t separator = a.substr(0, same).rfind('/');
  Components x = separator == std::string_view::npos ? Components(a) : Components(a, separator + 1);
  Components y = separator == std::string_view::npos ? Components(b) : Components(b, separator + 1);
  for (;;) {
    const std::string_view p = x.next(), q = y.next();
    if (p.empty() || q.empty()) return p.empty() ? (q.empty() ? 0 : -1) : 1;
    if (p == q) continue;
    if (p == "/" || q == "/") return p == "/" ? -1 : 1;  // the root, only ever first, comes first
    return p < q ? -1 : 1;
  }
}

std::string path_component_key(std::string_view path) {
  // The root is an empty first component.
  std::string key;
  key.reserve(path.size() + 1);
  bool first = true;
  Components parts(path);
  for (std::string_view part = parts.next(); !part.empty(); part = parts.next()) {
    if (part == "/") {
      key += '\0';
      continue;
    }
    if (!first) key += '\0';
    key += part;
    first = false;
  }
  return key;
}

void dedup_project_entries(std::vector<std::string>& paths) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (kept > 0 && compare_path_components(paths[kept - 1], paths[i]) == 0) continue;
    if (kept != i) paths[kept] = std::move(paths[i]);
    ++kept;
  }
  paths.resize(kept);
}

bool same_member(const Member& a, const Member& b) {
  if (a.kind.index() != b.kind.index()) return false;
  const auto same_path = [](std::string_view x, std::string_view y) { return compare_path_components(x, y) == 0; };
  if (const auto* file = std::get_if<Member::File>(&a.kind)) return same_path(file->path, std::get<Member::File>(b.kind).path);
  if (const auto* folder = std::get_if<Member::Folder>(&a.kind)) {
    const auto& other = std::get<Member::Folder>(b.kind);
    return same_path(folder->path, other.path) && folder->filter == other.filter && folder->recursive == other.recursive;
  }
  const auto& group = std::get<Member::Group>(a.kind);
  const auto& other = std::get<Member::Group>(b.kind);
  return group.name == other.name && std::equal(group.members.begin(), group.members.end(), other.members.begin(),
                                                other.members.end(), same_member);
}

void add_files_to_project(Project& project, std::span<const std::string> paths) {
  for (const std::string& path : paths) {
    Member member{Member::File{project_relative_path(project, path)}};
    if (std::none_of(project.members.begin(), project.members.end(),
                     [&](const Member& m) { return same_member(m, member); }))
      project.members.push_back(std::move(member));
  }
}

std::optional<fs::path> find_git_root(const fs::path& path) {
  struct stat st {};
  fs::path folder = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? path : path.parent_path();
  while (!folder.empty()) {
    if (::lstat((folder / ".git").c_str(), &st) == 0) return folder;
    fs::path parent = folder.parent_path();
    if (parent == folder) break;
    folder = std::move(parent);
  }
  return std::nullopt;
}

}  // namespace penwright::workspace
