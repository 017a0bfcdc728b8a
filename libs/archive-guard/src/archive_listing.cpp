// Listings: from an open archive's attributes, or from the central directory itself when the archive
// has the form every common tool writes. Anything else, or anything the ZIP facility might read
// differently, is left to it.
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <optional>
#include <unordered_set>

#include "archive-guard/archive_reader.hpp"
#include "penwright-io/encoding.hpp"
#include "zip_records.hpp"

namespace archive_guard {

namespace {

// The ZIP facility looks for the end record in this many last bytes.
constexpr std::size_t end_search = 0xFFFF + 22 + 20;
constexpr std::size_t central_header = 46;

// Text the facility takes as UTF-8 when flagged so: valid, and no control character but tab, line
// feed and carriage return.
bool flagged_text_reads(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
  return penwright::io::is_valid_utf8({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// The central directory's place and count, when the end records are unambiguous: one end record,
// ending the data, on one disk, right after the directory (or its ZIP64 record).
struct Directory {
  std::uint64_t offset = 0, size = 0, count = 0;
};
std::optional<Directory> plain_directory(std::string_view data) {
  if (data.size() < 22) return std::nullopt;
  const std::size_t from = data.size() > end_search ? data.size() - end_search : 0;
  const std::size_t record = data.rfind(end_signature, data.size() - 22);
  if (record == std::string_view::npos || record < from) return std::nullopt;
  if (record > from && data.substr(from, record - from + 3).find(end_signature) != std::string_view::npos)
    return std::nullopt;
  if (record + 22 + little(data, record + 20, 2) != data.size()) return std::nullopt;
  if (little(data, record + 4, 4) != 0) return std::nullopt;  // this disk and the directory's
  Directory dir{little(data, record + 16, 4), little(data, record + 12, 4), little(data, record + 10, 2)};
  if (little(data, record + 8, 2) != dir.count) return std::nullopt;
  std::uint64_t end = record;
  if (record >= 20 && data.substr(record - 20, 4) == zip64_locator_signature) {
    const std::size_t locator = record - 20;
    const std::uint64_t at = little(data, locator + 8, 8);
    if (little(data, locator + 4, 4) != 0 || little(data, locator + 16, 4) > 1 || at > locator ||
        locator - at < 56 || data.substr(at, 4) != zip64_end_signature || at + 12 + little(data, at + 4, 8) != locator ||
        little(data, at + 16, 8) != 0)
      return std::nullopt;
    const Directory wide{little(data, at + 48, 8), little(data, at + 40, 8), little(data, at + 32, 8)};
    if (little(data, at + 24, 8) != wide.count) return std::nullopt;
    // Each field of the short record is either the same or marks that the wide one holds it.
    if ((dir.count != 0xFFFF && dir.count != wide.count) || (dir.size != 0xFFFFFFFF && dir.size != wide.size) ||
        (dir.offset != 0xFFFFFFFF && dir.offset != wide.offset))
      return std::nullopt;
    dir = wide;
    end = at;
  } else if (dir.count == 0xFFFF || dir.size == 0xFFFFFFFF || dir.offset == 0xFFFFFFFF) {
    return std::nullopt;
  }
  if (dir.offset > end || end - dir.offset != dir.size) return std::nullopt;
  return dir;
}

// Whether the extra fields parse exactly and hold none that changes how the facility reads the
// record (ZIP64 sizes, a Unicode path).
bool plain_extra(std::string_view extra) {
  while (!extra.empty()) {
    if (extra.size() < 4) return false;
    const std::uint64_t id = little(extra, 0, 2), length = little(extra, 2, 2);
    if (id == 0x0001 || id == 0x7075 || extra.size() - 4 < length) return false;
    extra.remove_prefix(4 + length);
  }
  return true;
}

std::optional<ArchiveListing> read_directory(std::string_view data, const Directory& dir) {
  ArchiveListing listing;
  listing.entries.reserve(dir.count);
  listing.places.reserve(dir.count);
  std::unordered_set<std::string_view> raw_names;
  raw_names.reserve(dir.count);
  std::string_view rest = data.substr(dir.offset, dir.size);
  for (std::uint64_t i = 0; i < dir.count; ++i) {
    if (rest.size() < central_header || rest.substr(0, 4) != central_signature) return std::nullopt;
    const std::uint64_t flags = little(rest, 8, 2), method = little(rest, 10, 2);
    const std::uint64_t compressed = little(rest, 20, 4), size = little(rest, 24, 4);
    const std::uint64_t name_length = little(rest, 28, 2), extra_length = little(rest, 30, 2);
    const std::uint64_t comment_length = little(rest, 32, 2);
    if ((flags & 1) != 0 || method == 99 || compressed == 0xFFFFFFFF || size == 0xFFFFFFFF ||
        little(rest, 34, 2) == 0xFFFF || little(rest, 42, 4) == 0xFFFFFFFF)
      return std::nullopt;
    if (rest.size() - central_header < name_length + extra_length + comment_length) return std::nullopt;
    const std::string_view raw = rest.substr(central_header, name_length);
    const std::string_view extra = rest.substr(central_header + name_length, extra_length);
    const std::string_view comment = rest.substr(central_header + name_length + extra_length, comment_length);
    // Text flagged UTF-8 that it does not take fails the facility's open; a name holding NUL ends
    // early there.
    if (raw.empty() || raw.find('\0') != std::string_view::npos || !plain_extra(extra) ||
        ((flags & 0x800) != 0 && (!flagged_text_reads(raw) || !flagged_text_reads(comment))))
      return std::nullopt;
    if (!raw_names.insert(raw).second) listing.repeats_names = true;
    const std::uint64_t system = little(rest, 5, 1);
    const std::uint64_t mode = little(rest, 38, 4) >> 16;
    const bool unix_mode = system != 0 && (system == 3 || mode != 0);
    listing.entries.push_back({decode_name(raw), size, raw.back() == '/' || raw.back() == '\\',
                               unix_mode && (mode & 0170000) == 0120000});
    listing.places.push_back({little(rest, 42, 4), compressed, static_cast<std::uint32_t>(little(rest, 16, 4)),
                              static_cast<std::uint16_t>(method)});
    rest.remove_prefix(central_header + name_length + extra_length + comment_length);
  }
  if (!rest.empty()) return std::nullopt;
  return listing;
}

constexpr std::string_view local_signature{"PK\x03\x04", 4};
constexpr std::size_t local_header = 30;

}  // namespace

std::uint64_t most_expanded(std::uint16_t method, std::uint64_t compressed) {
  // A deflate block codes a 258-byte match in two bits at best; 1032 more cover the stream's end.
  constexpr std::uint64_t deflate_ratio = 1032;
  if (method == 0) return compressed;
  if (method != 8) return std::numeric_limits<std::uint64_t>::max();
  if (compressed > (std::numeric_limits<std::uint64_t>::max() - deflate_ratio) / deflate_ratio)
    return std::numeric_limits<std::uint64_t>::max();
  return compressed * deflate_ratio + deflate_ratio;
}

std::optional<std::string> read_plain_entry(std::string_view data, const EntryPlace& place, std::uint64_t size) {
  if (place.header > data.size() || data.size() - place.header < local_header ||
      data.substr(place.header, 4) != local_signature || size > most_expanded(place.method, place.compressed))
    return std::nullopt;
  const std::uint64_t name_length = little(data, place.header + 26, 2), extra_length = little(data, place.header + 28, 2);
  const std::uint64_t start = place.header + local_header + name_length + extra_length;
  if (start > data.size() || data.size() - start < place.compressed ||
      !plain_extra(data.substr(place.header + local_header + name_length, extra_length)))
    return std::nullopt;
  const std::string_view stored = data.substr(start, place.compressed);
  std::string bytes;
  if (place.method == 0) {
    if (stored.size() != size) return std::nullopt;
    bytes.assign(stored);
  } else if (place.method == 8) {
    // The output grows as inflate fills it, from about what text deflates from, to one byte past the
    // declared size, which tells a longer stream.
    const std::uint64_t most = size + 1;
    bytes.resize(std::min<std::uint64_t>(most, 65536 + 4 * place.compressed));
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stored.data()));
    stream.avail_in = static_cast<uInt>(stored.size());
    int status = Z_OK;
    while (status == Z_OK) {
      if (stream.total_out == bytes.size()) {
        if (bytes.size() == most) break;
        bytes.resize(std::min<std::uint64_t>(most, 2 * bytes.size()));
      }
      stream.next_out = reinterpret_cast<Bytef*>(bytes.data() + stream.total_out);
      stream.avail_out = static_cast<uInt>(std::min<std::uint64_t>(bytes.size() - stream.total_out, UINT_MAX));
      status = inflate(&stream, Z_NO_FLUSH);
    }
    const std::uint64_t produced = stream.total_out;
    inflateEnd(&stream);
    if (status != Z_STREAM_END || produced != size) return std::nullopt;
    bytes.resize(size);
  } else {
    return std::nullopt;
  }
  if (crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()) != place.crc) return std::nullopt;
  return bytes;
}

std::expected<ArchiveListing, ArchiveError> list_archive(const ArchiveReader& reader) {
  ArchiveListing listing;
  listing.repeats_names = reader.repeats_names();
  listing.entries.reserve(reader.entry_count());
  for (std::uint64_t i = 0; i < reader.entry_count(); ++i) {
    auto name = archive_entry_name(reader, i);
    if (!name) return std::unexpected(name.error());
    const auto size = archive_entry_size(reader, i);
    const auto folder = archive_entry_is_folder(reader, i);
    const auto link = archive_entry_is_link(reader, i);
    listing.entries.push_back({std::move(**name), size ? size->value_or(0) : 0, folder && folder->value_or(false),
                               link && link->value_or(false)});
  }
  return listing;
}

std::expected<ArchiveListing, ArchiveError> list_archive(const SharedBytes& bytes, std::uint64_t entry_limit) {
  if (auto checked = check_declared_entries(*bytes, entry_limit); !checked) return std::unexpected(checked.error());
  if (const auto dir = plain_directory(*bytes); dir && dir->count <= entry_limit)
    if (auto listing = read_directory(*bytes, *dir)) return std::move(*listing);
  auto reader = open_archive(bytes, entry_limit, 0);
  if (!reader) return std::unexpected(reader.error());
  return list_archive(*reader);
}

}  // namespace archive_guard
