// Opening an archive on libzip within the limits, entry attributes, and bounded reads.
#include "archive-guard/archive_reader.hpp"

#include <zip.h>

#include <algorithm>
#include <utility>
#include <limits>
#include <unordered_set>

#include "penwright-io/encoding.hpp"
#include "penwright-io/registry.hpp"
#include "zip_records.hpp"

namespace archive_guard {

namespace {

using Kind = ArchiveError::Kind;

// Opens an in-memory archive read-only through libzip, answers questions about its entries and
// reads them within limits. open_archive comes first: it checks the entry count, keeps the bytes
// beside the libzip handle that reads from them, and decodes the names once into a table and a
// lookup. The attribute functions take an index and tell an index past the end (an empty optional)
// from a libzip failure (an error). read_archive_entry also changes the reader, since what it
// returns is charged to one budget for the whole archive.
ArchiveError member_failed(std::string_view name, const char* text) {
  // std::string cannot be built from a null pointer, so a missing text becomes an empty detail.
  return ArchiveError{.kind = Kind::MemberFailed, .name = std::string(name), .detail = text ? text : ""};
}

}  // namespace

std::string decode_name(std::string_view raw) {
  const penwright::io::Bytes bytes{reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()};
  // Validity alone decides, whatever the entry's flags say: a lone byte 0x81 is not UTF-8, so it
  // is read as CP437 and becomes ü, while ASCII passes unchanged.
  if (penwright::io::is_valid_utf8(bytes)) return std::string(raw);
  static const penwright::io::EncodingDef* const cp437 = penwright::io::find_encoding("CP437");
  return penwright::io::decode_text(bytes, *cp437).text;
}

ArchiveReader::ArchiveReader(ArchiveReader&& other) noexcept { *this = std::move(other); }

ArchiveReader& ArchiveReader::operator=(ArchiveReader&& other) noexcept {
  if (this == &other) return *this;
  // The old archive goes before bytes_ is replaced, because its libzip source still points into
  // those bytes.
  if (archive_) zip_discard(archive_);
  bytes_ = std::move(other.bytes_);
  // The moved-from reader is left with a null handle, so its destructor discards nothing.
  archive_ = std::exchange(other.archive_, nullptr);
  count_ = other.count_;
  budget_ = other.budget_;
  used_ = other.used_;
  repeats_ = other.repeats_;
  names_ = std::move(other.names_);
  by_name_ = std::move(other.by_name_);
  return *this;
}

ArchiveReader::~ArchiveReader() {
  if (archive_) zip_discard(archive_);
}

ArchiveError ArchiveReader::facility_error() const {
  return ArchiveError{.kind = Kind::NotZip, .detail = zip_error_strerror(zip_get_error(archive_))};
}

std::expected<ArchiveReader, ArchiveError> open_archive(SharedBytes bytes, std::uint64_t entry_limit,
                                                        std::uint64_t budget) {
  if (auto checked = check_declared_entries(*bytes, entry_limit); !checked) return std::unexpected(checked.error());
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer, and it makes no copy either; the reader's bytes_
  // keeps it alive.
  zip_source_t* source = zip_source_buffer_create(bytes->data(), bytes->size(), 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  if (!archive) {
    // The text belongs to the zip_error_t, so it is copied before zip_error_fini. A failed open
    // leaves the source with the caller, hence the free below.
    ArchiveError failed{.kind = Kind::NotZip, .detail = zip_error_strerror(&error)};
    if (source) zip_source_free(source);
    zip_error_fini(&error);
    return std::unexpected(std::move(failed));
  }
  zip_error_fini(&error);
  ArchiveReader reader;
  reader.bytes_ = std::move(bytes);
  reader.archive_ = archive;
  reader.budget_ = budget;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  reader.count_ = count < 0 ? 0 : static_cast<std::uint64_t>(count);
  // This tests the count libzip arrived at, after check_declared_entries has passed the bytes. An
  // early return from here on discards the archive through the reader's destructor.
  if (reader.count_ > entry_limit)
    return std::unexpected(ArchiveError{.kind = Kind::TooManyEntries, .count = reader.count_, .limit = entry_limit});
  // libzip counts every central record, repeated names too: compare the stored names themselves.
  reader.names_.resize(reader.count_);
  reader.by_name_.reserve(reader.count_);
  std::unordered_set<std::string_view> raw_names;
  raw_names.reserve(reader.count_);
  for (std::uint64_t i = 0; i < reader.count_; ++i) {
    const char* raw = zip_get_name(archive, i, ZIP_FL_ENC_RAW);
    // names_ already has its full size, so an entry without a name keeps an empty string and the
    // others keep their index.
    if (!raw) continue;
    // Different stored names may decode alike: byte 0x81 and the UTF-8 bytes C3 BC both give ü,
    // and that does not count as a repeat.
    if (!raw_names.insert(raw).second) reader.repeats_ = true;
    reader.names_[i] = decode_name(raw);
  }
  for (std::uint64_t i = 0; i < reader.count_; ++i) reader.by_name_.emplace(reader.names_[i], i);
  return reader;
}

std::expected<std::optional<std::string>, ArchiveError> archive_entry_name(const ArchiveReader& reader, std::uint64_t index) {
  if (index >= reader.count_) return std::nullopt;
  if (!zip_get_name(reader.archive_, index, ZIP_FL_ENC_RAW)) return std::unexpected(reader.facility_error());
  return reader.names_[index];
}

std::expected<std::optional<std::uint64_t>, ArchiveError> archive_entry_size(const ArchiveReader& reader, std::uint64_t index) {
  if (index >= reader.count_) return std::nullopt;
  zip_stat_t st;
  if (zip_stat_index(reader.archive_, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
    return std::unexpected(reader.facility_error());
  return st.size;
}

std::expected<std::optional<bool>, ArchiveError> archive_entry_is_folder(const ArchiveReader& reader, std::uint64_t index) {
  if (index >= reader.count_) return std::nullopt;
  const char* raw = zip_get_name(reader.archive_, index, ZIP_FL_ENC_RAW);
  if (!raw) return std::unexpected(reader.facility_error());
  const std::string_view name(raw);
  return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

std::expected<std::optional<bool>, ArchiveError> archive_entry_is_link(const ArchiveReader& reader, std::uint64_t index) {
  if (index >= reader.count_) return std::nullopt;
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(reader.archive_, index, 0, &system, &attributes) != 0)
    return std::unexpected(reader.facility_error());
  const std::uint32_t mode = attributes >> 16;
  // The upper half of the attributes is a Unix mode only if the host says so: never for DOS,
  // always for Unix, and for other hosts when it is not zero. Mode 0120777 masks to 0120000, a
  // link; 0100644 masks to 0100000, a plain file. read_directory applies the same rule, so both
  // kinds of listing agree.
  const bool unix_mode = system != ZIP_OPSYS_DOS && (system == ZIP_OPSYS_UNIX || mode != 0);
  return unix_mode && (mode & 0170000) == 0120000;
}

std::optional<std::uint64_t> find_archive_entry(const ArchiveReader& reader, std::string_view name) {
  // Decoded names are tried first; only a miss asks libzip to match the stored bytes. A caller
  // passing ü in UTF-8 thus finds an entry stored as 0x81 here, and one passing the raw byte finds
  // it below.
  if (const auto found = reader.by_name_.find(name); found != reader.by_name_.end()) return found->second;
  const std::string key(name);
  const zip_int64_t index = zip_name_locate(reader.archive_, key.c_str(), ZIP_FL_ENC_RAW);
  if (index < 0) return std::nullopt;
  return static_cast<std::uint64_t>(index);
}

std::expected<std::string, ArchiveError> read_archive_entry(ArchiveReader& reader, std::uint64_t index,
                                                            std::string_view name, std::uint64_t limit) {
  zip_file_t* file = zip_fopen_index(reader.archive_, index, 0);
  if (!file) return std::unexpected(member_failed(name, zip_error_strerror(zip_get_error(reader.archive_))));
  struct Closer {
    zip_file_t* file;
    ~Closer() { zip_fclose(file); }
  } closer{file};
  zip_stat_t st;
  if (zip_stat_index(reader.archive_, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
    return std::unexpected(member_failed(name, zip_error_strerror(zip_get_error(reader.archive_))));
  const std::uint64_t declared = st.size;
  // The declared size is refused before any output is allocated.
  if (declared > limit)
    return std::unexpected(ArchiveError{.kind = Kind::MemberTooLarge, .name = std::string(name), .limit = limit});
  const auto short_of = [&] { return ArchiveError{.kind = Kind::MemberShort, .name = std::string(name)}; };
  // Data that cannot expand to the declared size fails without being inflated: 10 deflated bytes
  // give at most 10 * 1032 + 1032 = 11352, so a declared 11353 is too many.
  if ((st.valid & ZIP_STAT_COMP_SIZE) && (st.valid & ZIP_STAT_COMP_METHOD) &&
      declared > most_expanded(st.comp_method, st.comp_size))
    return std::unexpected(short_of());
  // Unsigned subtraction would wrap once used_ has passed the budget, so that case leaves 0.
  const std::uint64_t remaining = reader.used_ < reader.budget_ ? reader.budget_ - reader.used_ : 0;
  const std::uint64_t allowed = std::min(remaining, declared);
  // Names the bound that was hit. With 30 bytes of budget left and 50 declared, the entry exceeds
  // the budget; with 30 left and 20 declared, it is longer than its own 20.
  const auto too_long = [&] {
    if (remaining < declared)
      return ArchiveError{.kind = Kind::ExceedsBudget, .name = std::string(name), .limit = reader.budget_};
    return ArchiveError{.kind = Kind::MemberTooLarge, .name = std::string(name), .limit = declared};
  };
  std::string data;
  // Memory follows the data really read, not the declared size: for 200000 allowed bytes the
  // buffer goes 65536, 131072, 200000. An allowance of 0 skips the loop and goes to the probe.
  data.resize(std::min<std::uint64_t>(allowed, 65536));
  std::uint64_t got = 0;
  while (got < allowed) {
    if (got == data.size()) data.resize(std::min<std::uint64_t>(allowed, data.size() * 2));
    const zip_int64_t n = zip_fread(file, data.data() + got, data.size() - got);
    if (n < 0) return std::unexpected(member_failed(name, zip_file_strerror(file)));
    if (n == 0) break;
    got += static_cast<std::uint64_t>(n);
  }
  // One byte more than allowed tells a longer entry; reading to the end checks the CRC.
  char probe;
  const zip_int64_t n = zip_fread(file, &probe, 1);
  if (n < 0) return std::unexpected(member_failed(name, zip_file_strerror(file)));
  if (n > 0) return std::unexpected(too_long());
  if (got < declared) return std::unexpected(short_of());
  data.resize(got);
  // The sum sticks at the largest value instead of wrapping, which would hand the budget back.
  reader.used_ = got > std::numeric_limits<std::uint64_t>::max() - reader.used_ ? std::numeric_limits<std::uint64_t>::max()
                                                                   : reader.used_ + got;
  return data;
}

}  // namespace archive_guard
