// Writing a ZIP archive into memory on libzip: entries deflated ahead (raw deflate, level 6, on any
// thread), added in order, and the whole archive handed over as bytes.
//
// A writer and a Deflater are each used by one thread at a time.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "archive-guard/archive_error.hpp"

struct zip;
struct z_stream_s;

namespace archive_guard {

// From this size on an entry is written with the ZIP64 extensions.
inline constexpr std::uint64_t zip64_entry_size = 2'147'483'647;

// An entry's data deflated, with the size and CRC-32 of the data itself.
struct DeflatedEntry {
  std::string data;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
};

// One deflate stream reused for many entries.
class Deflater {
 public:
  Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater();
  DeflatedEntry deflate(std::string_view bytes);

 private:
  std::unique_ptr<z_stream_s> stream_;
  std::string scratch_;  // grows to the largest deflated entry, so that each result is allocated once
};

class ArchiveWriter {
 public:
  // A writer whose output buffer starts with room for `reserve` bytes.
  static std::expected<ArchiveWriter, ArchiveError> create(std::size_t reserve = 0);
  ArchiveWriter(ArchiveWriter&&) noexcept;
  ArchiveWriter& operator=(ArchiveWriter&&) = delete;
  ~ArchiveWriter();

  // Adds the entry with the time 1980-01-01 00:00, MS-DOS host and mode 100644, a UTF-8 name flag
  // when the name is not ASCII, ZIP64 from zip64_entry_size on. A repeated name fails; the error's
  // text holds "{name}: {libzip's text}".
  std::expected<void, ArchiveError> add(std::string_view name, DeflatedEntry entry);

  // Writes the central directory and hands the archive over; the writer takes no more entries.
  std::expected<std::string, ArchiveError> finish();

  struct Output;

 private:
  ArchiveWriter() = default;
  std::unique_ptr<Output> output_;
  ::zip* archive_ = nullptr;
};

// Deflates `bytes` on the calling thread and adds them as `name`.
std::expected<void, ArchiveError> add_archive_entry(ArchiveWriter& writer, std::string_view name,
                                                    std::string_view bytes);

}  // namespace archive_guard
