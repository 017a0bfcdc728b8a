// Trimming and encoding a document's text for a save.
#include "files/save_encode.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <penwright-io/encoding.hpp>

namespace penwright::files {

std::string trim_trailing_whitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::size_t keep = end;
    while (keep > pos && (text[keep - 1] == ' ' || text[keep - 1] == '\t')) --keep;
    out.append(text.substr(pos, keep - pos));
    std::size_t next = end;
    if (next < text.size()) next += (text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n') ? 2 : 1;
    out.append(text.substr(end, next - end));
    pos = next;
  }
  return out;
}

std::uint64_t byte_to_line_number(const rope::Rope& text, std::size_t length, std::size_t offset) {
  return text.byte_to_line(std::min({length, offset, text.len_bytes()})) + 1;
}

SaveEncoding encode_for_save(const rope::Rope& text, std::string_view encoding_name, bool bom, bool replace) {
  const io::EncodingDef* row = io::find_encoding(encoding_name);
  if (!row) return EncodeFailed{fmt::format("Unknown encoding {}", encoding_name)};
  const std::string utf8 = text.to_string();
  auto failed = [&](const io::EncodingUnavailable& error) {
    return EncodeFailed{fmt::format("Could not encode as {}: {}", row->description, io::display_text(error))};
  };
  auto checked = io::encode_checked(utf8, *row, bom);
  if (checked) return EncodedBytes{std::move(*checked)};
  if (const auto* unavailable = std::get_if<io::EncodingUnavailable>(&checked.error())) return failed(*unavailable);
  const auto& missing = std::get<io::Unrepresentable>(checked.error());
  if (!replace)
    return CannotEncode{std::string(row->description), missing.count,
                        byte_to_line_number(text, utf8.size(), missing.first_offset)};
  auto lossy = io::encode_lossy(utf8, *row, bom);
  if (!lossy) return failed(lossy.error());
  return EncodedBytes{std::move(*lossy)};
}

}  // namespace penwright::files
