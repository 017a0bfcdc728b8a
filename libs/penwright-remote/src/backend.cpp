// Remote path helpers, and the whole-file form of a streamed download.
#include "penwright-remote/backend.hpp"

namespace penwright::remote {

std::string remote_child_path(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!folder.empty() && folder.back() != '/') path += '/';
  path += name;
  return path;
}

RemoteResult<void> RemoteBackend::read_file_to(std::string_view path, const ProgressCallback& progress,
                                               const CancelFlag& cancel, const ReceivedBytes& received) {
  auto bytes = read_file(path, progress, cancel);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  received(*bytes);
  return {};
}

}  // namespace penwright::remote
