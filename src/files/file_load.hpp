// Reading a file and turning its bytes into a Document: binary test, byte-order marks, encoding
// detection, line-ending detection, and the report of bytes that did not decode. No toolkit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <penwright-io/encoding.hpp>
#include <platform/io_error.hpp>

#include "doc/document.hpp"

namespace penwright::files {

// The `default_line_ending` setting: "cr" and "crlf" exactly; any other text is LF.
io::LineEnding line_ending_from_setting(std::string_view setting);

// The `fallback_encoding` setting's row when the registry has it and it can be used now, else UTF-8.
const io::EncodingDef& fallback_row(std::string_view setting);

// The file's stamp now, none when its attributes cannot be read.
std::optional<doc::DiskStamp> disk_stamp_now(const std::filesystem::path& path);

// Files above this size never load into memory on their own; they go to the large-file viewer.
inline constexpr std::uint64_t max_in_memory_bytes = std::uint64_t{2} << 30;

// The readers of documents below take only a regular file (or a link to one): a pipe, a device or a
// socket is an error of kind NotRegularFile, and the open never waits on it (platform::open_read).
// They read at most the file's size when opened or max_in_memory_bytes, whichever is more: a file
// that grows past that while it is read is an error of kind TooLarge, not a read without end.

// The whole file as bytes.
std::expected<std::vector<std::uint8_t>, platform::IoError> read_file_bytes(const std::filesystem::path& path);

// The first byte that did not decode, in the encoding the text was read as.
struct LossyBytes {
  std::string encoding;  // the registry name
  std::size_t first_bad = 0;
};

struct LoadedText {
  doc::Document document;  // not marked saved; path, stamp and language are the caller's
  // The bytes as read, kept only for a binary file (the hex view shows them); empty otherwise.
  std::vector<std::uint8_t> raw;
  std::optional<LossyBytes> lossy;
  bool binary = false;
};

// Long enough for the binary probe and any byte-order mark.
inline constexpr std::size_t head_bytes = 8192;

// Whether the bytes begin with the byte-order mark of a Unicode encoding.
bool starts_with_mark(io::Bytes bytes);

// Valid UTF-8 text already in a rope as opening gives it: its first line break sets the ending.
LoadedText utf8_text(rope::Rope text, io::LineEnding no_break_ending);

// Decodes as opening does: byte-order mark, then valid UTF-8, then the fallback. A file without a
// line break takes `no_break_ending`. Valid UTF-8 is moved into the rope without a decoded copy, so
// that a large file costs its size twice at most while it is read.
LoadedText document_from_bytes(std::vector<std::uint8_t> bytes, const io::EncodingDef& fallback,
                               io::LineEnding no_break_ending);

// The same for bytes that arrived as a string (a download): valid UTF-8 text goes into the rope
// straight from them; only the other files are copied to the byte vector first.
LoadedText document_from_bytes(std::string bytes, const io::EncodingDef& fallback, io::LineEnding no_break_ending);

// Reads and decodes the file as `document_from_bytes` does. Valid UTF-8 goes from a small read
// buffer straight into the rope, validated and counted on the way, so that a large file costs
// little more than its text; any other file is read whole and decoded.
std::expected<LoadedText, platform::IoError> load_file(const std::filesystem::path& path,
                                                       const io::EncodingDef& fallback,
                                                       io::LineEnding no_break_ending);

// Decodes as reload does: with the document's own encoding when it can be used, whatever the bytes
// look like; by detection with UTF-8 as the fallback otherwise.
io::Decoded decode_for_reload(const std::vector<std::uint8_t>& bytes, std::string_view encoding_name);

// The status of a file that did not decode cleanly and was therefore opened read-only.
std::string lossy_status_text(std::string_view name, const LossyBytes& lossy);

}  // namespace penwright::files
