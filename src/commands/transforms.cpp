// One transform over the non-empty selections, with the six conversions plugged in.
#include "commands/transforms.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <penwright-io/encoding.hpp>

#include "commands/base64.hpp"
#include "commands/case_map.hpp"
#include "doc/history.hpp"
#include "doc/utf8_text.hpp"

namespace penwright::commands {
namespace {

using doc::Selection;
using Conversion = std::function<std::string(std::string_view)>;

// Converts all texts before the document changes, replaces them in one call and then works out
// where each result landed. The ranges must be in ascending order and must not overlap, because
// the shift is summed from left to right.
bool transform_selections(doc::Document& doc, editor::EditorView& view, const Conversion& convert) {
  std::vector<Selection> ranges;
  std::vector<std::string> texts;
  for (const Selection& s : view.selections) {
    if (s.anchor == s.head) continue;
    // Stored as start and end, so the direction is lost: a selection with anchor 9 and head 4
    // becomes 4..9 and comes back pointing forward.
    ranges.push_back({s.start(), s.end()});
    texts.push_back(convert(doc::text_of_range(doc, s.start(), s.end())));
  }
  if (ranges.empty()) return false;
  doc.group_closed = true;
  if (!doc::replace_ranges(doc, doc::TransactionKind::Standalone, ranges, texts)) return false;
  std::vector<Selection> after;
  after.reserve(ranges.size());
  // Signed, because a conversion can shrink the text. With ranges 2..5 and 8..10 and new texts of
  // 4 characters each, the first becomes 2..6 and shift is 1; the second becomes 9..13 and shift
  // is 3.
  std::int64_t shift = 0;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    auto start = static_cast<std::uint64_t>(static_cast<std::int64_t>(ranges[i].start()) + shift);
    // Positions are in characters, so the byte size would misplace every selection after non-ASCII
    // text.
    std::uint64_t length = doc::count_chars(texts[i]);
    after.push_back({start, start + length});
    shift += static_cast<std::int64_t>(length) - static_cast<std::int64_t>(ranges[i].end() - ranges[i].start());
  }
  editor::set_selections(view, after);
  return true;
}

// None stands for both failures: text that does not decode, and bytes that are not valid UTF-8 and
// so cannot go into the document.
std::optional<std::string> decode_to_utf8(std::string_view text) {
  std::optional<std::vector<std::uint8_t>> bytes = decode_base64_text(text);
  if (!bytes || !io::is_valid_utf8(*bytes)) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

std::string encode_text(std::string_view text) {
  return encode_base64({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace

bool uppercase_selections(doc::Document& doc, editor::EditorView& view) {
  return transform_selections(doc, view, to_upper_full);
}

bool lowercase_selections(doc::Document& doc, editor::EditorView& view) {
  return transform_selections(doc, view, to_lower_full);
}

bool capitalize_selections(doc::Document& doc, editor::EditorView& view) {
  return transform_selections(doc, view, capitalize_text);
}

bool invert_case_selections(doc::Document& doc, editor::EditorView& view) {
  return transform_selections(doc, view, invert_case_text);
}

bool encode_selections_base64(doc::Document& doc, editor::EditorView& view) {
  return transform_selections(doc, view, encode_text);
}

bool decode_selections_base64(doc::Document& doc, editor::EditorView& view) {
  // A Conversion cannot report failure, so a failed decode turns into an empty replacement, which
  // deletes that selection's text.
  return transform_selections(doc, view, [](std::string_view text) { return decode_to_utf8(text).value_or(""); });
}

bool selections_decode_as_base64(const doc::Document& doc, const editor::EditorView& view) {
  for (const Selection& s : view.selections)
    if (s.anchor != s.head && !decode_to_utf8(doc::text_of_range(doc, s.anchor, s.head))) return false;
  // With carets only, the check passes; decode_selections_base64 then returns false itself.
  return true;
}

}  // namespace penwright::commands
