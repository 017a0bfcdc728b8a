// The declared entry counts of a ZIP archive's end records, checked before the ZIP facility parses it,
// so that a hostile archive cannot make it reserve room for more entries than the limit.
#include <algorithm>
#include <cstring>

#include "archive-guard/archive_reader.hpp"
#include "zip_records.hpp"

namespace archive_guard {

namespace {

ArchiveError too_many(std::uint64_t count, std::uint64_t limit) {
  return ArchiveError{.kind = ArchiveError::Kind::TooManyEntries, .count = count, .limit = limit};
}

// The ZIP64 end records between the locator's offset and the locator itself.
std::expected<void, ArchiveError> check_zip64_counts(std::string_view data, std::size_t record, std::uint64_t limit) {
  if (record < 20) return {};
  const std::size_t locator = record - 20;
  if (data.substr(locator, 4) != zip64_locator_signature || little(data, locator + 16, 4) > 1) return {};
  const std::uint64_t start = little(data, locator + 8, 8);
  for (std::size_t at = start; at < locator && at + 4 <= locator; ++at) {
    at = data.find(zip64_end_signature, at);
    if (at == std::string_view::npos || at >= locator) break;
    if (at + 40 > data.size()) break;
    const std::uint64_t count = std::max(little(data, at + 24, 8), little(data, at + 32, 8));
    if (count > limit) return std::unexpected(too_many(count, limit));
  }
  return {};
}

}  // namespace

std::expected<void, ArchiveError> check_declared_entries(std::string_view data, std::uint64_t limit) {
  if (data.size() < 4) return {};
  std::size_t before = data.size() - 4;  // the last position a signature may start at
  for (int examined = 0;; ++examined) {
    const std::size_t record = data.rfind(end_signature, before);
    if (record == std::string_view::npos) return {};
    if (examined == max_end_records)
      return std::unexpected(ArchiveError{.kind = ArchiveError::Kind::TooManyEndRecords, .limit = max_end_records});
    const bool last = record == 0;
    before = record - 1;
    const bool complete = record + 22 <= data.size() && record + 22 + little(data, record + 20, 2) <= data.size();
    if (complete) {
      const std::uint64_t on_disk = little(data, record + 8, 2);
      const std::uint64_t total = little(data, record + 10, 2);
      const std::uint64_t size = little(data, record + 12, 4);
      const std::uint64_t offset = little(data, record + 16, 4);
      if (total == 0xFFFF || size == 0xFFFFFFFF || offset == 0xFFFFFFFF) {
        if (auto checked = check_zip64_counts(data, record, limit); !checked) return checked;
      } else {
        const std::uint64_t count = std::max(on_disk, total);
        if (count == 0) return {};
        if (offset < record) {
          const std::size_t central = data.substr(0, record).find(central_signature, offset);
          if (central != std::string_view::npos) {
            if (count > limit) return std::unexpected(too_many(count, limit));
            return {};
          }
        }
      }
    }
    if (last) return {};
  }
}

}  // namespace archive_guard
