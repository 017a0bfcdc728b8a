// Values, the bounded lexer and indirect objects of the print-ready PDF reader.
#include "brisa-print/pdf_object.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

namespace brisa::print {

bool operator==(const PdfDict& a, const PdfDict& b) {
  return std::equal(a.entries.begin(), a.entries.end(), b.entries.begin(), b.entries.end(),
                    [](const PdfDictEntry& x, const PdfDictEntry& y) { return x.key == y.key && x.value == y.value; });
}

bool operator==(const PdfValue& a, const PdfValue& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case PdfValue::Kind::Null: return true;
    case PdfValue::Kind::Bool: return a.boolean == b.boolean;
    case PdfValue::Kind::Number:
    case PdfValue::Kind::Name:
    case PdfValue::Kind::String: return a.text == b.text;
    case PdfValue::Kind::Array: return a.array == b.array;
    case PdfValue::Kind::Dict: return a.dict == b.dict;
    case PdfValue::Kind::Ref: return a.ref.number == b.ref.number && a.ref.generation == b.ref.generation;
  }
  return false;
}

namespace {

// Keys are short: compared here rather than through a call to memcmp.
bool same_key(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

const PdfValue* dict_get(const PdfDict& dict, std::string_view key) {
  for (const PdfDictEntry& e : dict.entries)
    if (same_key(e.key, key)) return &e.value;
  return nullptr;
}

bool ParseBudget::totals_over() const {
  return entries > max_entries || decoded > max_decoded || objects > max_objects || bytes > max_bytes;
}

PdfLexer PdfLexer::fixed(PdfBytes data, std::uint64_t pos) {
  PdfLexer l;
  l.data = data;
  l.pos = pos;
  return l;
}

PdfLexer PdfLexer::standard(PdfBytes data, std::uint64_t pos, const ParseBudget& budget) {
  PdfLexer l = fixed(data, pos);
  l.max_objects = budget.objects > ParseBudget::max_objects
                      ? 0
                      : std::min(window_objects, ParseBudget::max_objects - budget.objects);
  l.max_bytes =
      budget.bytes > ParseBudget::max_bytes ? 0 : std::min(window_bytes, ParseBudget::max_bytes - budget.bytes);
  return l;
}

namespace {

enum ByteClass : std::uint8_t { regular, white, delimiter };

// One lookup per byte: the lexer's scans are most of a read's work.
constexpr std::array<ByteClass, 256> byte_classes = [] {
  std::array<ByteClass, 256> classes{};
  for (const char c : std::string_view("\0\t\n\f\r ", 6)) classes[static_cast<std::uint8_t>(c)] = white;
  for (const char c : std::string_view("()<>[]{}/%")) classes[static_cast<std::uint8_t>(c)] = delimiter;
  return classes;
}();

// The regular bytes but "#", which starts an escape in a name.
constexpr std::array<bool, 256> name_plain = [] {
  std::array<bool, 256> plain{};
  for (std::size_t c = 0; c < 256; ++c) plain[c] = byte_classes[c] == regular && c != '#';
  return plain;
}();

bool is_white(std::uint8_t c) { return byte_classes[c] == white; }

bool is_regular(std::uint8_t c) { return byte_classes[c] == regular; }

// The first offset a scan starting now may not read: pos + what is left of the byte window.
std::uint64_t bound_of(const PdfLexer& l) {
  return l.bytes >= l.max_bytes ? l.pos : l.pos + (l.max_bytes - l.bytes);
}

// Skips white space and comments within the window; false when a comment ran to the end of the data.
[[gnu::noinline]] bool skip_blank_slow(PdfLexer& l) {
  const std::uint64_t start = l.pos;
  const std::uint64_t bound = bound_of(l);
  const std::uint64_t end = l.data.size();
  bool comment_at_end = false;
  if (l.bytes >= l.max_bytes) l.exceeded = true;
  while (!l.exceeded && l.pos < end) {
    const std::uint8_t c = l.data[l.pos];
    if (c != '%' && !is_white(c)) break;
    if (l.pos >= bound) {
      l.exceeded = true;
      break;
    }
    if (is_white(c)) {
      ++l.pos;
      continue;
    }
    while (l.pos < end && l.data[l.pos] != '\r' && l.data[l.pos] != '\n') {
      if (l.pos >= bound) {
        l.exceeded = true;
        break;
      }
      ++l.pos;
    }
    if (l.pos >= end) comment_at_end = true;
  }
  l.bytes += l.pos - start;
  return !comment_at_end;
}

// The same, with white space alone met inside the window (most of the time: a space or none) done here.
[[gnu::always_inline]] inline bool skip_blank(PdfLexer& l) {
  if (l.bytes < l.max_bytes) {
    const std::uint64_t end = l.data.size();
    const std::uint64_t bound = std::min<std::uint64_t>(l.pos + (l.max_bytes - l.bytes), end);
    std::uint64_t p = l.pos;
    while (p < bound && is_white(l.data[p])) ++p;
    if (p == end || (p < bound && l.data[p] != '%')) {
      l.bytes += p - l.pos;
      l.pos = p;
      return true;
    }
  }
  return skip_blank_slow(l);
}

// Charges `n` bytes; over the window sets exceeded and fails.
bool charge(PdfLexer& l, std::uint64_t n) {
  l.bytes += n;
  if (l.bytes > l.max_bytes) {
    l.exceeded = true;
    return false;
  }
  return true;
}

// A failed scan that read `n` bytes from the cursor: charged like a skip, the cursor left in place.
void charge_failed_scan(PdfLexer& l, std::uint64_t n, bool at_bound) {
  l.bytes += n;
  if (at_bound) l.exceeded = true;
}

// The regular token at the cursor, scanned no further than the window; the cursor is not moved.
std::optional<std::string_view> regular_token(PdfLexer& l) {
  const std::uint64_t bound = std::min<std::uint64_t>(bound_of(l), l.data.size());
  std::uint64_t p = l.pos;
  while (p < bound && is_regular(l.data[p])) ++p;
  if (p == bound && p < l.data.size() && is_regular(l.data[p])) {
    charge_failed_scan(l, p - l.pos, true);
    return std::nullopt;
  }
  return std::string_view(reinterpret_cast<const char*>(l.data.data()) + l.pos, p - l.pos);
}

// Scans a delimited string from the cursor; its length including both delimiters, or nothing.
std::optional<std::uint64_t> string_extent(PdfLexer& l, bool literal) {
  const std::uint64_t bound = std::min<std::uint64_t>(bound_of(l), l.data.size());
  std::uint64_t p = l.pos + 1;
  std::uint64_t nesting = 1;
  while (p < bound) {
    const std::uint8_t c = l.data[p];
    if (!literal) {
      if (c == '>') return p + 1 - l.pos;
    } else if (c == '\\') {
      ++p;
    } else if (c == '(') {
      ++nesting;
    } else if (c == ')' && --nesting == 0) {
      return p + 1 - l.pos;
    }
    ++p;
  }
  p = std::min(p, bound);
  charge_failed_scan(l, p - l.pos, bound < l.data.size());
  return std::nullopt;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Text copied from the input, which never overlaps the string: one copy, with no allocation for the short
// texts of most numbers and names. A sixteenth of a read went to the general assignment.
void set_text(std::string& s, std::string_view v) {
  s.resize_and_overwrite(v.size(), [v](char* p, std::size_t) {
    std::memcpy(p, v.data(), v.size());
    return v.size();
  });
}

// The name after "/" at the cursor, decoded into `name` when `build`; the cursor moves past it.
template <bool build>
bool parse_name(PdfLexer& l, std::string& name) {
  ++l.pos;
  // regular_token's scan, noting the first #-escape on the way.
  const std::uint64_t bound = std::min<std::uint64_t>(bound_of(l), l.data.size());
  std::uint64_t p = l.pos;
  std::uint64_t hash = bound;
  while (p < bound && name_plain[l.data[p]]) ++p;
  if (p < bound && l.data[p] == '#') {
    hash = p;
    while (p < bound && is_regular(l.data[p])) ++p;
  }
  if (p == bound && p < l.data.size() && is_regular(l.data[p])) {
    charge_failed_scan(l, p - l.pos, true);
    return false;
  }
  const std::optional<std::string_view> token(std::in_place, reinterpret_cast<const char*>(l.data.data()) + l.pos, p - l.pos);
  if (!charge(l, token->size() + 1)) return false;
  const std::size_t escape = hash == bound ? std::string_view::npos : hash - l.pos;
  l.pos += token->size();
  if constexpr (!build) return true;
  // Most names have no #-escape: one copy.
  set_text(name, token->substr(0, escape));
  if (escape == std::string_view::npos) return true;
  for (std::size_t i = escape; i < token->size(); ++i) {
    const char c = (*token)[i];
    if (c == '#' && i + 2 < token->size()) {
      const int hi = hex_digit((*token)[i + 1]);
      const int lo = hex_digit((*token)[i + 2]);
      if (hi >= 0 && lo >= 0) {
        name.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    name.push_back(c);
  }
  return true;
}

// A token of decimal digits only as a number; nothing when it is empty, holds anything else or overflows.
std::optional<std::uint64_t> decimal_value(std::string_view token) {
  if (token.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : token) {
    if (c < '0' || c > '9' || __builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, c - '0', &v))
      return std::nullopt;
  }
  return v;
}

// What follows an integer that fits an object number: a reference " G R" read straight off the bytes,
// certainly no reference (may_be_reference's answer), or neither, for the lexer's own reading to decide.
// Where it answers, read_uint then expect_keyword would find the same and charge the same bytes: it
// answers only with white space alone between, well inside the window.
struct QuickReference {
  enum class Answer : std::uint8_t { Ref, NotRef, Unsure } answer = Answer::Unsure;
  std::uint16_t generation = 0;
  std::uint64_t end = 0;
};

QuickReference quick_reference(const PdfLexer& l) {
  const std::uint8_t* const d = l.data.data();
  const std::uint64_t size = l.data.size();
  // No further than the window: where it ends first, the lexer's own reading decides and charges.
  const std::uint64_t end = std::min<std::uint64_t>(bound_of(l), size);
  std::uint64_t p = l.pos;
  constexpr QuickReference no{QuickReference::Answer::NotRef}, unsure{};
  while (p < end && is_white(d[p])) ++p;
  if (p == size) return no;
  if (p == end || d[p] == '%') return unsure;
  std::uint32_t generation = 0;
  const std::uint64_t digits = p;
  while (p < end && d[p] >= '0' && d[p] <= '9') {
    if (p - digits < 6) generation = generation * 10 + (d[p] - '0');
    ++p;
  }
  if (p == end && p < size) return unsure;
  if (p == digits || (p < size && is_regular(d[p]))) return no;
  const std::uint64_t after_digits = p;
  while (p < end && is_white(d[p])) ++p;
  if (p == size) return no;
  if (p == end || d[p] == '%') return unsure;
  if (d[p] != 'R' || (p + 1 < size && is_regular(d[p + 1]))) return no;
  ++p;
  if (after_digits - digits > 5 || generation >= 65'536 || p - l.pos >= l.max_bytes - l.bytes) return unsure;
  return {QuickReference::Answer::Ref, static_cast<std::uint16_t>(generation), p};
}

template <bool build>
bool parse_number(PdfLexer& l, PdfValue& v) {
  const auto token = regular_token(l);
  if (!token) return false;
  // One pass: the characters a number may hold, and decimal_value's answer for a token of digits alone.
  bool digit = false;
  bool digits_only = true;
  std::uint64_t value = 0;
  for (const char c : *token) {
    if (c >= '0' && c <= '9') {
      digit = true;
      if (value <= std::numeric_limits<std::uint32_t>::max()) value = value * 10 + static_cast<std::uint64_t>(c - '0');
    } else if (c == '+' || c == '-' || c == '.') {
      digits_only = false;
    } else {
      return false;
    }
  }
  if (!digit || !charge(l, token->size())) return false;
  l.pos += token->size();
  if (const std::optional<std::uint64_t> number = digits_only ? std::optional(value) : std::nullopt;
      number && *number <= std::numeric_limits<std::uint32_t>::max()) {
    const QuickReference quick = quick_reference(l);
    if (quick.answer == QuickReference::Answer::Ref) {
      v.kind = PdfValue::Kind::Ref;
      v.ref = {static_cast<std::uint32_t>(*number), quick.generation};
      l.bytes += quick.end - l.pos;
      l.pos = quick.end;
      return true;
    }
    if (quick.answer == QuickReference::Answer::Unsure) {
      const PdfLexer after = l;
      const auto generation = read_uint(l);
      if (generation && *generation < 65'536 && expect_keyword(l, "R")) {
        v.kind = PdfValue::Kind::Ref;
        v.ref = {static_cast<std::uint32_t>(*number), static_cast<std::uint16_t>(*generation)};
        return true;
      }
      // The window ended inside the look-ahead: whatever follows cannot be read either.
      if (l.exceeded) return false;
      l = after;
    }
  }
  v.kind = PdfValue::Kind::Number;
  if constexpr (build) set_text(v.text, *token);
  return true;
}

bool at(const PdfLexer& l, std::uint8_t c, std::uint64_t offset = 0) {
  return l.pos + offset < l.data.size() && l.data[l.pos + offset] == c;
}

// Entries and elements gather in a vector kept per depth and move into one allocation of the final size:
// growing each document's thousands of small dictionaries and arrays in place cost a third of a read.
// A thread keeps no more than small vectors between documents.
template <class T>
void empty(std::vector<T>& v) {
  if (v.capacity() > 256) std::vector<T>().swap(v);
  else v.clear();
}

template <class T>
struct Gathered {
  std::vector<std::vector<T>> levels = std::vector<std::vector<T>>(66);
  std::vector<T>& at(int depth) {
    std::vector<T>& v = levels[static_cast<std::size_t>(depth)];
    empty(v);
    return v;
  }
};

// A gathering that filled its vector exactly is handed over whole, and the next at that depth starts with
// room for as many: a document's dictionaries at one depth mostly have one size (its pages'), so that most
// are neither moved nor left behind to destroy.
template <class T>
void settle(std::vector<T>& gathered, std::vector<T>& into) {
  if (gathered.size() == gathered.capacity()) {
    into = std::move(gathered);
    gathered = std::vector<T>();
    gathered.reserve(std::min<std::size_t>(into.size(), 256));
    return;
  }
  into.reserve(gathered.size());
  std::move(gathered.begin(), gathered.end(), std::back_inserter(into));
  empty(gathered);
}

// Parses into `v` where it will stay, so that a value is moved once at most, into its container; on
// failure `v` holds a partial value that the caller drops. Without `build` the value is read with the same
// checks and charges but keeps only its kind (and a reference's target); `keep`, given for the top of a
// dictionary, names the entries that are built all the same.
template <bool build>
bool parse_into(PdfLexer& l, int depth, PdfValue& v, PdfKeep keep = nullptr) {
  if (l.objects++ >= l.max_objects) {
    l.exceeded = true;
    return false;
  }
  if (depth < 0 || depth > 64) return false;
  if (!skip_blank(l) || l.exceeded || l.pos >= l.data.size()) return false;
  const std::uint8_t c = l.data[l.pos];
  if (c == '(' || (c == '<' && !at(l, '<', 1))) {
    const auto length = string_extent(l, c == '(');
    if (!length || !charge(l, *length)) return false;
    v.kind = PdfValue::Kind::String;
    if constexpr (build) set_text(v.text, {reinterpret_cast<const char*>(l.data.data()) + l.pos, *length});
    l.pos += *length;
    return true;
  }
  if (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) return parse_number<build>(l, v);
  if (c == '/') {
    v.kind = PdfValue::Kind::Name;
    return parse_name<build>(l, v.text);
  }
  if (c == '<') {
    if (!charge(l, 2)) return false;
    l.pos += 2;
    v.kind = PdfValue::Kind::Dict;
    if constexpr (!build) {
      PdfValue skimmed;
      std::string no_key;
      for (;;) {
        if (!skip_blank(l) || l.exceeded || l.pos >= l.data.size()) return false;
        if (at(l, '>') && at(l, '>', 1)) return charge(l, 2) && (l.pos += 2, true);
        if (!at(l, '/') || !parse_name<false>(l, no_key) || !parse_into<false>(l, depth + 1, skimmed)) return false;
      }
    } else {
      thread_local Gathered<PdfDictEntry> gathered;
      std::vector<PdfDictEntry>& entries = gathered.at(depth);
      for (;;) {
        if (!skip_blank(l) || l.exceeded || l.pos >= l.data.size()) return false;
        if (at(l, '>') && at(l, '>', 1)) {
          if (!charge(l, 2)) return false;
          l.pos += 2;
          settle(entries, v.dict.entries);
          return true;
        }
        if (!at(l, '/')) return false;
        PdfDictEntry& entry = entries.emplace_back();
        if (!parse_name<true>(l, entry.key)) return false;
        // /Length is always built: where a stream ends depends on it.
        const bool built = !keep || keep(entry.key) || entry.key == "Length";
        if (!(built ? parse_into<true>(l, depth + 1, entry.value) : parse_into<false>(l, depth + 1, entry.value)))
          return false;
        // A repeated key keeps its last value at the place of its last occurrence.
        const auto last = entries.end() - 1;
        const auto earlier =
            std::find_if(entries.begin(), last, [&](const PdfDictEntry& e) { return same_key(e.key, last->key); });
        if (earlier != last) entries.erase(earlier);
      }
    }
  }
  if (c == '[') {
    if (!charge(l, 1)) return false;
    ++l.pos;
    v.kind = PdfValue::Kind::Array;
    if constexpr (!build) {
      PdfValue skimmed;
      for (;;) {
        if (!skip_blank(l) || l.exceeded || l.pos >= l.data.size()) return false;
        if (at(l, ']')) return charge(l, 1) && (++l.pos, true);
        if (!parse_into<false>(l, depth + 1, skimmed)) return false;
      }
    } else {
      thread_local Gathered<PdfValue> gathered;
      std::vector<PdfValue>& elements = gathered.at(depth);
      for (;;) {
        if (!skip_blank(l) || l.exceeded || l.pos >= l.data.size()) return false;
        if (at(l, ']')) {
          if (!charge(l, 1)) return false;
          ++l.pos;
          settle(elements, v.array);
          return true;
        }
        if (!parse_into<true>(l, depth + 1, elements.emplace_back())) return false;
      }
    }
  }
  const auto token = regular_token(l);
  if (!token || !charge(l, token->size())) return false;
  if (*token == "true" || *token == "false") {
    v.kind = PdfValue::Kind::Bool;
    v.boolean = *token == "true";
  } else if (*token != "null") {
    return false;
  }
  l.pos += token->size();
  return true;
}

}  // namespace

std::optional<PdfValue> parse_object(PdfLexer& l, int depth, PdfKeep keep) {
  PdfValue v;
  if (!parse_into<true>(l, depth, v, keep)) return std::nullopt;
  return v;
}

std::optional<std::string_view> read_token(PdfLexer& l) {
  skip_blank(l);
  if (l.exceeded) return std::nullopt;
  const auto token = regular_token(l);
  if (!token || !charge(l, token->size())) return std::nullopt;
  l.pos += token->size();
  return token;
}

std::optional<std::uint64_t> read_uint(PdfLexer& l) {
  // White space, then at most 19 digits ending before a delimiter or white space, inside the window: what
  // read_token and decimal_value make of it, without them.
  if (l.bytes < l.max_bytes) {
    const std::uint8_t* const d = l.data.data();
    const std::uint64_t size = l.data.size();
    // No further than the window, as the lexer's own reading goes.
    const std::uint64_t bound = std::min<std::uint64_t>(size, l.pos + (l.max_bytes - l.bytes));
    std::uint64_t p = l.pos;
    while (p < bound && is_white(d[p])) ++p;
    const std::uint64_t digits = p;
    std::uint64_t v = 0;
    while (p < bound && d[p] >= '0' && d[p] <= '9' && p - digits < 19) v = v * 10 + (d[p++] - '0');
    if (p > digits && p < bound && !is_regular(d[p])) {
      l.bytes += p - l.pos;
      l.pos = p;
      return v;
    }
  }
  const auto token = read_token(l);
  const auto v = token ? decimal_value(*token) : std::nullopt;
  if (token && !v) {  // the cursor stays after the white space
    l.pos -= token->size();
    l.bytes -= token->size();
  }
  return v;
}

bool expect_keyword(PdfLexer& l, std::string_view word) {
  skip_blank(l);
  if (l.exceeded || l.data.size() - l.pos < word.size()) return false;
  if (!std::equal(word.begin(), word.end(), l.data.begin() + static_cast<std::ptrdiff_t>(l.pos))) return false;
  const std::uint64_t next = l.pos + word.size();
  if (next < l.data.size() && is_regular(l.data[next])) return false;
  if (!charge(l, word.size())) return false;
  l.pos = next;
  return true;
}

bool charge_budget(ParseBudget& budget, const PdfLexer& lexer) {
  if (lexer.exceeded || budget.exceeded || budget.entries > ParseBudget::max_entries ||
      budget.decoded > ParseBudget::max_decoded || budget.objects + lexer.objects > ParseBudget::max_objects ||
      budget.bytes + lexer.bytes > ParseBudget::max_bytes) {
    budget.exceeded = true;
    return false;
  }
  budget.objects += lexer.objects;
  budget.bytes += lexer.bytes;
  return true;
}

namespace {

constexpr std::string_view endstream_word = "endstream";

// The first "endstream" at or after `from`, found in the document's index.
std::optional<std::uint64_t> find_endstream(PdfBytes data, std::uint64_t from, ParseBudget& budget) {
  if (!budget.endstream_positions) {
    std::vector<std::uint64_t> positions;
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    for (std::size_t p = text.find(endstream_word); p != std::string_view::npos;
         p = text.find(endstream_word, p + 1))
      positions.push_back(p);
    budget.endstream_positions = std::move(positions);
  }
  const auto& positions = *budget.endstream_positions;
  const auto it = std::lower_bound(positions.begin(), positions.end(), from);
  if (it == positions.end()) return std::nullopt;
  return *it;
}

}  // namespace

std::optional<IndirectObject> parse_indirect_object(PdfBytes data, std::uint64_t offset, ParseBudget& budget,
                                                    PdfKeep keep) {
  if (offset > data.size()) return std::nullopt;
  PdfLexer l = PdfLexer::standard(data, offset, budget);
  const auto number = read_uint(l);
  if (!number || *number > std::numeric_limits<std::uint32_t>::max() || !read_uint(l) ||
      !expect_keyword(l, "obj")) {
    charge_budget(budget, l);
    return std::nullopt;
  }
  IndirectObject result{{}, static_cast<std::uint32_t>(*number), std::nullopt};
  const bool parsed = parse_into<true>(l, 0, result.value, keep);
  if (!charge_budget(budget, l) || !parsed) return std::nullopt;
  if (result.value.kind != PdfValue::Kind::Dict || !expect_keyword(l, "stream")) return result;
  std::uint64_t start = l.pos;
  if (at(l, '\r')) ++start;
  if (start < data.size() && data[start] == '\n') ++start;
  const PdfValue* length = dict_get(result.value.dict, "Length");
  if (length && length->kind == PdfValue::Kind::Number) {
    const auto n = object_to_integer(*length);
    if (n && *n >= 0 && static_cast<std::uint64_t>(*n) <= data.size() - start) {
      PdfLexer probe = PdfLexer::fixed(data, start + static_cast<std::uint64_t>(*n));
      if (expect_keyword(probe, "endstream")) {
        result.stream = data.subspan(start, static_cast<std::size_t>(*n));
        return result;
      }
    }
  }
  const auto end = find_endstream(data, start, budget);
  if (!end) return std::nullopt;
  std::uint64_t stop = *end;
  if (stop > start && data[stop - 1] == '\n') --stop;
  if (stop > start && data[stop - 1] == '\r') --stop;
  result.stream = data.subspan(start, stop - start);
  return result;
}

std::optional<std::int64_t> object_to_integer(const PdfValue& value) {
  if (value.kind != PdfValue::Kind::Number || value.text.empty()) return std::nullopt;
  std::string_view t = value.text;
  if (t[0] == '+') t.remove_prefix(1);
  if (t.empty() || t[0] == '+' || (t[0] == '-' && value.text[0] == '+')) return std::nullopt;
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return v;
}

std::optional<double> object_to_double(const PdfValue& value) {
  if (value.kind != PdfValue::Kind::Number) return std::nullopt;
  std::string_view t = value.text;
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  // Most numbers of a page's boxes are short whole numbers, exact as doubles: read without the general parse.
  if (const bool minus = !t.empty() && t[0] == '-'; t.size() - minus - 1 < 15) {
    std::int64_t whole = 0;
    bool digits = true;
    for (const char c : t.substr(minus)) {
      if (c < '0' || c > '9') {
        digits = false;
        break;
      }
      whole = whole * 10 + (c - '0');
    }
    if (digits) return minus ? -static_cast<double>(whole) : static_cast<double>(whole);
  }
  double v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace brisa::print
