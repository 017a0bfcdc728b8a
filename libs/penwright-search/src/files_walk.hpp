// The walk as the file search uses it: each selected file comes with its open folder, so that it
// is opened relative to that folder instead of by its whole path.
#pragma once

#include <functional>

#include "penwright-search/files.hpp"

namespace penwright::search::detail {

struct FoundFile {
  int folder_fd;  // AT_FDCWD when the request's folder is the file itself
  const char* name;  // relative to folder_fd
  fs::path& path;  // the visit may take it
};

bool walk_found_files(const FindInFilesRequest& request, const std::atomic<bool>& stop,
                      std::vector<FileProblem>& problems, const std::function<bool(const FoundFile&)>& visit);

}  // namespace penwright::search::detail
