// Read-only file mappings for the command-line tools.
#include "penwright-text/mapped_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace penwright::text {

// Maps a whole regular file read-only into memory and returns an object that owns the mapping.
// Once the file is open, each path closes the descriptor, because a mapping stays valid without
// it. A move hands the mapping over and leaves null behind, so that just one destructor unmaps it.
std::expected<MappedFile, std::string> MappedFile::open(const std::string& path) {
  const auto failed = [&](int error) {
    return std::unexpected(fmt::format("Cannot read {}: {}", path, std::strerror(error)));
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failed(errno);
  struct stat info {};
  const int error = fstat(fd, &info) != 0 ? errno : S_ISREG(info.st_mode) ? 0
                    : S_ISDIR(info.st_mode) ? EISDIR
                                            : ENODEV;
  if (error != 0) {
    (void)close(fd);
    return failed(error);
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  // mmap refuses a length of zero, so an empty file becomes a null pointer with size 0, which the
  // destructor skips.
  if (size == 0) {
    (void)close(fd);
    return MappedFile(nullptr, 0);
  }
  // Populating maps every page in one call instead of one fault per page while the text is read.
  void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  // Saved before close, which may overwrite errno.
  const int map_error = errno;
  (void)close(fd);
  if (data == MAP_FAILED) return failed(map_error);
  return MappedFile(data, size);
}

MappedFile::MappedFile(MappedFile&& other) noexcept : data_(other.data_), size_(other.size_) {
  other.data_ = nullptr;
  other.size_ = 0;
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) (void)munmap(const_cast<void*>(data_), size_);
}

}  // namespace penwright::text
