// Reading a file and decoding it into a Document.
#include "files/file_load.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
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

namespace {

// Reads until `size` bytes are in or the file ends; the count read.
std::expected<std::size_t, platform::IoError> read_up_to(const platform::File& file, char* into, std::size_t size) {
  std::size_t used = 0;
  while (used < size) {
    auto got = platform::read_some(file, into + used, size - used);
    if (!got) {
      if (got.error().kind == platform::ErrorKind::Interrupted) continue;
      return std::unexpected(got.error());
    }
    if (*got == 0) break;
    used += *got;
  }
  return used;
}

// How much a document's reader takes from a file of `size` bytes when it was opened.
std::uint64_t read_bound(std::uint64_t size) { return std::max(size, max_in_memory_bytes); }

// The rest of the file after `head`. The vector grows by one read block at a time, so that only the
// block about to be read is cleared, while it is in the cache, never the whole file's size up front.
std::expected<std::vector<std::uint8_t>, platform::IoError> read_rest(const platform::File& file, std::string_view head,
                                                                      std::size_t size_hint) {
  const std::uint64_t bound = read_bound(size_hint);
  constexpr std::size_t block = std::size_t{4} << 20;
  std::vector<std::uint8_t> bytes;
  // The size is a hint only: a file that grows or shrinks while it is read is read to its end, as long
  // as that stays within the bound.
  bytes.reserve(std::max(size_hint, head.size()) + 1);
  bytes.assign(head.begin(), head.end());
  for (;;) {
    const std::size_t used = bytes.size();
    // Within the reserved room while there is some, so that the last read does not grow the vector.
    const std::size_t want = bytes.capacity() > used ? std::min(block, bytes.capacity() - used) : block;
    bytes.resize(used + want);
    auto got = read_up_to(file, reinterpret_cast<char*>(bytes.data() + used), want);
    if (!got) return std::unexpected(got.error());
    bytes.resize(used + *got);
    if (bytes.size() > bound) return std::unexpected(platform::too_large_error(bound));
    if (*got < want) break;
  }
  // Only a file that grew while it was read leaves much unused room; copying 100 MB to save one byte
  // would cost more than the read.
  if (bytes.capacity() - bytes.size() > bytes.size() / 8) bytes.shrink_to_fit();
  return bytes;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, platform::IoError> read_file_bytes(const std::filesystem::path& path) {
  auto file = platform::open_read(path);
  if (!file) return std::unexpected(file.error());
  auto st = platform::fstat(*file);
  if (!st) return std::unexpected(st.error());
  return read_rest(*file, {}, static_cast<std::size_t>(st->size));
}

bool starts_with_mark(io::Bytes bytes) {
  for (io::EncodingKind kind : {io::EncodingKind::Utf8, io::EncodingKind::Utf16Le, io::EncodingKind::Utf16Be,
                                io::EncodingKind::Utf32Le, io::EncodingKind::Utf32Be}) {
    const io::Bytes mark = io::byte_order_mark(kind);
    if (bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin())) return true;
  }
  return false;
}

namespace {

// The ending of the rope's first line break, none when it has no break.
std::optional<io::LineEnding> first_line_ending(const rope::Rope& text) {
  if (text.len_lines() < 2) return std::nullopt;
  const std::size_t after = text.line_to_byte(1);
  const std::string tail = text.slice_bytes(after >= 2 ? after - 2 : 0, after);
  if (tail.back() == '\r') return io::LineEnding::Cr;
  return tail.size() == 2 && tail[0] == '\r' ? io::LineEnding::Crlf : io::LineEnding::Lf;
}

// Small enough that what a read brings is still in the cache when it is checked and copied.
constexpr std::size_t read_chunk = std::size_t{256} << 10;

}  // namespace

std::expected<LoadedText, platform::IoError> load_file(const std::filesystem::path& path,
                                                       const io::EncodingDef& fallback,
                                                       io::LineEnding no_break_ending) {
  auto file = platform::open_read(path);
  if (!file) return std::unexpected(file.error());
  auto st = platform::fstat(*file);
  if (!st) return std::unexpected(st.error());
  const auto size = static_cast<std::size_t>(st->size);
  auto buffer = std::make_unique_for_overwrite<char[]>(read_chunk);
  auto got = read_up_to(*file, buffer.get(), read_chunk);
  if (!got) return std::unexpected(got.error());
  std::size_t filled = *got;
  const io::Bytes head(reinterpret_cast<const std::uint8_t*>(buffer.get()), std::min(filled, head_bytes));
  auto whole_file = [&](std::string_view before) -> std::expected<LoadedText, platform::IoError> {
    auto bytes = read_rest(*file, before, size);
    if (!bytes) return std::unexpected(bytes.error());
    return document_from_bytes(std::move(*bytes), fallback, no_break_ending);
  };
  if (starts_with_mark(head) || io::looks_binary(head)) return whole_file({buffer.get(), filled});

  rope::RopeBuilder text(size);
  bool at_end = filled < read_chunk;
  std::uint64_t taken = filled;
  for (;;) {
    const std::size_t valid =
        io::valid_utf8_prefix(io::Bytes(reinterpret_cast<const std::uint8_t*>(buffer.get()), filled));
    text.append({buffer.get(), valid});
    const std::size_t left = filled - valid;
    // Only a char cut off by the end of the buffer may continue in the next read.
    if (left > 0 && (at_end || left >= 4)) {
      std::string before = text.finish().to_string();
      before.append(buffer.get() + valid, left);
      return whole_file(before);
    }
    if (at_end) break;
    std::memmove(buffer.get(), buffer.get() + valid, left);
    auto more = read_up_to(*file, buffer.get() + left, read_chunk - left);
    if (!more) return std::unexpected(more.error());
    taken += *more;
    if (taken > read_bound(size)) return std::unexpected(platform::too_large_error(read_bound(size)));
    filled = left + *more;
    at_end = filled < read_chunk;
  }
  return utf8_text(text.finish(), no_break_ending);
}

LoadedText utf8_text(rope::Rope text, io::LineEnding no_break_ending) {
  doc::Document document(no_break_ending, io::default_encoding().name);
  document.text = std::move(text);
  if (auto ending = first_line_ending(document.text)) document.line_ending = *ending;
  return LoadedText{std::move(document), {}, std::nullopt, false};
}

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

LoadedText document_from_bytes(std::string bytes, const io::EncodingDef& fallback, io::LineEnding no_break_ending) {
  const io::Bytes view(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (!io::looks_binary(view) && !starts_with_mark(view) && io::is_valid_utf8(view)) {
    const io::LineEnding ending = io::detect_line_ending(bytes).value_or(no_break_ending);
    return LoadedText{doc::Document::from_text(bytes, ending, io::default_encoding().name), {}, std::nullopt, false};
  }
  // The string goes before the text is built, so that the file is held twice at most.
  std::vector<std::uint8_t> raw(view.begin(), view.end());
  std::string().swap(bytes);
  return document_from_bytes(std::move(raw), fallback, no_break_ending);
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
