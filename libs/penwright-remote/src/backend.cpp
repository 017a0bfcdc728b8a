// Remote path helpers.
#include "penwright-remote/backend.hpp"

namespace penwright::remote {

std::string remote_child_path(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!folder.empty() && folder.back() != '/') path += '/';
  path += name;
  return path;
}

}  // namespace penwright::remote
