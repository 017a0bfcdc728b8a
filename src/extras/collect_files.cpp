// The walk reads each folder once with readdir and trusts its entry types, so a listed file costs
// no system call of its own; only a file system that gives no type gets an lstat.
#include "extras/collect_files.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <string_view>

namespace penwright::extras {

namespace {

bool skipped_name(std::string_view name) { return name.starts_with('.') || name == "node_modules" || name == "target"; }

}  // namespace

bool collect_files(const std::filesystem::path& folder, std::vector<std::filesystem::path>& files, std::uint32_t depth) {
  if (depth > collect_max_depth) return true;
  if (files.size() >= collect_max_files) return false;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return true;
  bool complete = true;
  std::string prefix = folder.native();
  if (!prefix.ends_with('/')) prefix += '/';
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (skipped_name(name)) continue;
    unsigned char type = entry->d_type;
    std::string path = prefix;
    path += name;
    if (type == DT_UNKNOWN) {
      struct stat st {};
      if (lstat(path.c_str(), &st) != 0) continue;
      type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
    }
    if (type == DT_LNK) continue;
    // A subfolder is walked where it is listed, so the file limit sees the files in listing order;
    // at most one folder per level is open.
    if (type == DT_DIR)
      complete = collect_files(path, files, depth + 1) && complete;
    else
      files.emplace_back(std::move(path));
  }
  closedir(dir);
  return complete;
}

}  // namespace penwright::extras
