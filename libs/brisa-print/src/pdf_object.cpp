// Values, the bounded lexer and indirect objects of the print-ready PDF reader.
#include "brisa-print/pdf_object.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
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

const PdfValue* dict_get(const PdfDict& dict, std::string_view key) {
  for (const PdfDictEntry& e : dict.entries)
    if (e.key == key) return &e.value;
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

bool is_white(std::uint8_t c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool is_delimiter(std::uint8_t c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
         c == '/' || c == '%';
}

bool is_regular(std::uint8_t c) { return !is_white(c) && !is_delimiter(c); }

// The first offset a scan starting now may not read: pos + what is left of the byte window.
std::uint64_t bound_of(const PdfLexer& l) {
  return l.bytes >= l.max_bytes ? l.pos : l.pos + (l.max_bytes - l.bytes);
}

// Skips white space and comments within the window; false when a comment ran to the end of the data.
bool skip_blank(PdfLexer& l) {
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

// The name after "/" at the cursor, decoded; the cursor moves past it.
std::optional<std::string> parse_name(PdfLexer& l) {
  ++l.pos;
  const auto token = regular_token(l);
  if (!token || !charge(l, token->size() + 1)) return std::nullopt;
  l.pos += token->size();
  std::string name;
  name.reserve(token->size());
  for (std::size_t i = 0; i < token->size(); ++i) {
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
  return name;
}

std::optional<std::uint64_t> digits_value(std::string_view token) {
  if (token.empty()) return std::nullopt;
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
  if (ec != std::errc() || end != token.data() + token.size()) return std::nullopt;
  return v;
}

bool all_digits(std::string_view t) {
  return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

PdfValue make_text(PdfValue::Kind kind, std::string text) {
  PdfValue v;
  v.kind = kind;
  v.text = std::move(text);
  return v;
}

std::optional<PdfValue> parse_number(PdfLexer& l) {
  const auto token = regular_token(l);
  if (!token) return std::nullopt;
  bool digit = false;
  for (const char c : *token) {
    if (c >= '0' && c <= '9') digit = true;
    else if (c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  if (!digit || !charge(l, token->size())) return std::nullopt;
  l.pos += token->size();
  if (all_digits(*token)) {
    const auto number = digits_value(*token);
    if (number && *number <= std::numeric_limits<std::uint32_t>::max()) {
      const PdfLexer after = l;
      const auto generation = read_uint(l);
      if (generation && *generation < 65'536 && expect_keyword(l, "R")) {
        PdfValue v;
        v.kind = PdfValue::Kind::Ref;
        v.ref = {static_cast<std::uint32_t>(*number), static_cast<std::uint16_t>(*generation)};
        return v;
      }
      l = after;
    }
  }
  return make_text(PdfValue::Kind::Number, std::string(*token));
}

void put_entry(PdfDict& dict, std::string key, PdfValue value) {
  std::erase_if(dict.entries, [&](const PdfDictEntry& e) { return e.key == key; });
  dict.entries.push_back({std::move(key), std::move(value)});
}

bool at(const PdfLexer& l, std::uint8_t c, std::uint64_t offset = 0) {
  return l.pos + offset < l.data.size() && l.data[l.pos + offset] == c;
}

}  // namespace

std::optional<PdfValue> parse_object(PdfLexer& l, int depth) {
  if (l.objects++ >= l.max_objects) {
    l.exceeded = true;
    return std::nullopt;
  }
  if (depth > 64) return std::nullopt;
  if (!skip_blank(l) || l.exceeded || l.pos >= l.data.size()) return std::nullopt;
  const std::uint8_t c = l.data[l.pos];
  if (c == '(' || (c == '<' && !at(l, '<', 1))) {
    const auto length = string_extent(l, c == '(');
    if (!length || !charge(l, *length)) return std::nullopt;
    PdfValue v = make_text(PdfValue::Kind::String,
                           std::string(reinterpret_cast<const char*>(l.data.data()) + l.pos, *length));
    l.pos += *length;
    return v;
  }
  if (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) return parse_number(l);
  if (c == '/') {
    auto name = parse_name(l);
    if (!name) return std::nullopt;
    return make_text(PdfValue::Kind::Name, std::move(*name));
  }
  if (c == '<') {
    if (!charge(l, 2)) return std::nullopt;
    l.pos += 2;
    PdfValue v;
    v.kind = PdfValue::Kind::Dict;
    for (;;) {
      if (!skip_blank(l) || l.exceeded || l.pos >= l.data.size()) return std::nullopt;
      if (at(l, '>') && at(l, '>', 1)) {
        if (!charge(l, 2)) return std::nullopt;
        l.pos += 2;
        return v;
      }
      if (!at(l, '/')) return std::nullopt;
      auto key = parse_name(l);
      if (!key) return std::nullopt;
      auto value = parse_object(l, depth + 1);
      if (!value) return std::nullopt;
      put_entry(v.dict, std::move(*key), std::move(*value));
    }
  }
  if (c == '[') {
    if (!charge(l, 1)) return std::nullopt;
    ++l.pos;
    PdfValue v;
    v.kind = PdfValue::Kind::Array;
    for (;;) {
      if (!skip_blank(l) || l.exceeded || l.pos >= l.data.size()) return std::nullopt;
      if (at(l, ']')) {
        if (!charge(l, 1)) return std::nullopt;
        ++l.pos;
        return v;
      }
      auto element = parse_object(l, depth + 1);
      if (!element) return std::nullopt;
      v.array.push_back(std::move(*element));
    }
  }
  const auto token = regular_token(l);
  if (!token || !charge(l, token->size())) return std::nullopt;
  PdfValue v;
  if (*token == "true" || *token == "false") {
    v.kind = PdfValue::Kind::Bool;
    v.boolean = *token == "true";
  } else if (*token != "null") {
    return std::nullopt;
  }
  l.pos += token->size();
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
  const auto token = read_token(l);
  const auto v = token && all_digits(*token) ? digits_value(*token) : std::nullopt;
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

std::optional<IndirectObject> parse_indirect_object(PdfBytes data, std::uint64_t offset, ParseBudget& budget) {
  if (offset > data.size()) return std::nullopt;
  PdfLexer l = PdfLexer::standard(data, offset, budget);
  const auto number = read_uint(l);
  if (!number || *number > std::numeric_limits<std::uint32_t>::max() || !read_uint(l) ||
      !expect_keyword(l, "obj")) {
    charge_budget(budget, l);
    return std::nullopt;
  }
  auto value = parse_object(l, 0);
  if (!charge_budget(budget, l) || !value) return std::nullopt;
  IndirectObject result{std::move(*value), static_cast<std::uint32_t>(*number), std::nullopt};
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
  double v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace brisa::print
