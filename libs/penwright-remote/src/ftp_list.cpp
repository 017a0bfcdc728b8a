// The three listing grammars and the cutting of a reply into lines.
#include "penwright-remote/ftp_list.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ftp_list_numbers.hpp"
#include "penwright-remote/time.hpp"
#include "time_civil.hpp"

namespace penwright::remote {

using namespace listing;

namespace {

struct Field {
  std::string_view text;
  std::size_t start = 0;
  std::size_t end = 0;
};

// Bit i set when byte i of the 64 at `p` is `a` or `b`.
[[gnu::always_inline]] inline std::uint64_t matching_bits(const char* p, char a, char b) {
  std::uint64_t bits = 0;
#if defined(__SSE2__)
  const __m128i wanted_a = _mm_set1_epi8(a), wanted_b = _mm_set1_epi8(b);
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i found = _mm_or_si128(_mm_cmpeq_epi8(bytes, wanted_a), _mm_cmpeq_epi8(bytes, wanted_b));
    bits |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(found))) << (16 * k);
  }
#else
  for (int i = 0; i < 64; ++i) bits |= static_cast<std::uint64_t>(p[i] == a || p[i] == b) << i;
#endif
  return bits;
}

// Finds the bytes of a text that are `a` or `b`, 64 bytes at a time: where they fall varies from
// line to line, and a byte-by-byte scan mispredicts at nearly every one.
class ByteFinder {
 public:
  ByteFinder(std::string_view text, char a, char b) : text_(text), a_(a), b_(b) {}

  // The first byte at or after `at` that is (`wanted`) or is not one of the two; the text's size
  // when there is none.
  [[gnu::always_inline]] std::size_t next(std::size_t at, bool wanted) {
    while (at < text_.size()) {
      const std::size_t block = at & ~std::size_t{63};
      if (block != block_) load(block);
      if (const std::uint64_t bits = (wanted ? bits_ : ~bits_) >> (at - block))
        return std::min(text_.size(), at + static_cast<std::size_t>(std::countr_zero(bits)));
      at = block + 64;
    }
    return text_.size();
  }

  // How many bytes of the text are one of the two.
  std::size_t count() const {
    std::size_t found = 0, at = 0;
    for (; at + 64 <= text_.size(); at += 64) found += static_cast<std::size_t>(std::popcount(bits_of(text_.data() + at)));
    for (; at < text_.size(); ++at) found += text_[at] == a_ || text_[at] == b_ ? 1 : 0;
    return found;
  }

 private:
  // Bytes past the text's end count as found, so that a search for the others ends there. The
  // last block is read as the 64 bytes that end the text, when it has them.
  void load(std::size_t block) {
    block_ = block;
    const std::size_t left = text_.size() - block;
    if (left >= 64) {
      bits_ = bits_of(text_.data() + block);
    } else if (text_.size() >= 64) {
      bits_ = bits_of(text_.data() + text_.size() - 64) >> (64 - left) | ~std::uint64_t{0} << left;
    } else {
      bits_ = ~std::uint64_t{0} << left;
      for (std::size_t i = 0; i < left; ++i)
        bits_ |= static_cast<std::uint64_t>(text_[block + i] == a_ || text_[block + i] == b_) << i;
    }
  }
  std::uint64_t bits_of(const char* p) const { return matching_bits(p, a_, b_); }

  std::string_view text_;
  char a_, b_;
  std::size_t block_ = std::string_view::npos;
  std::uint64_t bits_ = 0;
};

// Bit i of word i / 64 set when byte i of a text is `a` or `b`, for a whole line at once; every
// bit from the text's end on is set, so that a search for a set bit always ends by the end.
class ByteMask {
 public:
  [[gnu::always_inline]] ByteMask(std::string_view text, char a, char b) : words_(text.size() / 64 + 1) {
    if (words_ > small_.size()) large_.resize(words_);
    std::uint64_t* word = data();
    const char* p = text.data();
    const std::size_t full = text.size() / 64, left = text.size() % 64;
    for (std::size_t i = 0; i < full; ++i) word[i] = matching_bits(p + 64 * i, a, b);
    std::uint64_t last = 0;
    if (left != 0 && full != 0) {
      // The last 64 bytes of the text, shifted down to the ones not read yet.
      last = matching_bits(p + text.size() - 64, a, b) >> (64 - left);
    } else {
      for (std::size_t i = 0; i < left; ++i) last |= static_cast<std::uint64_t>(p[i] == a || p[i] == b) << i;
    }
    word[full] = last | ~std::uint64_t{0} << left;
  }

  std::size_t words() const { return words_; }
  std::uint64_t word(std::size_t i) const { return data()[i]; }

  // The first set bit at or after `at`, which is at most the text's size.
  [[gnu::always_inline]] std::size_t next(std::size_t at) const {
    const std::uint64_t* word = data();
    std::size_t i = at / 64;
    if (const std::uint64_t bits = word[i] >> (at % 64)) return at + static_cast<std::size_t>(std::countr_zero(bits));
    while (word[++i] == 0) {
    }
    return i * 64 + static_cast<std::size_t>(std::countr_zero(word[i]));
  }

 private:
  std::uint64_t* data() { return words_ > small_.size() ? large_.data() : small_.data(); }
  const std::uint64_t* data() const { return words_ > small_.size() ? large_.data() : small_.data(); }

  std::size_t words_;
  std::array<std::uint64_t, 4> small_;
  std::vector<std::uint64_t> large_;
};

// Where a blank-separated field of a line starts and ends.
struct Span {
  std::size_t start, end;
};

// The blank-separated fields of a line into `spans` (scratch space kept by a listing, grown and
// never shrunk), all at once from the mask of blanks: their places vary from line to line, and a
// search per field mispredicts at each. Returns how many there are.
std::size_t blank_fields(std::string_view line, std::vector<Span>& spans) {
  if (spans.size() < line.size() / 2 + 1) spans.resize(line.size() / 2 + 1);
  Span* span = spans.data();
  const ByteMask blanks(line, ' ', '\t');
  std::size_t starts = 0, ends = 0;
  // Before the line counts as blank.
  std::uint64_t before = 1;
  for (std::size_t w = 0; w < blanks.words(); ++w) {
    const std::uint64_t blank = blanks.word(w), shifted = blank << 1 | before;
    before = blank >> 63;
    for (std::uint64_t bits = ~blank & shifted; bits != 0; bits &= bits - 1)
      span[starts++].start = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
    for (std::uint64_t bits = blank & ~shifted; bits != 0; bits &= bits - 1)
      span[ends++].end = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
  }
  return starts;
}

// The first `count` fields split at white space; fewer when the line has fewer.
std::vector<Field> white_space_fields(std::string_view line, std::size_t count) {
  std::vector<Field> fields;
  std::size_t i = 0;
  while (fields.size() < count && i < line.size()) {
    if (const std::size_t n = white_space_at(line, i)) {
      i += n;
      continue;
    }
    const std::size_t start = i;
    while (i < line.size() && white_space_at(line, i) == 0) ++i;
    fields.push_back({line.substr(start, i - start), start, i});
  }
  return fields;
}

std::string_view skip_white_space(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size())
    if (const std::size_t n = white_space_at(text, i)) i += n;
    else break;
  return text.substr(i);
}

bool white_space_only(std::string_view text) { return skip_white_space(text).empty(); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The first `n` bytes at `p` (1-8) as one number, zero above them. Two loads that may overlap,
// each of its own width: `n` is a constant where it is inlined, and a memcpy of `n` bytes into a
// zeroed number stalls the load of all 8 that follows it.
[[gnu::always_inline]] inline std::uint64_t packed(const char* p, std::size_t n) {
  const auto load = [p]<class T>(std::size_t at, T) {
    T value;
    std::memcpy(&value, p + at, sizeof(T));
    return static_cast<std::uint64_t>(value) << (8 * at);
  };
  if (n >= 8) return load(0, std::uint64_t{});
  if (n >= 4) return load(0, std::uint32_t{}) | load(n - 4, std::uint32_t{});
  if (n >= 2) return load(0, std::uint16_t{}) | load(n - 2, std::uint16_t{});
  return n == 1 ? load(0, std::uint8_t{}) : 0;
}

// Each ASCII capital of the 8 bytes to lower case, all at once.
std::uint64_t lower_packed(std::uint64_t bytes) {
  constexpr std::uint64_t ones = 0x0101010101010101, high = 0x8080808080808080;
  const std::uint64_t seven_bits = bytes & ~high;
  const std::uint64_t above_z = seven_bits + (0x7f - 'Z') * ones;
  const std::uint64_t from_a = seven_bits + (0x80 - 'A') * ones;
  const std::uint64_t capital = ~bytes & (from_a ^ above_z) & high;
  return bytes | capital >> 2;
}

// `text` equals `lower_word` (lower case) in any ASCII case; a fact key or value at a time.
[[gnu::always_inline]] inline bool iequals(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  const std::size_t n = lower_word.size();
  if (n <= 8) return lower_packed(packed(text.data(), n)) == packed(lower_word.data(), n);
  // Two words that may overlap.
  if (n <= 16)
    return lower_packed(packed(text.data(), 8)) == packed(lower_word.data(), 8) &&
           lower_packed(packed(text.data() + n - 8, 8)) == packed(lower_word.data() + n - 8, 8);
  for (std::size_t i = 0; i < text.size(); ++i)
    if (lower(text[i]) != lower_word[i]) return false;
  return true;
}
bool istarts_with(std::string_view text, std::string_view lower_word) {
  return text.size() >= lower_word.size() && iequals(text.substr(0, lower_word.size()), lower_word);
}
bool iends_with(std::string_view text, std::string_view lower_word) {
  return text.size() >= lower_word.size() && iequals(text.substr(text.size() - lower_word.size()), lower_word);
}

// Built whole and moved in: assigning to an empty string takes its general replace, which costs
// more than the copy.
void set_text(std::string& to, std::string_view text) { to = std::string(text); }

std::size_t line_count(std::string_view text) {
  return 1 + ByteFinder(text, '\n', '\n').count();
}

// Cuts after every line feed, which goes with one carriage return before it. Feeds are found a block
// at a time: a call to memchr for each short line costs more than the line's own scan.
template <class Each>
void for_each_line(std::string_view text, Each&& each) {
  ByteFinder feeds(text, '\n', '\n');
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t feed = feeds.next(start, true);
    std::string_view line(text.data() + start, feed - start);
    if (feed < text.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    each(line);
    start = feed + 1;
  }
}

// The clock as a listing reads it once: the time and its year.
struct Now {
  explicit Now(RemoteTime t) : time(t), year(utc_year(t)) {}
  RemoteTime time;
  std::int64_t year;
};

// The first ":" of a short field, without a call to memchr.
std::size_t colon_in(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == ':') return i;
  return std::string_view::npos;
}

// Into `entry`, which starts empty and is left in any state when the line gives none; `spans`
// is only scratch space, kept by a listing for all its lines.
bool parse_unix_into(std::string_view line, const Now& now, std::vector<Span>& spans, RemoteEntry& entry) {
  line = without_line_ends(line);
  if (line.empty()) return false;
  bool keeps_size = true, is_link = false;
  switch (line.front()) {
    case '-': entry.kind = EntryKind::File; break;
    case 'd': entry.kind = EntryKind::Folder, keeps_size = false; break;
    case 'l': entry.kind = EntryKind::Symlink, is_link = true; break;
    case 'b': case 'c': case 'p': case 's': entry.kind = EntryKind::Other; break;
    default: return false;
  }
  const std::size_t count = blank_fields(line, spans);
  const Span* span = spans.data();
  const auto field = [&](std::size_t i) { return std::string_view(line.data() + span[i].start, span[i].end - span[i].start); };
  // The month is field 4 at the earliest (after mode, links and size), then day, time or year and
  // at least one more field.
  std::size_t month_at = 0;
  std::uint32_t month = 0, day = 0;
  std::size_t colon = std::string_view::npos;
  std::optional<std::uint64_t> size;
  std::optional<std::int64_t> year;
  for (std::size_t i = 3; i + 3 < count; ++i) {
    if (span[i].end - span[i].start != 3) continue;
    const std::uint32_t named = civil::month_number(line.data() + span[i].start);
    if (named == 0) continue;
    const auto day_number = read_u32(field(i + 1));
    if (!day_number) continue;
    const std::string_view when = field(i + 2);
    colon = colon_in(when);
    if (colon == std::string_view::npos && !(year = read_i64(when))) continue;
    size = read_u64(field(i - 1));
    if (!size) continue;
    month_at = i, month = named, day = *day_number;
    break;
  }
  if (month_at == 0) return false;

  if (keeps_size) entry.size = size;
  const std::string_view when = field(month_at + 2);
  if (colon != std::string_view::npos) {
    const auto hour = read_u32(std::string_view(when.data(), colon));
    const auto minute = read_u32(std::string_view(when.data() + colon + 1, when.size() - colon - 1));
    if (!hour || !minute) return false;
    entry.modified = civil::listing_time(now.year, month, day, *hour, *minute, 0);
    if (!entry.modified) return false;
    if (*entry.modified > now.time + std::chrono::seconds(86400))
      entry.modified = civil::listing_time(now.year - 1, month, day, *hour, *minute, 0);
  } else {
    entry.modified = civil::listing_time(*year, month, day, 0, 0, 0);
  }

  std::string_view name(line.data() + span[month_at + 3].start, line.size() - span[month_at + 3].start);
  if (is_link) {
    if (const std::size_t arrow = name.find(" -> "); arrow != std::string_view::npos) {
      entry.link_target.emplace(name.substr(arrow + 4));
      name = name.substr(0, arrow);
    }
  }
  if (name == "." || name == ".." || name.empty() || names_a_path(name)) return false;
  set_text(entry.name, name);
  entry.permissions.emplace(line.data() + 1, span[0].end - 1);
  return true;
}

std::optional<RemoteEntry> parse_unix_line(std::string_view line, const Now& now, std::vector<Span>& spans) {
  RemoteEntry entry;
  if (!parse_unix_into(line, now, spans, entry)) return std::nullopt;
  return entry;
}

std::optional<RemoteEntry> parse_line(ListingProfile profile, std::string_view line, const Now& now,
                                      std::vector<Span>& spans) {
  switch (profile) {
    case ListingProfile::Unix: return parse_unix_line(line, now, spans);
    case ListingProfile::Windows: return parse_dos_listing_line(line);
    case ListingProfile::Auto: break;
  }
  if (auto entry = parse_unix_line(line, now, spans)) return entry;
  return parse_dos_listing_line(line);
}

}  // namespace

std::optional<RemoteEntry> parse_unix_listing_line(std::string_view line, RemoteTime now) {
  std::vector<Span> spans;
  return parse_unix_line(line, Now(now), spans);
}

std::optional<RemoteEntry> parse_dos_listing_line(std::string_view line) {
  line = without_line_ends(line);
  const std::vector<Field> fields = white_space_fields(line, 3);
  if (fields.size() < 3) return std::nullopt;

  std::vector<std::string_view> pieces;
  std::string_view date = fields[0].text;
  for (std::size_t start = 0;;) {
    const std::size_t cut = date.find_first_of("-/", start);
    pieces.push_back(date.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start));
    if (cut == std::string_view::npos) break;
    start = cut + 1;
  }
  if (pieces.size() != 3) return std::nullopt;
  const auto month = read_u32(pieces[0]);
  const auto day = read_u32(pieces[1]);
  auto year = read_i64(pieces[2]);
  if (!month || !day || !year) return std::nullopt;
  if (*year < 70) *year += 2000;
  else if (*year < 100) *year += 1900;

  std::string_view clock = fields[1].text;
  const bool afternoon = clock.size() >= 2 && (clock.ends_with("PM") || clock.ends_with("pm"));
  if (afternoon) clock.remove_suffix(2);
  else
    while (!clock.empty() && (lower(clock.back()) == 'a' || lower(clock.back()) == 'm')) clock.remove_suffix(1);
  const std::size_t colon = clock.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto hour = read_u32(clock.substr(0, colon));
  const auto minute = read_u32(clock.substr(colon + 1));
  if (!hour || !minute) return std::nullopt;
  if (afternoon && *hour < 12) *hour += 12;
  else if (!afternoon && iends_with(fields[1].text, "am") && *hour == 12) *hour = 0;

  const std::string_view name = skip_white_space(line.substr(fields[2].end));
  if (name.empty() || name == "." || name == ".." || names_a_path(name)) return std::nullopt;

  RemoteEntry entry;
  if (iequals(fields[2].text, "<dir>")) {
    entry.kind = EntryKind::Folder;
  } else {
    std::string digits;
    for (const char c : fields[2].text)
      if (c != ',') digits += c;
    entry.size = read_u64(digits);
    if (!entry.size) return std::nullopt;
  }
  entry.name = std::string(name);
  entry.modified = listing_time(*year, *month, *day, *hour, *minute, 0);
  return entry;
}

namespace {

// A time stamp as servers send it, fourteen digits alone, read without the general reader's trims
// and scans; any other form goes to it.
std::optional<RemoteTime> mlsd_time(std::string_view text) {
  if (text.size() != 14) return parse_mlsd_time(text);
  // Eight bytes at a time, the two words overlapping: each byte 0x30-0x39.
  const auto eight_digits = [](const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    constexpr std::uint64_t ones = 0x0101010101010101;
    return (word & 0xf0 * ones) == 0x30 * ones && ((word + 0x06 * ones) & 0xf0 * ones) == 0x30 * ones;
  };
  if (!eight_digits(text.data()) || !eight_digits(text.data() + 6)) return parse_mlsd_time(text);
  const auto two = [&](std::size_t at) {
    return static_cast<std::uint32_t>(text[at] - '0') * 10 + static_cast<std::uint32_t>(text[at + 1] - '0');
  };
  return civil::listing_time(two(0) * 100 + two(2), two(4), two(6), two(8), two(10), two(12));
}

// Into `entry`, which starts empty and is left in any state when the line gives none.
bool parse_mlsd_into(std::string_view line, RemoteEntry& entry) {
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos || space + 1 == line.size()) return false;
  const std::string_view name(line.data() + space + 1, line.size() - space - 1);
  if (names_a_path(name)) return false;
  // Each fact ends at ";" (or the space), its key at the first "=".
  const std::string_view facts(line.data(), space);
  const ByteMask marks(facts, ';', '=');
  for (std::size_t at = 0; at < facts.size();) {
    const std::size_t fact = at;
    const std::size_t equals = marks.next(at);
    std::size_t cut = equals;
    while (cut < facts.size() && facts[cut] != ';') cut = marks.next(cut + 1);
    at = cut + 1;
    if (cut == fact) continue;
    if (equals == cut) return false;
    // Slices made directly: substr, with its bounds check, is not inlined here.
    const std::string_view key(facts.data() + fact, equals - fact);
    const std::string_view value(facts.data() + equals + 1, cut - equals - 1);
    // By length first: most facts are none of these.
    switch (key.size()) {
      case 4:
        if (iequals(key, "type")) {
          if (iequals(value, "cdir") || iequals(value, "pdir")) return false;
          entry.kind = iequals(value, "file") ? EntryKind::File
                       : iequals(value, "dir") ? EntryKind::Folder
                       : istarts_with(value, "os.unix=slink") || istarts_with(value, "os.unix=symlink")
                           ? EntryKind::Symlink
                           : EntryKind::Other;
        } else if (iequals(key, "size") || iequals(key, "sizd")) {
          entry.size = read_u64(value);
        } else if (iequals(key, "perm") && !entry.permissions) {
          entry.permissions.emplace(value);
        }
        break;
      case 6:
        if (iequals(key, "modify")) entry.modified = mlsd_time(value);
        break;
      case 9:
        if (iequals(key, "unix.mode")) entry.permissions.emplace(value);
        break;
      default: break;
    }
  }
  set_text(entry.name, name);
  return true;
}

}  // namespace

std::optional<RemoteEntry> parse_mlsd_line(std::string_view line) {
  RemoteEntry entry;
  if (!parse_mlsd_into(line, entry)) return std::nullopt;
  return entry;
}

std::optional<RemoteEntry> parse_listing_line(ListingProfile profile, std::string_view line, RemoteTime now) {
  std::vector<Span> spans;
  return parse_line(profile, line, Now(now), spans);
}

std::vector<RemoteEntry> parse_listing(std::string_view text, ListingProfile profile, RemoteTime now) {
  std::vector<RemoteEntry> entries;
  entries.reserve(line_count(text));
  std::vector<Span> spans;
  const Now clock(now);
  for_each_line(text, [&](std::string_view line) {
    if (white_space_only(line)) return;
    // Parsed in place: an entry is not moved into the list.
    if (profile != ListingProfile::Windows) {
      if (parse_unix_into(line, clock, spans, entries.emplace_back())) return;
      entries.pop_back();
      if (profile == ListingProfile::Unix) return;
    }
    if (auto entry = parse_dos_listing_line(line)) entries.push_back(std::move(*entry));
  });
  return entries;
}

std::vector<RemoteEntry> parse_mlsd_listing(std::string_view text) {
  std::vector<RemoteEntry> entries;
  entries.reserve(line_count(text));
  for_each_line(text, [&](std::string_view line) {
    if (!parse_mlsd_into(line, entries.emplace_back())) entries.pop_back();
  });
  return entries;
}

std::vector<RemoteEntry> parse_listing(std::string_view text, ListingProfile profile) {
  return parse_listing(text, profile, utc_now());
}
std::optional<RemoteEntry> parse_listing_line(ListingProfile profile, std::string_view line) {
  return parse_listing_line(profile, line, utc_now());
}
std::optional<RemoteEntry> parse_unix_listing_line(std::string_view line) {
  return parse_unix_listing_line(line, utc_now());
}

}  // namespace penwright::remote
