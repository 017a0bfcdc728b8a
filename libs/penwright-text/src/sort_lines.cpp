// Sorting the lines of one text, or of several together: keys, stable sort, duplicates, join.
//
// A line is held as a record (start offset, content length) into one buffer; its terminator is
// read back from the bytes after the content, which never hold CR or LF.
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <string>
#include <unordered_set>

#include "key_compare.hpp"
#include "penwright-text/lines.hpp"
#include "penwright-text/sort.hpp"
#include "penwright-text/unicode.hpp"

namespace penwright::text {

namespace {

struct LineRecord {
  std::uint64_t start;
  std::uint64_t length;  // of the content
};

class LineTable {
 public:
  explicit LineTable(std::string_view buffer) : buffer_(buffer) {}

  // Adds the lines of buffer[begin, end). CRs and LFs are found eight bytes at a time: a text of
  // short lines is mostly bytes that end nothing.
  void add_lines(std::size_t begin, std::size_t end) {
    std::size_t count = 0, i = begin;
    for (; i + 8 <= end; i += 8) count += static_cast<std::size_t>(std::popcount(line_end_marks(word_at(i))));
    for (; i < end; ++i) count += buffer_[i] == '\n' || buffer_[i] == '\r';
    records.reserve(records.size() + count + 1);  // a CR LF counted twice only leaves room
    std::size_t start = begin;
    const auto line_end_at = [&](std::size_t at) {
      if (at < start) return;  // the LF of a CR LF
      records.push_back({start, at - start});
      start = at + (buffer_[at] == '\r' && at + 1 < end && buffer_[at + 1] == '\n' ? 2 : 1);
    };
    for (i = begin; i + 8 <= end; i += 8)
      for (std::uint64_t m = line_end_marks(word_at(i)); m != 0; m &= m - 1)
        line_end_at(i + static_cast<std::size_t>(std::countr_zero(m)) / 8);
    for (; i < end; ++i)
      if (buffer_[i] == '\n' || buffer_[i] == '\r') line_end_at(i);
    if (start < end) records.push_back({start, end - start});
  }

  std::string_view content(const LineRecord& r) const { return buffer_.substr(r.start, r.length); }

  std::string_view terminator(const LineRecord& r) const {
    const std::size_t at = r.start + r.length;
    if (at >= buffer_.size()) return {};
    if (buffer_[at] == '\r' && at + 1 < buffer_.size() && buffer_[at + 1] == '\n') return buffer_.substr(at, 2);
    return buffer_.substr(at, 1);
  }

  std::vector<LineRecord> records;

 private:
  std::uint64_t word_at(std::size_t at) const {
    std::uint64_t w;
    std::memcpy(&w, buffer_.data() + at, 8);
    return w;
  }
  // The high bit of each byte that is CR or LF, exactly (no borrow between bytes); the lowest
  // byte first, so a little-endian load is needed.
  static std::uint64_t line_end_marks(std::uint64_t w) {
    static_assert(std::endian::native == std::endian::little);
    constexpr std::uint64_t ones = 0x0101010101010101ull, low7 = 0x7F7F7F7F7F7F7F7Full;
    const auto zero_bytes = [](std::uint64_t x) { return ~(((x & low7) + low7) | x | low7); };
    return zero_bytes(w ^ (ones * '\n')) | zero_bytes(w ^ (ones * '\r'));
  }

  std::string_view buffer_;
};

std::uint64_t fresh_seed() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return (ns < 0 ? 0 : static_cast<std::uint64_t>(ns)) ^ static_cast<std::uint64_t>(getpid());
}

// A sort by one key in byte order (folded or not) runs on 32-byte records that carry the line,
// the key and the key's first sixteen (folded) bytes, so that most comparisons touch neither the
// text nor a side table: keys that begin with the same word mostly differ within sixteen bytes.
constexpr int length_bits = 24;
constexpr std::uint64_t length_limit = std::uint64_t{1} << length_bits;
constexpr std::uint64_t start_limit = std::uint64_t{1} << (64 - length_bits);

struct PackedRange {
  std::uint64_t where;  // start << length_bits | length

  static PackedRange of(std::uint64_t start, std::uint64_t length) { return {start << length_bits | length}; }
  LineRecord unpacked() const { return {where >> length_bits, where & (length_limit - 1)}; }
};

// Bytes `from` to `from + 8` of a key, big-endian and zero-padded, A–Z folded when asked; a folded
// key with other than ASCII in its first `from + 8` bytes is read from its full lowercase form.
std::uint64_t key_prefix(std::string_view key, bool fold, std::size_t from = 0) {
  std::uint64_t p = 0;
  const std::size_t n = std::min<std::size_t>(key.size(), from + 8);
  const bool ascii = std::all_of(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(n),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  std::string lowered;
  if (fold && !ascii) {
    lowered = lowercase(key);
    key = lowered;
  }
  for (std::size_t i = from; i < from + 8; ++i) {
    unsigned char c = i < key.size() ? static_cast<unsigned char>(key[i]) : 0u;
    if (fold && c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    p = (p << 8) | c;
  }
  return p;
}

struct KeyedLine {
  PackedRange line;
  PackedRange key;
  std::uint64_t prefix, next;  // key bytes 0 to 8 and 8 to 16 (key_prefix)
};

bool packable(const std::vector<LineRecord>& records) {
  return std::none_of(records.begin(), records.end(),
                      [](const LineRecord& r) { return r.length >= length_limit || r.start >= start_limit; });
}

// The whole line in byte order, the most common sort: each record is packed in place as (line,
// first eight bytes), half the size of a keyed record. False when the lines cannot be packed.
bool sort_whole_lines(LineTable& table, const SortOptions& options) {
  auto& records = table.records;
  if (!packable(records)) return false;
  // Packed: `start` holds the line's PackedRange, `length` the prefix.
  for (LineRecord& r : records) r = {PackedRange::of(r.start, r.length).where, key_prefix(table.content(r), false)};
  const auto text = [&](const LineRecord& p) { return table.content(PackedRange{p.start}.unpacked()); };
  const auto ascending = [&](const LineRecord& a, const LineRecord& b) {
    if (a.length != b.length) return a.length < b.length;
    return compare_bytes(text(a), text(b)) < 0;
  };
  if (options.descending)
    std::stable_sort(records.begin(), records.end(), [&](const LineRecord& a, const LineRecord& b) { return ascending(b, a); });
  else
    std::stable_sort(records.begin(), records.end(), ascending);
  for (LineRecord& r : records) r = PackedRange{r.start}.unpacked();
  return true;
}

// False when a line is too long (or the text too large) to pack; the general sort then serves.
bool sort_by_one_key(LineTable& table, const SortKey& key, const SortOptions& options) {
  auto& records = table.records;
  if (!packable(records)) return false;
  std::vector<KeyedLine> lines;
  lines.reserve(records.size());
  for (const LineRecord& r : records) {
    const std::string_view content = table.content(r);
    const std::string_view k = extract_sort_key(content, key, options.delimiter);
    const std::uint64_t key_start = k.empty() ? r.start : r.start + static_cast<std::uint64_t>(k.data() - content.data());
    lines.push_back({PackedRange::of(r.start, r.length), PackedRange::of(key_start, k.size()),
                     key_prefix(k, key.ignore_case), key_prefix(k, key.ignore_case, 8)});
  }
  const auto text = [&](PackedRange range) { return table.content(range.unpacked()); };
  const auto key_order = [&](const KeyedLine& a, const KeyedLine& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix ? std::weak_ordering::less : std::weak_ordering::greater;
    if (a.next != b.next) return a.next < b.next ? std::weak_ordering::less : std::weak_ordering::greater;
    return key.ignore_case ? compare_folded(text(a.key), text(b.key)) : compare_bytes(text(a.key), text(b.key));
  };
  std::stable_sort(lines.begin(), lines.end(), [&](const KeyedLine& a, const KeyedLine& b) {
    const std::weak_ordering c = key.descending ? key_order(b, a) : key_order(a, b);
    if (c != 0) return c < 0;
    if (options.stable) return false;
    const std::weak_ordering whole = compare_bytes(text(a.line), text(b.line));
    return options.descending ? whole > 0 : whole < 0;
  });
  for (std::size_t i = 0; i < lines.size(); ++i) records[i] = lines[i].line.unpacked();
  return true;
}

struct KeyRange {
  std::uint64_t begin;
  std::uint64_t end;
};

void sort_by_keys(LineTable& table, const std::vector<SortKey>& keys, const SortOptions& options,
                  const KeyComparer& comparer) {
  const std::size_t n = table.records.size(), k = keys.size();
  std::vector<KeyRange> ranges(n * k);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string_view content = table.content(table.records[i]);
    for (std::size_t j = 0; j < k; ++j) {
      const std::string_view key = extract_sort_key(content, keys[j], options.delimiter);
      const std::uint64_t begin = table.records[i].start + static_cast<std::uint64_t>(key.data() - content.data());
      ranges[i * k + j] = {key.empty() ? 0 : begin, key.empty() ? 0 : begin + key.size()};
    }
  }
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  const auto key_text = [&](std::size_t line, std::size_t j) {
    const KeyRange& r = ranges[line * k + j];
    return table.content({r.begin, r.end - r.begin});
  };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    for (std::size_t j = 0; j < k; ++j) {
      const std::weak_ordering c = comparer.compare(key_text(a, j), key_text(b, j), keys[j]);
      if (c != 0) return c < 0;
    }
    if (options.stable) return false;
    const std::weak_ordering c = compare_bytes(table.content(table.records[a]), table.content(table.records[b]));
    return options.descending ? c > 0 : c < 0;
  });
  std::vector<LineRecord> sorted(n);
  for (std::size_t i = 0; i < n; ++i) sorted[i] = table.records[order[i]];
  table.records = std::move(sorted);
}

void remove_duplicates(LineTable& table, const std::vector<SortKey>& keys, const SortOptions& options,
                       const KeyComparer& comparer) {
  auto& records = table.records;
  if (options.duplicates == DuplicateMode::WholeLine) {
    std::unordered_set<std::string_view> seen;
    std::unordered_set<std::string> seen_folded;
    std::erase_if(records, [&](const LineRecord& r) {
      const std::string_view content = table.content(r);
      return options.ignore_case ? !seen_folded.insert(lowercase(content)).second : !seen.insert(content).second;
    });
  } else if (options.duplicates == DuplicateMode::Keys && !records.empty()) {
    std::size_t kept = 0;
    for (std::size_t i = 1; i < records.size(); ++i) {
      const std::string_view last = table.content(records[kept]), line = table.content(records[i]);
      const bool same = std::all_of(keys.begin(), keys.end(), [&](const SortKey& key) {
        return comparer.compare(extract_sort_key(last, key, options.delimiter),
                                extract_sort_key(line, key, options.delimiter), key) == 0;
      });
      if (!same) records[++kept] = records[i];
    }
    records.resize(kept + 1);
  }
}

std::string join(const LineTable& table, std::string_view default_terminator) {
  std::size_t size = 0;
  for (const LineRecord& r : table.records) {
    const std::size_t term = table.terminator(r).size();
    size += r.length + (term ? term : default_terminator.size());
  }
  std::string out;
  out.reserve(size);
  for (const LineRecord& r : table.records) {
    out += table.content(r);
    const std::string_view term = table.terminator(r);
    out += term.empty() ? default_terminator : term;
  }
  return out;
}

std::expected<std::vector<SortKey>, SortError> checked_keys(const SortOptions& options) {
  std::vector<SortKey> keys;
  if (options.keys.empty()) {
    keys.push_back({0, {}, {}, {}, options.descending, options.ignore_case, options.ignore_leading_blanks, options.order});
    return keys;
  }
  for (std::size_t i = 0; i < options.keys.size(); ++i) {
    auto key = check_key_spec(options.keys[i], i, options);
    if (!key) return std::unexpected(key.error());
    keys.push_back(*key);
  }
  return keys;
}

// The steps shared by both entry points, on lines already in the table.
std::string sort_table(LineTable& table, const std::vector<SortKey>& keys, const SortOptions& options,
                       std::string_view default_terminator) {
  const KeyComparer comparer(options, options.seed ? *options.seed : fresh_seed());
  const SortKey& first = keys[0];
  const bool one_byte_order_key = keys.size() == 1 && first.order == SortOrder::Lexicographic;
  const bool whole_lines = one_byte_order_key && first.first_field == 0 && !first.ignore_case && !first.ignore_leading_blanks;
  const bool done = whole_lines ? sort_whole_lines(table, options)
                                : one_byte_order_key && sort_by_one_key(table, first, options);
  if (!done) sort_by_keys(table, keys, options, comparer);
  remove_duplicates(table, keys, options, comparer);
  return join(table, default_terminator);
}

}  // namespace

std::expected<std::string, SortError> sort_lines(std::string_view text, const SortOptions& options) {
  const auto keys = checked_keys(options);
  if (!keys) return std::unexpected(keys.error());
  LineTable table(text);
  table.add_lines(0, text.size());
  std::string out = sort_table(table, *keys, options, majority_line_terminator(text));
  const bool ends_terminated = !text.empty() && (text.back() == '\n' || text.back() == '\r');
  if (!options.end_with_terminator && !ends_terminated && !out.empty()) {
    if (out.ends_with("\r\n")) out.resize(out.size() - 2);
    else if (out.back() == '\n' || out.back() == '\r') out.pop_back();
  }
  return out;
}

std::string sort_lines_plain(std::string_view text, std::string_view terminator) {
  LineTable table(text);
  table.add_lines(0, text.size());
  if (text.empty() || text.back() == '\n' || text.back() == '\r') table.records.push_back({text.size(), 0});
  if (!sort_whole_lines(table, SortOptions{}))
    std::stable_sort(table.records.begin(), table.records.end(), [&](const LineRecord& a, const LineRecord& b) {
      return compare_bytes(table.content(a), table.content(b)) < 0;
    });
  std::size_t size = terminator.size() * (table.records.size() - 1);
  for (const LineRecord& r : table.records) size += r.length;
  std::string out;
  out.reserve(size);
  for (std::size_t i = 0; i < table.records.size(); ++i) {
    if (i > 0) out += terminator;
    out += table.content(table.records[i]);
  }
  return out;
}

std::expected<std::string, SortError> sort_merge_texts(std::span<const std::string_view> texts,
                                                       const SortOptions& options) {
  const auto keys = checked_keys(options);
  if (!keys) return std::unexpected(keys.error());
  const std::string_view default_terminator = texts.empty() ? "\n" : majority_line_terminator(texts[0]);
  // One buffer for all texts: an unterminated last line gets the default terminator, and a NUL
  // between texts keeps a CR at the end of one from pairing with an LF at the start of the next.
  std::string buffer;
  std::vector<std::pair<std::size_t, std::size_t>> pieces;
  for (const std::string_view text : texts) {
    const std::size_t begin = buffer.size();
    buffer += text;
    if (!text.empty() && text.back() != '\n' && text.back() != '\r') buffer += default_terminator;
    pieces.emplace_back(begin, buffer.size());
    buffer += '\0';
  }
  LineTable table(buffer);
  for (const auto& [begin, end] : pieces) table.add_lines(begin, end);
  return sort_table(table, *keys, options, default_terminator);
}

}  // namespace penwright::text
