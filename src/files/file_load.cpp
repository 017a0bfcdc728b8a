// Reading a file and decoding it into a Document.
#include "files/file_load.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <platform/disk_stamp.hpp>
#include <platform/fs.hpp>

namespace penwright::files {

io::LineEnding line_ending_from_setting(std::string_view setting) {
  if (setting == "cr") return io::LineEnding::Cr;
  if (setting == "crlf") return io::LineEnding::Crlf;
  return io::LineEnding::Lf;
}

const io::EncodingDef& fallback_row(std::string_view setting) {
  const io::EncodingDef* row = io::find_encoding(setting);
  return row && io::encoding_usable(*row) ? *row : io::default_encoding();
}

std::optional<doc::DiskStamp> disk_stamp_now(const std::filesystem::path& path) {
  auto stamp = platform::read_disk_stamp(path);
  return stamp ? std::optional(*stamp) : std::nullopt;
}

std::expected<std::vector<std::uint8_t>, platform::IoError> read_file_bytes(const std::filesystem::path& path) {
  auto file = platform::open_read(path);
  if (!file) return std::unexpected(file.error());
  auto st = platform::fstat(*file);
  if (!st) return std::unexpected(st.error());
  std::vector<std::uint8_t> bytes;
  // The size is a hint only: a file that grows or shrinks while it is read is read to its end.
  bytes.resize(static_cast<std::size_t>(st->size) + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);
    auto got = platform::read_some(*file, reinterpret_cast<char*>(bytes.data() + used), bytes.size() - used);
    if (!got) {
      if (got.error().kind == platform::ErrorKind::Interrupted) continue;
      return std::unexpected(got.error());
    }
    if (*got == 0) break;
    used += *got;
  }
  bytes.resize(used);
  // Only a file that grew while it was read leaves much unused room; copying 100 MB to save one byte
  // would cost more than the read.
  if (bytes.capacity() - used > used / 8) bytes.shrink_to_fit();
  return bytes;
}

namespace {

bool starts_with_mark(io::Bytes bytes) {
  for (io::EncodingKind kind : {io::EncodingKind::Utf8, io::EncodingKind::Utf16Le, io::EncodingKind::Utf16Be,
                                io::EncodingKind::Utf32Le, io::EncodingKind::Utf32Be}) {
    const io::Bytes mark = io::byte_order_mark(kind);
    if (bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin())) return true;
  }
  return false;
}

}  // namespace

LoadedText document_from_bytes(std::vector<std::uint8_t> bytes, const io::EncodingDef& fallback,
                               io::LineEnding no_break_ending) {
  const io::Bytes view(bytes.data(), bytes.size());
  const bool binary = io::looks_binary(view);
  if (!starts_with_mark(view) && io::is_valid_utf8(view)) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const io::LineEnding ending = io::detect_line_ending(text).value_or(no_break_ending);
    LoadedText out{doc::Document::from_text(text, ending, io::default_encoding().name), {}, std::nullopt, binary};
    if (binary) out.raw = std::move(bytes);
    return out;
  }
  io::Decoded decoded = io::detect_encoding(view, fallback);
  doc::Document document = doc::Document::from_text(decoded.text, decoded.line_ending.value_or(no_break_ending),
                                                     decoded.encoding->name);
  document.bom = decoded.bom;
  std::optional<LossyBytes> lossy;
  if (decoded.lossy) lossy = LossyBytes{std::string(decoded.encoding->name), decoded.first_bad.value_or(0)};
  LoadedText out{std::move(document), {}, std::move(lossy), binary};
  if (binary) out.raw = std::move(bytes);
  return out;
}

io::Decoded decode_for_reload(const std::vector<std::uint8_t>& bytes, std::string_view encoding_name) {
  const io::Bytes view(bytes.data(), bytes.size());
  const io::EncodingDef* row = io::find_encoding(encoding_name);
  if (!row) row = &io::default_encoding();
  if (io::encoding_usable(*row)) return io::decode_text(view, *row);
  return io::detect_encoding(view, io::default_encoding());
}

std::string lossy_status_text(std::string_view name, const LossyBytes& lossy) {
  return fmt::format(
      "{} has bytes that are not valid {} (the first at byte {}); it is read-only so that saving cannot replace them",
      name, lossy.encoding, lossy.first_bad);
}

}  // namespace penwright::files
