// Raw deflate at level 6 on one reused zlib stream.
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "archive-guard/archive_writer.hpp"

namespace archive_guard {

// One zlib stream and one scratch buffer last as long as the object: the constructor sets the
// stream up, each deflate() call resets it and compresses one whole entry, and the destructor
// frees it. Calls on one object share both, so they must not overlap.
Deflater::Deflater() : stream_(std::make_unique<z_stream>()) {
  // Negative window bits give bare deflate data, without zlib's header and checksum, as a ZIP
  // entry stores it.
  if (deflateInit2(stream_.get(), 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
}

Deflater::~Deflater() { deflateEnd(stream_.get()); }

DeflatedEntry Deflater::deflate(std::string_view bytes) {
  z_stream& z = *stream_;
  deflateReset(&z);
  DeflatedEntry entry;
  entry.size = bytes.size();
  entry.crc = static_cast<std::uint32_t>(
      crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
  if (scratch_.size() < 65536) scratch_.resize(65536);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.next_out = reinterpret_cast<Bytef*>(scratch_.data());
  // No room yet, so the first pass of the loop points the output at the scratch buffer.
  z.avail_out = 0;
  std::size_t in_left = bytes.size();
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    // zlib counts in 32 bits: feed and drain larger entries in pieces.
    if (z.avail_in == 0) {
      z.avail_in = static_cast<uInt>(std::min<std::size_t>(in_left, UINT_MAX));
      in_left -= z.avail_in;
    }
    if (z.avail_out == 0) {
      // Resizing may move the buffer, so the write position is rebuilt from the bytes produced so
      // far.
      const std::size_t used = z.total_out;
      if (used == scratch_.size()) scratch_.resize(scratch_.size() * 2);
      z.next_out = reinterpret_cast<Bytef*>(scratch_.data() + used);
      z.avail_out = static_cast<uInt>(std::min<std::size_t>(scratch_.size() - used, UINT_MAX));
    }
    // Z_FINISH waits until the last piece of input has been handed over; ending earlier would cut
    // the entry short.
    status = ::deflate(&z, in_left == 0 ? Z_FINISH : Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) std::abort();
  }
  entry.data.assign(scratch_.data(), z.total_out);
  return entry;
}

}  // namespace archive_guard
