// The three listing grammars and the cutting of a reply into lines.
#include "penwright-remote/ftp_list.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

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

// The bytes a mask finds: either of a pair (a pair of one byte gives it twice).
using BytePair = std::array<char, 2>;

// Bit i of word i / 64 of mask k set when byte i of a text is one of `wanted[k]`, for a whole line
// at once, from one read of each block for all the masks; every bit from the text's end on is
// set, so that a search for a set bit always ends by the end.
template <auto wanted>
class ByteMasks {
  static constexpr std::size_t K = wanted.size();

 public:
  // `large` is scratch space for long lines, kept by a listing for all of them.
  [[gnu::always_inline]] ByteMasks(std::string_view text, std::vector<std::uint64_t>& large)
      : words_(text.size() / 64 + 1) {
    if (words_ * K > small_.size()) {
      if (large.size() < words_ * K) large.resize(words_ * K);
      data_ = large.data();
    } else {
      data_ = small_.data();
    }
    const char* p = text.data();
    const std::size_t full = text.size() / 64, left = text.size() % 64;
    std::array<std::uint64_t, K> bits;
    for (std::size_t i = 0; i < full; ++i) {
      block(p + 64 * i, bits);
      for (std::size_t k = 0; k < K; ++k) data_[k * words_ + i] = bits[k];
    }
    // The last 64 bytes of the text, shifted down to the ones not read yet. Shifted as they are
    // stored: a shift of its own is done two words at once, from the two stores just made, and
    // that load waits for both to reach the cache.
    unsigned shift = 0;
    if (left != 0 && full != 0) {
      block(p + text.size() - 64, bits);
      shift = static_cast<unsigned>(64 - left);
    } else {
      bits.fill(0);
      for (std::size_t i = 0; i < left; ++i)
        for (std::size_t k = 0; k < K; ++k)
          bits[k] |= static_cast<std::uint64_t>(p[i] == wanted[k][0] || p[i] == wanted[k][1]) << i;
    }
    for (std::size_t k = 0; k < K; ++k) data_[k * words_ + full] = bits[k] >> shift | ~std::uint64_t{0} << left;
  }
  ByteMasks(const ByteMasks&) = delete;
  ByteMasks& operator=(const ByteMasks&) = delete;

  std::size_t words() const { return words_; }
  std::uint64_t word(std::size_t k, std::size_t i) const { return data_[k * words_ + i]; }
  // Sets bit `at` (below the text's size) of mask k: a cut there for the searches that follow.
  void set(std::size_t k, std::size_t at) { data_[k * words_ + at / 64] |= std::uint64_t{1} << (at % 64); }

  // Mask k's words, for searches by `next_bit`.
  const std::uint64_t* mask(std::size_t k) const { return data_ + k * words_; }

 private:
  // The K masks of the 64 bytes at `p`.
  [[gnu::always_inline]] static void block(const char* p, std::array<std::uint64_t, K>& bits) {
#if defined(__SSE2__)
    [&]<std::size_t... k>(std::index_sequence<k...>) {
      ((bits[k] = 0), ...);
#pragma GCC unroll 4
      for (int b = 0; b < 4; ++b) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * b));
        ((bits[k] |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(found<k>(bytes))))
                     << (16 * b)),
         ...);
      }
    }(std::make_index_sequence<K>());
#else
    for (std::size_t k = 0; k < K; ++k) bits[k] = matching_bits(p, wanted[k][0], wanted[k][1]);
#endif
  }
#if defined(__SSE2__)
  template <std::size_t k>
  [[gnu::always_inline]] static __m128i found(__m128i bytes) {
    const __m128i first = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(wanted[k][0]));
    if constexpr (wanted[k][1] == wanted[k][0]) return first;
    else return _mm_or_si128(first, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(wanted[k][1])));
  }
#endif

  std::size_t words_;
  std::uint64_t* data_;
  std::array<std::uint64_t, 12> small_;
};

// The first set bit of a mask at or after `at`; the mask has one there or later.
[[gnu::always_inline]] inline std::size_t next_bit(const std::uint64_t* word, std::size_t at) {
  std::size_t i = at / 64;
  if (const std::uint64_t bits = word[i] >> (at % 64)) return at + static_cast<std::size_t>(std::countr_zero(bits));
  while (word[++i] == 0) {
  }
  return i * 64 + static_cast<std::size_t>(std::countr_zero(word[i]));
}

// Whether a mask has a bit set in [from, to), to at most the text's size. The two ends' words
// are read whatever the name's length: whether a name crosses a word's end varies line by line.
[[gnu::always_inline]] inline bool any_bit(const std::uint64_t* word, std::size_t from, std::size_t to) {
  if (from >= to) return false;
  const std::size_t first = from / 64, last = (to - 1) / 64;
  const std::uint64_t head = word[first] & ~std::uint64_t{0} << (from % 64);
  const std::uint64_t tail = word[last] & ~std::uint64_t{0} >> (63 - (to - 1) % 64);
  std::uint64_t any = first == last ? head & tail : head | tail;
  for (std::size_t i = first + 1; i < last; ++i) any |= word[i];
  return any != 0;
}

// The marks of each grammar, with the slash and NUL that no name may hold found in the same pass.
constexpr std::array<BytePair, 2> unix_marks{{{' ', '\t'}, {'/', '\0'}}};
constexpr std::array<BytePair, 4> fact_marks{{{' ', ' '}, {';', ';'}, {'=', '='}, {'/', '\0'}}};

// Scratch space a listing keeps for all its lines, grown and never shrunk.
struct Scratch {
  std::vector<std::size_t> cuts;
  std::vector<std::uint64_t> masks;
};

// Where the blank-separated fields of a line start and end, into `cuts`: field i runs from
// cuts[2i] to cuts[2i + 1]. All at once from the mask of blanks, each change from blank to not or
// back a cut: their places vary from line to line, and a search per field mispredicts at each.
// Returns how many fields there are.
std::size_t blank_fields(std::string_view line, const ByteMasks<unix_marks>& blanks, Scratch& scratch) {
  if (scratch.cuts.size() < line.size() + 2) scratch.cuts.resize(line.size() + 2);
  std::size_t* cut = scratch.cuts.data();
  std::size_t cuts = 0;
  // Before the line counts as blank.
  std::uint64_t before = 1;
  for (std::size_t w = 0; w < blanks.words(); ++w) {
    const std::uint64_t blank = blanks.word(0, w);
    for (std::uint64_t bits = blank ^ (blank << 1 | before); bits != 0; bits &= bits - 1)
      cut[cuts++] = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
    before = blank >> 63;
  }
  return cuts / 2;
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

// Text a line gives, or none (a null pointer); read into its string only when the entry is built.
// Left unset until a parser sets it: zeroing all the parts for every line costs a block store each.
struct Slice {
  const char* data;
  std::size_t size;
};
constexpr Slice no_text{nullptr, 0};

// What a line gives, read before its entry is built: the entry is then built once, in place,
// without a default entry zeroed first, and a line that gives none leaves nothing to undo.
// The size and time are plain numbers, not optionals: see civil::listing_seconds.
struct Parts {
  EntryKind kind = EntryKind::File;
  bool has_size = false;
  std::uint64_t size = 0;
  std::int64_t modified = civil::no_seconds;
  // Set by the parser for every line that gives an entry.
  Slice name, permissions, link_target;
};

// Conversions that build an entry's strings straight in their places, with no string moved.
struct NameText {
  std::string_view text;
  operator std::string() const { return std::string(text); }
};
struct MaybeSize {
  bool has;
  std::uint64_t value;
  operator std::optional<std::uint64_t>() const {
    if (!has) return std::nullopt;
    return std::optional<std::uint64_t>(value);
  }
};
struct MaybeTime {
  std::int64_t seconds;
  operator std::optional<RemoteTime>() const { return civil::time_of(seconds); }
};
struct MaybeText {
  Slice slice;
  operator std::optional<std::string>() const {
    if (slice.data == nullptr) return std::nullopt;
    return std::optional<std::string>(std::in_place, slice.data, slice.size);
  }
};

void add_entry(std::vector<RemoteEntry>& entries, const Parts& parts) {
  entries.emplace_back(NameText{{parts.name.data, parts.name.size}}, parts.kind, MaybeSize{parts.has_size, parts.size},
                       MaybeTime{parts.modified}, MaybeText{parts.permissions}, MaybeText{parts.link_target});
}

std::optional<RemoteEntry> entry_of(const Parts& parts) {
  return RemoteEntry{std::string(parts.name.data, parts.name.size), parts.kind, MaybeSize{parts.has_size, parts.size},
                     MaybeTime{parts.modified}, MaybeText{parts.permissions}, MaybeText{parts.link_target}};
}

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

// The parts of a Unix line, into `parts`, which starts empty and is left in any state when the
// line gives none.
bool parse_unix_parts(std::string_view line, const Now& now, Scratch& scratch, Parts& parts) {
  line = without_line_ends(line);
  if (line.empty()) return false;
  bool keeps_size = true, is_link = false;
  switch (line.front()) {
    case '-': parts.kind = EntryKind::File; break;
    case 'd': parts.kind = EntryKind::Folder, keeps_size = false; break;
    case 'l': parts.kind = EntryKind::Symlink, is_link = true; break;
    case 'b': case 'c': case 'p': case 's': parts.kind = EntryKind::Other; break;
    default: return false;
  }
  enum : std::size_t { blanks, slashes };
  const ByteMasks<unix_marks> marks(line, scratch.masks);
  const std::size_t count = blank_fields(line, marks, scratch);
  const std::size_t* cut = scratch.cuts.data();
  const auto field = [&](std::size_t i) { return std::string_view(line.data() + cut[2 * i], cut[2 * i + 1] - cut[2 * i]); };
  // The month is field 4 at the earliest (after mode, links and size), then day, time or year and
  // at least one more field.
  std::size_t month_at = 0;
  std::uint32_t month = 0, day = 0;
  std::size_t colon = std::string_view::npos;
  std::uint64_t size = 0;
  std::int64_t year = 0;
  for (std::size_t i = 3; i + 3 < count; ++i) {
    if (cut[2 * i + 1] - cut[2 * i] != 3) continue;
    const std::uint32_t named = civil::month_number(line.data() + cut[2 * i]);
    if (named == 0) continue;
    const auto day_number = read_u32(field(i + 1));
    if (!day_number) continue;
    const std::string_view when = field(i + 2);
    colon = colon_in(when);
    if (colon == std::string_view::npos) {
      const auto year_number = read_i64(when);
      if (!year_number) continue;
      year = *year_number;
    }
    const auto size_number = read_u64(field(i - 1));
    if (!size_number) continue;
    month_at = i, month = named, day = *day_number, size = *size_number;
    break;
  }
  if (month_at == 0) return false;

  parts.has_size = keeps_size;
  parts.size = size;
  const std::string_view when = field(month_at + 2);
  if (colon != std::string_view::npos) {
    const auto hour = read_u32(std::string_view(when.data(), colon));
    const auto minute = read_u32(std::string_view(when.data() + colon + 1, when.size() - colon - 1));
    if (!hour || !minute) return false;
    std::int64_t modified = civil::listing_seconds(now.year, month, day, *hour, *minute, 0);
    if (modified == civil::no_seconds) return false;
    if (modified > now.time.time_since_epoch().count() + 86400)
      modified = civil::listing_seconds(now.year - 1, month, day, *hour, *minute, 0);
    parts.modified = modified;
  } else {
    parts.modified = civil::listing_seconds(year, month, day, 0, 0, 0);
  }

  const std::size_t name_at = cut[2 * (month_at + 3)];
  std::string_view name(line.data() + name_at, line.size() - name_at);
  parts.link_target = no_text;
  if (is_link) {
    if (const std::size_t arrow = name.find(" -> "); arrow != std::string_view::npos) {
      parts.link_target = {name.data() + arrow + 4, name.size() - arrow - 4};
      name = name.substr(0, arrow);
    }
  }
  if (name == "." || name == ".." || name.empty() ||
      any_bit(marks.mask(slashes), name_at, name_at + name.size()))
    return false;
  parts.name = {name.data(), name.size()};
  parts.permissions = {line.data() + 1, cut[1] - 1};
  return true;
}

std::optional<RemoteEntry> parse_unix_line(std::string_view line, const Now& now, Scratch& scratch) {
  Parts parts;
  if (!parse_unix_parts(line, now, scratch, parts)) return std::nullopt;
  return entry_of(parts);
}

std::optional<RemoteEntry> parse_line(ListingProfile profile, std::string_view line, const Now& now,
                                      Scratch& scratch) {
  switch (profile) {
    case ListingProfile::Unix: return parse_unix_line(line, now, scratch);
    case ListingProfile::Windows: return parse_dos_listing_line(line);
    case ListingProfile::Auto: break;
  }
  if (auto entry = parse_unix_line(line, now, scratch)) return entry;
  return parse_dos_listing_line(line);
}

}  // namespace

std::optional<RemoteEntry> parse_unix_listing_line(std::string_view line, RemoteTime now) {
  Scratch scratch;
  return parse_unix_line(line, Now(now), scratch);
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
std::int64_t mlsd_seconds(std::string_view text) {
  if (text.size() != 14) return civil::seconds_of(parse_mlsd_time(text));
  // Eight bytes at a time, the two words overlapping: each byte 0x30-0x39.
  const auto eight_digits = [](const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    constexpr std::uint64_t ones = 0x0101010101010101;
    return (word & 0xf0 * ones) == 0x30 * ones && ((word + 0x06 * ones) & 0xf0 * ones) == 0x30 * ones;
  };
  if (!eight_digits(text.data()) || !eight_digits(text.data() + 6)) return civil::seconds_of(parse_mlsd_time(text));
  // Each word's digits paired up at once: four two-digit numbers, 16 bits each. The second word
  // starts at the day, which the first ends with.
  const auto pairs = [](const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    word &= 0x0f0f0f0f0f0f0f0f;
    return (word * 10 + (word >> 8)) & 0x00ff00ff00ff00ff;
  };
  const std::uint64_t date = pairs(text.data()), clock = pairs(text.data() + 6);
  const auto two = [](std::uint64_t pair, int at) { return static_cast<std::uint32_t>(pair >> (16 * at) & 0xff); };
  return civil::listing_seconds(two(date, 0) * 100 + two(date, 1), two(date, 2), two(date, 3), two(clock, 1),
                                two(clock, 2), two(clock, 3));
}

// The parts of an MLSD line, into `into`, which starts empty and is left in any state when the
// line gives none. `scratch` is only scratch space, kept by a listing for all its lines.
bool parse_mlsd_parts(std::string_view line, Scratch& scratch, Parts& into) {
  enum : std::size_t { spaces, semicolons, equals_signs, slashes };
  ByteMasks<fact_marks> found(line, scratch.masks);
  const std::size_t space = next_bit(found.mask(spaces), 0);
  if (space >= line.size() || space + 1 == line.size()) return false;
  const std::string_view name(line.data() + space + 1, line.size() - space - 1);
  if (any_bit(found.mask(slashes), space + 1, line.size())) return false;
  // Each fact ends at ";" (or the space), its key at the first "=" before that. The ends are
  // taken in order from their mask, as the blanks of a Unix line: a search per fact mispredicts.
  const std::string_view facts(line.data(), space);
  found.set(semicolons, space);
  found.set(equals_signs, space);
  const std::uint64_t* semicolon = found.mask(semicolons);
  const std::uint64_t* equals_sign = found.mask(equals_signs);
  // Kept here, not in `into`, which the compiler must take to share memory with the masks.
  Parts parts;
  parts.permissions = parts.link_target = no_text;
  std::size_t at = 0;
  for (std::size_t w = 0; w <= space / 64; ++w) {
    std::uint64_t ends = semicolon[w];
    // Up to the space and no further.
    if (w == space / 64) ends &= (std::uint64_t{2} << (space % 64)) - 1;
    for (; ends != 0; ends &= ends - 1) {
      const std::size_t fact = at;
      const std::size_t cut = w * 64 + static_cast<std::size_t>(std::countr_zero(ends));
      at = cut + 1;
      if (cut == fact) continue;
      const std::size_t equals = std::min(next_bit(equals_sign, fact), cut);
      if (equals == cut) return false;
      // Slices made directly: substr, with its bounds check, is not inlined here.
      const std::string_view key(facts.data() + fact, equals - fact);
      const std::string_view value(facts.data() + equals + 1, cut - equals - 1);
      // By length first: most facts are none of these.
      switch (key.size()) {
        case 4:
          if (iequals(key, "type")) {
            if (iequals(value, "cdir") || iequals(value, "pdir")) return false;
            parts.kind = iequals(value, "file") ? EntryKind::File
                         : iequals(value, "dir") ? EntryKind::Folder
                         : istarts_with(value, "os.unix=slink") || istarts_with(value, "os.unix=symlink")
                             ? EntryKind::Symlink
                             : EntryKind::Other;
          } else if (iequals(key, "size") || iequals(key, "sizd")) {
            const auto size = read_u64(value);
            parts.has_size = size.has_value();
            parts.size = size.value_or(0);
          } else if (iequals(key, "perm") && parts.permissions.data == nullptr) {
            parts.permissions = {value.data(), value.size()};
          }
          break;
        case 6:
          if (iequals(key, "modify")) parts.modified = mlsd_seconds(value);
          break;
        case 9:
          if (iequals(key, "unix.mode")) parts.permissions = {value.data(), value.size()};
          break;
        default: break;
      }
    }
  }
  parts.name = {name.data(), name.size()};
  into = parts;
  return true;
}

}  // namespace

std::optional<RemoteEntry> parse_mlsd_line(std::string_view line) {
  Scratch scratch;
  Parts parts;
  if (!parse_mlsd_parts(line, scratch, parts)) return std::nullopt;
  return entry_of(parts);
}

std::optional<RemoteEntry> parse_listing_line(ListingProfile profile, std::string_view line, RemoteTime now) {
  Scratch scratch;
  return parse_line(profile, line, Now(now), scratch);
}

std::vector<RemoteEntry> parse_listing(std::string_view text, ListingProfile profile, RemoteTime now) {
  std::vector<RemoteEntry> entries;
  entries.reserve(line_count(text));
  Scratch scratch;
  const Now clock(now);
  for_each_line(text, [&](std::string_view line) {
    if (white_space_only(line)) return;
    if (profile != ListingProfile::Windows) {
      if (Parts parts; parse_unix_parts(line, clock, scratch, parts)) return add_entry(entries, parts);
      if (profile == ListingProfile::Unix) return;
    }
    if (auto entry = parse_dos_listing_line(line)) entries.push_back(std::move(*entry));
  });
  return entries;
}

std::vector<RemoteEntry> parse_mlsd_listing(std::string_view text) {
  std::vector<RemoteEntry> entries;
  entries.reserve(line_count(text));
  Scratch scratch;
  for_each_line(text, [&](std::string_view line) {
    if (Parts parts; parse_mlsd_parts(line, scratch, parts)) add_entry(entries, parts);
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
