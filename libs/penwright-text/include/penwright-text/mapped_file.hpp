// A file's bytes for tools that read a big file once: mapped read-only from the page cache, so the
// read costs neither a copy nor fresh memory to fault in and zero.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace penwright::text {

class MappedFile {
 public:
  // The error is "Cannot read {path}: {reason}".
  static std::expected<MappedFile, std::string> open(const std::string& path);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&&) = delete;
  ~MappedFile();

  std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

 private:
  MappedFile(const void* data, std::size_t size) : data_(data), size_(size) {}

  const void* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace penwright::text
