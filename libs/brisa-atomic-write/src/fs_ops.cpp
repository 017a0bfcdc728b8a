// The default file-system operations of the writer: the POSIX calls of the platform layer.
#include "brisa-atomic-write/atomic_write.hpp"

namespace brisa::atomic_write {

// Passes each file step of a write on to the platform layer and hands its error back unchanged;
// callers turn it into a sentence about the path. Unnamed and temporary files both start with mode
// 0600, and their final mode and owner are set afterwards through chmod and chown on the open
// file.
std::expected<std::optional<platform::File>, IoError> FsOps::create_unnamed(const fs::path& folder) const {
  return platform::create_unnamed(folder, 0600);
}

std::expected<void, IoError> FsOps::link_unnamed(const platform::File& file, const fs::path& path) const {
  return platform::link_unnamed(file, path);
}

// The flag is ignored here. Creation is exclusive, so a name already in use is an error.
std::expected<platform::File, IoError> FsOps::create_temp(const fs::path& path, bool) const {
  // Private until its permissions are set: the content may be a file only its owner may read.
  return platform::create_exclusive(path, 0600);
}

std::expected<void, IoError> FsOps::sync(const platform::File& file) const { return platform::fsync(file); }

std::expected<void, IoError> FsOps::replace(const fs::path& from, const fs::path& to) const {
  return platform::rename(from, to);
}

// Fails when the new name exists, whereas the rename in replace takes its place.
std::expected<void, IoError> FsOps::link(const fs::path& existing, const fs::path& new_path) const {
  return platform::hard_link(existing, new_path);
}

std::expected<void, IoError> FsOps::remove(const fs::path& path) const { return platform::remove_file(path); }

std::expected<void, IoError> FsOps::sync_dir(const fs::path& folder) const { return platform::sync_dir(folder); }

// The mask drops the file type that a stat mode carries and keeps the permission, setuid, setgid
// and sticky bits: 0100644 becomes 0644.
std::expected<void, IoError> FsOps::set_file_info(const platform::File& file, mode_t attributes) const {
  return chmod(file, attributes & 07777);
}

std::expected<std::size_t, IoError> FsOps::write(const platform::File& file, std::string_view bytes) const {
  return platform::write_some(file, bytes);
}

std::expected<void, IoError> FsOps::chmod(const platform::File& file, mode_t mode) const {
  return platform::fchmod(file, mode);
}

std::expected<void, IoError> FsOps::chown(const platform::File& file, uid_t uid, gid_t gid) const {
  return platform::fchown(file, uid, gid);
}

}  // namespace brisa::atomic_write
