// The in-memory ZIP writer: libzip writes into a buffer of ours reserved once, and takes each entry
// already deflated from a source that reports method 8, the sizes and the CRC.
#include "archive-guard/archive_writer.hpp"

#include <zip.h>

#include <algorithm>
#include <utility>
#include <cstring>

namespace archive_guard {

namespace {

// Builds a ZIP archive in memory by giving libzip two callback sources: one per entry, which
// supplies data already deflated, and one for the output, which collects the archive's bytes. add
// only registers an entry and its attributes; the data stays in its EntrySource until finish calls
// zip_close, which reads the entries, writes them to Output and commits. Calls therefore run
// create, add for each entry, then finish once. libzip owns the entry sources, while the writer
// owns Output and must keep it alive as long as the archive is open.
ArchiveError write_failed(std::string detail) {
  return ArchiveError{.kind = ArchiveError::Kind::WriteFailed, .detail = std::move(detail)};
}

// A deflated entry as a libzip source. When the entry needs ZIP64, its stat leaves the size out until
// the data has been read: libzip then writes the ZIP64 fields.
struct EntrySource {
  DeflatedEntry entry;
  std::size_t position = 0;
  // Set by the read that returns 0 bytes, and not cleared by a later open; the stat command
  // depends on it.
  bool read_to_end = false;
  zip_error_t error{};

  zip_int64_t command(void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    switch (cmd) {
      case ZIP_SOURCE_OPEN: position = 0; return 0;
      case ZIP_SOURCE_READ: {
        // Clamped to what is left, so at the end n is 0, which libzip takes as end of data.
        const std::size_t n = std::min<std::size_t>(length, entry.data.size() - position);
        std::memcpy(data, entry.data.data() + position, n);
        position += n;
        if (n == 0) read_to_end = true;
        return static_cast<zip_int64_t>(n);
      }
      case ZIP_SOURCE_CLOSE: return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->valid = ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_ENCRYPTION_METHOD;
        st->comp_size = entry.data.size();
        st->comp_method = ZIP_CM_DEFLATE;
        st->crc = entry.crc;
        st->encryption_method = ZIP_EM_NONE;
        // An entry of 2147483646 bytes reports its size at once; one of 2147483647 does so only
        // after read_to_end is set.
        if (entry.size < zip64_entry_size || read_to_end) {
          st->valid |= ZIP_STAT_SIZE;
          st->size = entry.size;
        }
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR: return zip_error_to_data(&error, data, length);
      // libzip sends this when it drops the source, so the object must come from new and must not
      // be touched afterwards.
      case ZIP_SOURCE_FREE: delete this; return 0;
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
      default: zip_error_set(&error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
  }
  static zip_int64_t callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    return static_cast<EntrySource*>(self)->command(data, length, cmd);
  }
};

}  // namespace

// The archive's bytes as libzip writes them: written at a position that seeks may move back.
struct ArchiveWriter::Output {
  // The finished archive, which the read commands serve; it changes only on commit or remove.
  std::string committed;
  // The archive under construction, kept apart from committed so that a rollback loses nothing
  // already committed.
  std::string writing;
  std::size_t reserve = 0;
  // Where the next write goes in writing; read_position is the separate place in committed.
  std::size_t position = 0;
  std::size_t read_position = 0;
  zip_error_t error{};

  zip_int64_t command(void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    switch (cmd) {
      case ZIP_SOURCE_OPEN: read_position = 0; return 0;
      case ZIP_SOURCE_READ: {
        const std::size_t n = std::min<std::size_t>(length, committed.size() - read_position);
        std::memcpy(data, committed.data() + read_position, n);
        read_position += n;
        return static_cast<zip_int64_t>(n);
      }
      case ZIP_SOURCE_CLOSE: return 0;
      case ZIP_SOURCE_SEEK: {
        const zip_int64_t to = zip_source_seek_compute_offset(read_position, committed.size(), data, length, &error);
        if (to < 0) return -1;
        read_position = static_cast<std::size_t>(to);
        return 0;
      }
      case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(read_position);
      case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE;
        st->size = committed.size();
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_BEGIN_WRITE:
        // The room is reserved once per write, so an archive that fits in it is built without
        // moving the bytes.
        writing.clear();
        writing.reserve(reserve);
        position = 0;
        return 0;
      case ZIP_SOURCE_WRITE: {
        const char* bytes = static_cast<const char*>(data);
        // At the end, appending avoids filling new bytes with zeros first. After a seek back, the
        // bytes are overwritten and the string grows only by the overhang: 10 bytes at position 96
        // of 100 make it 106.
        if (position == writing.size()) {
          writing.append(bytes, length);
        } else {
          if (position + length > writing.size()) writing.resize(position + length);
          std::memcpy(writing.data() + position, bytes, length);
        }
        position += length;
        return static_cast<zip_int64_t>(length);
      }
      case ZIP_SOURCE_SEEK_WRITE: {
        const zip_int64_t to = zip_source_seek_compute_offset(position, writing.size(), data, length, &error);
        if (to < 0) return -1;
        position = static_cast<std::size_t>(to);
        return 0;
      }
      case ZIP_SOURCE_TELL_WRITE: return static_cast<zip_int64_t>(position);
      // A moved-from string has an unspecified value, so writing is cleared explicitly.
      case ZIP_SOURCE_COMMIT_WRITE: committed = std::move(writing); writing.clear(); return 0;
      case ZIP_SOURCE_ROLLBACK_WRITE: writing.clear(); return 0;
      // libzip removes an archive with no entries instead of writing one, so finish then returns
      // an empty string.
      case ZIP_SOURCE_REMOVE: committed.clear(); return 0;
      case ZIP_SOURCE_ERROR: return zip_error_to_data(&error, data, length);
      // Nothing is deleted, unlike in EntrySource: the writer's unique_ptr owns this object, and
      // finish still takes committed from it after libzip has let go.
      case ZIP_SOURCE_FREE: return 0;
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_STAT,
            ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE,
            ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_REMOVE, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
            ZIP_SOURCE_SUPPORTS, -1);
      default: zip_error_set(&error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
  }
  static zip_int64_t callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    return static_cast<Output*>(self)->command(data, length, cmd);
  }
};

std::expected<ArchiveWriter, ArchiveError> ArchiveWriter::create(std::size_t reserve) {
  ArchiveWriter writer;
  // Output lives on the heap because libzip keeps its address, which must stay the same when the
  // writer is moved.
  writer.output_ = std::make_unique<Output>();
  writer.output_->reserve = reserve;
  zip_error_init(&writer.output_->error);
  zip_error_t error{};
  zip_error_init(&error);
  zip_source_t* source = zip_source_function_create(&Output::callback, writer.output_.get(), &error);
  // ZIP_TRUNCATE starts from an empty archive, ignoring what the source holds.
  if (source) writer.archive_ = zip_open_from_source(source, ZIP_TRUNCATE, &error);
  if (!writer.archive_) {
    auto failed = write_failed(zip_error_strerror(&error));
    // libzip takes the source over only when the open succeeds, so after a failure it is freed
    // here.
    if (source) zip_source_free(source);
    zip_error_fini(&error);
    return std::unexpected(std::move(failed));
  }
  zip_error_fini(&error);
  return writer;
}

ArchiveWriter::ArchiveWriter(ArchiveWriter&& other) noexcept
    : output_(std::move(other.output_)), archive_(std::exchange(other.archive_, nullptr)) {}

ArchiveWriter::~ArchiveWriter() {
  // Discarding still calls Output's callback, so it has to happen before output_ is destroyed.
  // After finish the handle is null and this is skipped.
  if (archive_) zip_discard(archive_);
  if (output_) zip_error_fini(&output_->error);
}

std::expected<void, ArchiveError> ArchiveWriter::add(std::string_view name, DeflatedEntry entry) {
  const std::string key(name);
  auto* state = new EntrySource{.entry = std::move(entry)};
  zip_error_init(&state->error);
  zip_source_t* source = zip_source_function(archive_, &EntrySource::callback, state);
  const auto failed = [&] {
    return std::unexpected(write_failed(key + ": " + zip_error_strerror(zip_get_error(archive_))));
  };
  if (!source) {
    // Without a source nothing else owns the state yet. Once the source exists, freeing it deletes
    // the state through ZIP_SOURCE_FREE, so the failure below must not delete it again.
    delete state;
    return failed();
  }
  // ZIP_FL_OVERWRITE is not passed, which is why a repeated name fails. On success the archive
  // owns the source.
  const zip_int64_t index = zip_file_add(archive_, key.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    return failed();
  }
  const auto at = static_cast<zip_uint64_t>(index);
  // An MS-DOS date packs years since 1980, month and day as year << 9 | month << 5 | day, so 0x21
  // is 0 << 9 | 1 << 5 | 1, the first of January 1980. The mode goes into the upper 16 bits of the
  // attributes.
  if (zip_file_set_dostime(archive_, at, 0, 0x21, 0) != 0 ||
      zip_file_set_external_attributes(archive_, at, 0, ZIP_OPSYS_DOS, 0100644u << 16) != 0)
    return failed();
  return {};
}

std::expected<std::string, ArchiveError> ArchiveWriter::finish() {
  // Needs an open archive_. Both outcomes leave it null, so neither add nor finish may follow.
  if (zip_close(archive_) != 0) {
    // A failed zip_close leaves the archive open; its error text is copied before the discard
    // frees it.
    auto failed = write_failed(zip_error_strerror(zip_get_error(archive_)));
    zip_discard(archive_);
    archive_ = nullptr;
    return std::unexpected(std::move(failed));
  }
  // A successful zip_close has already freed the archive, so the destructor must not discard it.
  archive_ = nullptr;
  return std::move(output_->committed);
}

std::expected<void, ArchiveError> add_archive_entry(ArchiveWriter& writer, std::string_view name,
                                                    std::string_view bytes) {
  // Each call sets up its own deflate stream; for many entries, one Deflater kept by the caller
  // and passed through add spares that.
  Deflater deflater;
  return writer.add(name, deflater.deflate(bytes));
}

}  // namespace archive_guard
