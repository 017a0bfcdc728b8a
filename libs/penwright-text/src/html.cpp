// HTML character references, line indents, and the search for the first complete element.
#include "ascii.hpp"
#include "penwright-text/html.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "penwright-text/lines.hpp"
#include "penwright-text/unicode.hpp"
#include "white_space.hpp"

namespace penwright::text {

namespace {

// Converts between plain text and HTML character references, indents lines, and finds the earliest
// complete element so that it can be wrapped in a script. The entity table is sorted once by name
// for decoding and once by code point for encoding. Decoding goes from one "&" to the next, tries
// to read a reference there and copies a stray "&" as it is. Protecting a text relies on the byte
// range that the element search returns.
constexpr std::array<HtmlEntity, 69> kEntities{{
    {"amp", 0x26},      {"lt", 0x3C},      {"gt", 0x3E},      {"quot", 0x22},    {"apos", 0x27},    {"nbsp", 0xA0},
    {"copy", 0xA9},     {"reg", 0xAE},     {"trade", 0x2122}, {"hellip", 0x2026}, {"mdash", 0x2014}, {"ndash", 0x2013},
    {"lsquo", 0x2018},  {"rsquo", 0x2019}, {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"euro", 0x20AC},  {"pound", 0xA3},
    {"yen", 0xA5},      {"cent", 0xA2},    {"sect", 0xA7},    {"deg", 0xB0},     {"plusmn", 0xB1},  {"times", 0xD7},
    {"divide", 0xF7},   {"laquo", 0xAB},   {"raquo", 0xBB},   {"middot", 0xB7},  {"bull", 0x2022},  {"para", 0xB6},
    {"iexcl", 0xA1},    {"iquest", 0xBF},  {"agrave", 0xE0},  {"aacute", 0xE1},  {"acirc", 0xE2},   {"atilde", 0xE3},
    {"auml", 0xE4},     {"aring", 0xE5},   {"aelig", 0xE6},   {"ccedil", 0xE7},  {"egrave", 0xE8},  {"eacute", 0xE9},
    {"ecirc", 0xEA},    {"euml", 0xEB},    {"igrave", 0xEC},  {"iacute", 0xED},  {"icirc", 0xEE},   {"iuml", 0xEF},
    {"ntilde", 0xF1},   {"ograve", 0xF2},  {"oacute", 0xF3},  {"ocirc", 0xF4},   {"otilde", 0xF5},  {"ouml", 0xF6},
    {"oslash", 0xF8},   {"ugrave", 0xF9},  {"uacute", 0xFA},  {"ucirc", 0xFB},   {"uuml", 0xFC},    {"yacute", 0xFD},
    {"szlig", 0xDF},    {"Agrave", 0xC0},  {"Aacute", 0xC1},  {"Auml", 0xC4},    {"Eacute", 0xC9},  {"Ntilde", 0xD1},
    {"Ouml", 0xD6},     {"Uuml", 0xDC},    {"Ccedil", 0xC7},
}};

// The table sorted by name and by code point, for lookups in both directions.
template <typename Less>
std::array<HtmlEntity, 69> sorted_entities(Less less) {
  std::array<HtmlEntity, 69> sorted = kEntities;
  std::sort(sorted.begin(), sorted.end(), less);
  return sorted;
}

std::optional<char32_t> entity_code_point(std::string_view name) {
  // Built on the first call and kept. Names are compared with their case, so "auml" gives 0xE4 and
  // "Auml" 0xC4.
  static const auto by_name = sorted_entities([](const HtmlEntity& a, const HtmlEntity& b) { return a.name < b.name; });
  const auto it = std::lower_bound(by_name.begin(), by_name.end(), name,
                                   [](const HtmlEntity& e, std::string_view n) { return e.name < n; });
  if (it == by_name.end() || it->name != name) return std::nullopt;
  return it->code_point;
}

std::optional<std::string_view> entity_name(char32_t c) {
  static const auto by_code =
      sorted_entities([](const HtmlEntity& a, const HtmlEntity& b) { return a.code_point < b.code_point; });
  const auto it = std::lower_bound(by_code.begin(), by_code.end(), c,
                                   [](const HtmlEntity& e, char32_t v) { return e.code_point < v; });
  // The search returns the first entry not below the value, so equality must still be checked, and
  // the end tested before reading the entry.
  if (it == by_code.end() || it->code_point != c) return std::nullopt;
  return it->name;
}

struct Reference {
  char32_t code_point;
  std::size_t end;  // just after the ";"
};

// The reference starting at the "&" at `amp`. Its body is at most 10 bytes, so the ";" is sought in
// the 11 bytes after the "&" only: that keeps decoding linear on texts with many stray "&".
std::optional<Reference> reference_at(std::string_view text, std::size_t amp) {
  const std::size_t limit = std::min(text.size(), amp + 12);
  std::size_t semi = amp + 1;
  while (semi < limit && text[semi] != ';') ++semi;
  // A ";" out of reach and an empty body as in "&;" are both refused, so body[0] can be read
  // below.
  if (semi >= limit || semi == amp + 1) return std::nullopt;
  const std::string_view body = text.substr(amp + 1, semi - amp - 1);
  std::optional<char32_t> code_point;
  if (body[0] == '#') {
    std::string_view digits = body.substr(1);
    int base = 10;
    if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X')) {
      base = 16;
      digits.remove_prefix(1);
    }
    // from_chars accepts no plus sign, so one is skipped here and "&#+65;" gives "A" like "&#65;".
    if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
    std::uint32_t value = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // The number must fill the rest of the body: "&#12a;" stops at the "a" and is refused. The
    // 10-byte body leaves room for nine decimal or eight hex digits, so 32 bits suffice.
    if (digits.empty() || ec != std::errc{} || ptr != digits.data() + digits.size()) return std::nullopt;
    code_point = value;
  } else {
    code_point = entity_code_point(body);
  }
  // Surrogates and values above 0x10FFFF have no valid UTF-8 form, so such references stay in the
  // text as written.
  if (!code_point || *code_point > 0x10FFFF || (*code_point >= 0xD800 && *code_point <= 0xDFFF)) return std::nullopt;
  return Reference{*code_point, semi + 1};
}

// Decodes `text`; `stray_amp` tells whether some "&" started no reference or one to "&" itself.
std::string decode(std::string_view text, bool& stray_amp) {
  std::string out;
  out.reserve(text.size());
  stray_amp = false;
  // Everything before this offset is already in out, and the search goes on from it. Decoded
  // characters are therefore not read again: "&amp;lt;" gives "&lt;", not "<".
  std::size_t copied = 0;
  while (copied < text.size()) {
    const void* hit = std::memchr(text.data() + copied, '&', text.size() - copied);
    if (!hit) break;
    const auto amp = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    out.append(text, copied, amp - copied);
    const auto ref = reference_at(text, amp);
    if (!ref || ref->code_point == '&') stray_amp = true;
    if (ref) {
      append_utf8(out, ref->code_point);
      copied = ref->end;
    } else {
      out += '&';
      copied = amp + 1;
    }
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace

std::span<const HtmlEntity> html_entity_table() { return kEntities; }

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string decode_html_entities(std::string_view text) {
  bool stray = false;
  return decode(text, stray);
}

std::string text_to_html_entities(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (std::size_t pos = 0; pos < text.size();) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      // The apostrophe is left alone here, unlike in escape_html, and an "&" is escaped even when
      // it starts a reference: "&lt;" becomes "&amp;lt;".
      if (byte == '&' || byte == '<' || byte == '>' || byte == '"') out += escape_html(text.substr(pos, 1));
      else out += static_cast<char>(byte);
      ++pos;
      continue;
    }
    const char32_t c = next_char(text, pos);
    // A named reference is preferred, with the decimal number as the fallback: U+00E9 becomes
    // "&eacute;" and U+0100 "&#256;".
    if (const auto name = entity_name(c)) out.append("&").append(*name).append(";");
    else out.append("&#").append(std::to_string(static_cast<std::uint32_t>(c))).append(";");
  }
  return out;
}

// The text itself chooses the direction. A double quote or angle bracket means escaping, and so
// does the stray "&" in "a & b", while "&lt;b&gt;" is decoded to "<b>".
std::string encode_or_decode_html(std::string_view text) {
  if (text.find_first_of("\"<>") != std::string_view::npos) return escape_html(text);
  bool stray_amp = false;
  std::string decoded = decode(text, stray_amp);
  // Text that decoding leaves unchanged is escaped as well, which turns "it's" into "it&#39;s".
  if (stray_amp || decoded == text) return escape_html(text);
  return decoded;
}

std::string indent_html_lines(std::string_view text, std::string_view indent) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (const Line& line : split_lines(text)) {
    // Lines of white space alone get no indent but are kept as they are.
    if (!trim_white_space(line.content).empty()) out += indent;
    out.append(line.content).append(line.terminator);
  }
  return out;
}

// One pass: per tag name, start tags wait on a stack and each end tag closes the latest one
// still open, which is the end the nesting count of that start tag would reach.
std::optional<std::pair<std::uint64_t, std::uint64_t>> find_html_block(std::string_view original) {
  // Lowercasing only ASCII letters keeps every byte in place, so offsets in the copy hold for the
  // original. The copy must outlive the map, whose keys are views into it.
  std::string lowered(original);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const std::string_view text = lowered;
  const std::size_t n = text.size();
  std::unordered_map<std::string_view, std::vector<std::size_t>> open;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> best;
  std::size_t next_gt = 0;
  for (std::size_t lt = text.find('<'); lt != std::string_view::npos; lt = text.find('<', lt + 1)) {
    const bool closing = lt + 1 < n && text[lt + 1] == '/';
    const std::size_t name_begin = lt + 1 + (closing ? 1 : 0);
    std::size_t name_end = name_begin;
    while (name_end < n && is_alnum(text[name_end])) ++name_end;
    // A name must start with a letter, which passes over comments, doctypes and a bare "<".
    if (name_end == name_begin || !(text[name_begin] >= 'a' && text[name_begin] <= 'z')) continue;
    const std::string_view name = text.substr(name_begin, name_end - name_begin);
    if (closing) {
      if (name_end >= n || text[name_end] != '>') continue;
      const auto it = open.find(name);
      if (it == open.end() || it->second.empty()) continue;
      const std::size_t start = it->second.back();
      it->second.pop_back();
      // Inner elements close first, so a later end tag can still bring an earlier start. In
      // "<b><i>x</i></b>" the i gives [3, 11), then the b replaces it with [0, 15).
      if (!best || start < best->first) best = std::pair<std::uint64_t, std::uint64_t>{start, name_end + 1};
      continue;
    }
    // The last ">" found is reused while it lies past the current "<", so many "<" in a row do not
    // each search the same stretch.
    if (next_gt <= lt) next_gt = text.find('>', lt + 1);
    if (next_gt == std::string_view::npos) break;  // no tag after this one can end either
    if (text[next_gt - 1] == '/') continue;
    // A start tag that is not closed, such as "<br>", stays on its own name's stack and disturbs
    // no other name.
    open[name].push_back(lt);
  }
  return best;
}

// Bytes other than letters and digits become %XX, so no quote or "</script>" from the block can
// end the string or the script early. The text around the block is kept, and without a complete
// element there is no result.
std::optional<std::string> protect_html(std::string_view text) {
  const auto block = find_html_block(text);
  if (!block) return std::nullopt;
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out(text.substr(0, block->first));
  out += "<script>document.write(decodeURIComponent(\"";
  for (const char c : text.substr(block->first, block->second - block->first)) {
    if (is_alnum(c)) {
      out += c;
      continue;
    }
    // Char may be signed, and a byte from 0x80 up would then give a negative index. "<" is 0x3C,
    // so its digits are 3 and 12, written "%3C".
    const auto byte = static_cast<unsigned char>(c);
    out.append({'%', hex[byte >> 4], hex[byte & 15]});
  }
  out += "\"));</script>";
  out += text.substr(block->second);
  return out;
}

}  // namespace penwright::text
