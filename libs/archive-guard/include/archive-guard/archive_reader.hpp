// Bounded reading of a ZIP archive held in memory: an entry limit checked before parsing, an
// expansion budget shared by the reads of one archive, a size limit per read, repeated names told.
//
// A reader is used by one thread at a time; two readers over the same bytes are independent.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "archive-guard/archive_error.hpp"

struct zip;

namespace archive_guard {

using SharedBytes = std::shared_ptr<const std::string>;

inline constexpr int max_end_records = 16;

// Refuses data whose end records declare more than `limit` entries, or that holds more than 16 end
// records to examine, before any parser sees it. Data without an end record passes.
std::expected<void, ArchiveError> check_declared_entries(std::string_view data, std::uint64_t limit);

class ArchiveReader {
 public:
  ArchiveReader(ArchiveReader&&) noexcept;
  ArchiveReader& operator=(ArchiveReader&&) noexcept;
  ~ArchiveReader();

  std::uint64_t entry_count() const { return count_; }
  bool repeats_names() const { return repeats_; }
  std::uint64_t budget() const { return budget_; }
  std::uint64_t used() const { return used_; }
  // For several readers of one archive on several threads that share one budget: what all of them
  // have used (or set aside) before this reader's next read.
  void set_used(std::uint64_t used) { used_ = used; }

  // Nothing past the end; NotZip when the entry's record cannot be read.
  friend std::expected<std::optional<std::string>, ArchiveError> archive_entry_name(const ArchiveReader& reader,
                                                                                    std::uint64_t index);
  friend std::expected<std::optional<std::uint64_t>, ArchiveError> archive_entry_size(const ArchiveReader& reader,
                                                                                      std::uint64_t index);
  friend std::expected<std::optional<bool>, ArchiveError> archive_entry_is_folder(const ArchiveReader& reader,
                                                                                  std::uint64_t index);
  friend std::expected<std::optional<bool>, ArchiveError> archive_entry_is_link(const ArchiveReader& reader,
                                                                                std::uint64_t index);

  // The first entry whose decoded (else stored) name is exactly `name`.
  friend std::optional<std::uint64_t> find_archive_entry(const ArchiveReader& reader, std::string_view name);

  // The entry's bytes, at most `limit` and what is left of the budget; `name` is for the messages.
  // A declared size its compressed data cannot reach, or data that ends before it, is MemberShort.
  // The buffer grows with what is read. A failed read leaves the budget as it was.
  friend std::expected<std::string, ArchiveError> read_archive_entry(ArchiveReader& reader, std::uint64_t index,
                                                                     std::string_view name, std::uint64_t limit);

 private:
  friend std::expected<ArchiveReader, ArchiveError> open_archive(SharedBytes, std::uint64_t, std::uint64_t);
  ArchiveReader() = default;
  ArchiveError facility_error() const;

  SharedBytes bytes_;
  ::zip* archive_ = nullptr;
  std::uint64_t count_ = 0;
  std::uint64_t budget_ = 0;
  std::uint64_t used_ = 0;
  bool repeats_ = false;
  std::vector<std::string> names_;  // decoded, by index
  std::unordered_map<std::string_view, std::uint64_t> by_name_;
};

// What a listing shows of an entry, as the reader's attribute functions give it: the decoded name,
// the declared size (0 when unreadable), whether the stored name ends with "/" or "\\", and whether
// its mode marks a symbolic link.
struct ListedEntry {
  std::string name;
  std::uint64_t size = 0;
  bool folder = false;
  bool link = false;
  friend bool operator==(const ListedEntry&, const ListedEntry&) = default;
};
// Where an entry's data lies, for a read without the ZIP facility.
struct EntryPlace {
  std::uint64_t header = 0;      // the local header's offset
  std::uint64_t compressed = 0;  // bytes of data
  std::uint32_t crc = 0;
  std::uint16_t method = 0;
};
struct ArchiveListing {
  std::vector<ListedEntry> entries;  // in archive order
  bool repeats_names = false;
  // By entry, when the listing read the central directory itself; empty otherwise. How the
  // listing was read, not what it lists: equal listings may differ here.
  std::vector<EntryPlace> places;
  friend bool operator==(const ArchiveListing& a, const ArchiveListing& b) {
    return a.entries == b.entries && a.repeats_names == b.repeats_names;
  }
};

// The entries of an open archive.
std::expected<ArchiveListing, ArchiveError> list_archive(const ArchiveReader& reader);
// The same without opening the archive, within `entry_limit` entries: an archive of the common
// form is read from its central directory itself; any other is opened. (Opening converts each
// entry's time to local time, which rereads the time zone file per entry when TZ is unset.)
std::expected<ArchiveListing, ArchiveError> list_archive(const SharedBytes& bytes, std::uint64_t entry_limit);

// The most bytes `compressed` bytes of the method's data can expand to: deflate expands at most
// 1032 to 1, stored data not at all; no bound for other methods.
std::uint64_t most_expanded(std::uint16_t method, std::uint64_t compressed);

// The entry's bytes read straight from `data` when its local header has the common form, its
// method is stored or deflate, and the data gives exactly `size` bytes with the recorded CRC. None
// otherwise, for read_archive_entry to answer (with its error). The caller checks size and budget.
std::optional<std::string> read_plain_entry(std::string_view data, const EntryPlace& place, std::uint64_t size);

// Opens the archive within `entry_limit` entries and `budget` expanded bytes. The reader keeps the
// bytes alive.
std::expected<ArchiveReader, ArchiveError> open_archive(SharedBytes bytes, std::uint64_t entry_limit,
                                                        std::uint64_t budget);

std::expected<std::optional<std::string>, ArchiveError> archive_entry_name(const ArchiveReader& reader,
                                                                           std::uint64_t index);
std::expected<std::optional<std::uint64_t>, ArchiveError> archive_entry_size(const ArchiveReader& reader,
                                                                             std::uint64_t index);
std::expected<std::optional<bool>, ArchiveError> archive_entry_is_folder(const ArchiveReader& reader,
                                                                         std::uint64_t index);
std::expected<std::optional<bool>, ArchiveError> archive_entry_is_link(const ArchiveReader& reader, std::uint64_t index);
std::optional<std::uint64_t> find_archive_entry(const ArchiveReader& reader, std::string_view name);
std::expected<std::string, ArchiveError> read_archive_entry(ArchiveReader& reader, std::uint64_t index,
                                                            std::string_view name, std::uint64_t limit);

}  // namespace archive_guard
