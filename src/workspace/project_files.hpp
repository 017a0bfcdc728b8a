// A project's members as paths: the list of its files, member paths resolved against the project
// folder or made relative to it, files added as members, and the repository that holds a path.
//
// Paths are Linux paths held as their bytes (a std::filesystem::path splits itself into
// components when it is made, which would cost a listing of 100,000 files a third of its time):
// absolute when they begin with "/", and only "/" separates. None of these operations reports an
// error: what cannot be read contributes nothing. They keep no state and run on the calling
// thread, which they block while the file system is read.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <penwright-search/files.hpp>

#include "workspace/project.hpp"

namespace penwright::workspace {

// Walk limits shared by all members of one listing.
inline constexpr int max_walk_depth = 64;
inline constexpr std::size_t max_listed_paths = 200'000;

// What a listing read of one folder, so that a change can be noticed later by a stat alone.
struct FolderStamp {
  std::string folder;
  dev_t device = 0;
  ino_t inode = 0;
  std::int64_t modified_ns = 0;
  friend bool operator==(const FolderStamp&, const FolderStamp&) = default;
};

// The list a listing builds: the paths, and the stamps of the folders read when `stamps` is set.
struct FileListing {
  std::vector<std::string> paths;
  std::vector<FolderStamp>* stamps = nullptr;
};

// The filter split at every ";", nothing trimmed, empty pieces kept.
std::vector<std::string> split_to_strings(std::string_view text, char separator);

// Every file of the project, sorted by path components and without repeats.
std::vector<std::string> project_files(const Project& project);
// The same, with the stamp of every folder read appended to `stamps`.
std::vector<std::string> project_files(const Project& project, std::vector<FolderStamp>& stamps);

// Appends the files of one member.
void expand_member(const Project& project, const Member& member, FileListing& list);
// Appends the matching files below `folder` (at `depth` below its folder member).
void walk_project_folder(std::string_view folder, std::span<const search::FilePattern> patterns, bool recursive,
                         bool exclude_hidden, FileListing& list, int depth);

// The last name of a path: empty for a root, a path ending in "..", and an empty path.
std::string_view last_path_name(std::string_view path);
// The path rebuilt from its components: "." left out (a leading one too), ".." kept, joined by "/".
std::string collect_path_components(std::string_view path);
// An absolute path as written; a relative one joined to the project folder and rebuilt.
std::string resolve_member_path(const Project& project, std::string_view path);
// The rest of `path` after the project folder, component by component (empty for the folder
// itself); `path` unchanged when it does not lie inside.
std::string project_relative_path(const Project& project, std::string_view path);

// Path order: component by component, the root first, each name by its bytes (a name that begins
// another comes first). Paths whose components are equal are the same path, so "a//b" and "a/./b"
// are "a/b". Negative, zero or positive, as a comparison.
int compare_path_components(std::string_view a, std::string_view b);
// A key whose byte order is that order: the components joined by a byte below every name byte.
std::string path_component_key(std::string_view path);
// Removes each path that is the same as the one before it, keeping the first of a run.
void dedup_project_entries(std::vector<std::string>& paths);

// Appends a File member for each path, made relative, that no top-level member equals.
void add_files_to_project(Project& project, std::span<const std::string> paths);
// Members equal as add_files_to_project compares them: paths by their components.
bool same_member(const Member& a, const Member& b);

// The nearest folder at or above `path` holding an entry named ".git".
std::optional<std::filesystem::path> find_git_root(const std::filesystem::path& path);

}  // namespace penwright::workspace
