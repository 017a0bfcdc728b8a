// Sort keys: the defaults, the key check, the error's text form and cutting a key out of a line.
#include <fmt/format.h>

#include "penwright-text/sort.hpp"
#include "penwright-text/unicode.hpp"

namespace penwright::text {

// Turns key settings into resolved sort keys and cuts out of a line the text that each key
// compares. A setting is first checked and its unset flags are filled from the general options;
// cutting relies on that check, since it subtracts 1 from the first character position. Fields
// come from a cursor that walks the line once, and the result is a view into the line, so the line
// must outlive it.
std::vector<std::vector<std::string>> default_month_names() {
  return {{"January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
           "November", "December"}};
}

std::string SortError::text() const { return fmt::format("InvalidKey {{ index: {}, reason: \"{}\" }}", index, reason); }

std::expected<SortKey, SortError> check_key_spec(const KeySpec& spec, std::uint64_t index, const SortOptions& options) {
  const auto fail = [&](const char* reason) { return std::unexpected(SortError{index, reason}); };
  // Zero is refused here because extract_sort_key reads a first field of 0 as the whole line.
  if (spec.first_field == 0) return fail("fields are numbered from 1");
  if (spec.last_field && *spec.last_field < spec.first_field) return fail("the last field is before the first");
  if (spec.first_char == 0u || spec.last_char == 0u) return fail("character positions are numbered from 1");
  // Character order matters only inside one field: field 1 character 5 to field 2 character 1 is a
  // valid range.
  if (spec.first_char && spec.last_char && *spec.last_char < *spec.first_char &&
      (!spec.last_field || *spec.last_field == spec.first_field))
    return fail("the last character is before the first");
  return SortKey{spec.first_field,
                 spec.last_field,
                 spec.first_char,
                 spec.last_char,
                 spec.descending.value_or(options.descending),
                 spec.ignore_case.value_or(options.ignore_case),
                 spec.ignore_leading_blanks.value_or(options.ignore_leading_blanks),
                 spec.order.value_or(options.order)};
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::size_t skip_blanks(std::string_view line, std::size_t pos) {
  while (pos < line.size() && is_blank(line[pos])) ++pos;
  return pos;
}

struct Field {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Walks the fields of a line one at a time: blanks-then-word fields, or pieces between delimiters.
class FieldCursor {
 public:
  FieldCursor(std::string_view line, std::string_view delimiter) : line_(line), delimiter_(delimiter) {}

  bool next(Field& field) {
    if (done_) return false;
    const std::size_t begin = pos_;
    std::size_t end;
    if (delimiter_.empty()) {
      // `begin` stays before the blanks, so in "a b" field 2 is " b" and its character 1 is the
      // blank unless leading blanks are ignored.
      end = pos_ = skip_blanks(line_, pos_);
      while (end < line_.size() && !is_blank(line_[end])) ++end;
      pos_ = end;
      done_ = pos_ == line_.size();
    } else {
      const std::size_t hit = line_.find(delimiter_, pos_);
      end = hit == std::string_view::npos ? line_.size() : hit;
      // The piece after the last delimiter ends the walk, even when empty: "a," gives "a" and "".
      // An empty line still gives one field.
      done_ = hit == std::string_view::npos;
      pos_ = done_ ? end : hit + delimiter_.size();
    }
    field = {begin, end};
    return true;
  }

 private:
  std::string_view line_;
  std::string_view delimiter_;
  std::size_t pos_ = 0;
  bool done_ = false;
};

// Moves `pos` forward by `count` characters; false when the line runs out first.
bool advance_chars(std::string_view line, std::size_t& pos, std::uint64_t count) {
  for (; count > 0; --count) {
    if (pos >= line.size()) return false;
    pos += char_length(static_cast<unsigned char>(line[pos]));
  }
  return true;
}

}  // namespace

std::string_view extract_sort_key(std::string_view line, const SortKey& key, std::optional<char32_t> delimiter) {
  if (key.first_field == 0) return key.ignore_leading_blanks ? line.substr(skip_blanks(line, 0)) : line;
  std::string delim;
  if (delimiter) append_utf8(delim, *delimiter);
  FieldCursor cursor(line, delim);
  Field field, first, last;
  std::uint64_t count = 0;
  bool have_first = false;
  while (cursor.next(field)) {
    ++count;
    if (count == key.first_field) {
      first = field;
      have_first = true;
    }
    // With no last field, or one beyond the end of the line, this leaves the line's final field as
    // the last.
    if (have_first) last = field;
    if (have_first && key.last_field && count == *key.last_field) break;
  }
  if (!have_first) return {};
  std::size_t start = first.begin;
  if (key.ignore_leading_blanks) start = skip_blanks(line, start);
  if (key.first_char) {
    std::size_t moved = start;
    // Counting may cross into later fields; when the line runs out, the start moves to the end and
    // the key becomes empty.
    if (advance_chars(line, moved, *key.first_char - 1)) start = moved;
    else start = std::max(start, last.end);
  }
  std::size_t end = last.end;
  if (key.last_char) {
    std::size_t from = last.begin;
    if (key.ignore_leading_blanks) from = skip_blanks(line, from);
    // An all-blank last field has nothing left to count once its blanks are skipped, so `end`
    // stays at the field's end.
    if (from < last.end) {
      std::size_t after = from;
      advance_chars(line, after, *key.last_char);
      end = std::min(after, last.end);
    }
  }
  // This empty view does not point into `line`, so no offset may be taken from it.
  if (start >= end) return {};
  return line.substr(start, end - start);
}

}  // namespace penwright::text
