// The reader for plain printer XML: one pass over the bytes, copying only texts and values that hold
// a reference or white space to turn into spaces. It judges nothing it does not know: whatever it
// does not take is read again by expat.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "brisa-print/ticket/printer_xml.hpp"
#include "tree_builder.hpp"

namespace brisa::print {

namespace {

template <class Predicate>
constexpr std::array<bool, 256> byte_table(Predicate p) {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = p(c);
  return table;
}

constexpr bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool is_control(int c) { return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F; }

// Names in ASCII; any other byte ends the name, and the tag is then left to expat.
constexpr auto kNameStart = byte_table([](int c) { return is_letter(c) || c == '_' || c == ':'; });
constexpr auto kNameChar =
    byte_table([](int c) { return is_letter(c) || (c >= '0' && c <= '9') || c == '_' || c == ':' || c == '-' || c == '.'; });
// The bytes a text or a value cannot simply pass over.
constexpr auto kTextStop = byte_table([](int c) { return c == '<' || c == '&' || c == ']' || c >= 0x80 || is_control(c); });
constexpr auto kValueStop = byte_table([](int c) {
  return c == '<' || c == '&' || c == '"' || c == '\'' || c == '\t' || c == '\n' || c >= 0x80 || is_control(c);
});

// Carriage returns are left to expat, which folds line ends.
bool is_plain_space(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The length of the UTF-8 character at `at` (a byte from 0x80 up); 0 when it is malformed or not a
// character XML allows (a surrogate, U+FFFE, U+FFFF).
std::size_t char_length(std::string_view s, std::size_t at) {
  const auto byte = [&](std::size_t k) -> unsigned { return at + k < s.size() ? static_cast<unsigned char>(s[at + k]) : 0u; };
  const auto in = [&](std::size_t k, unsigned low, unsigned high) { return byte(k) >= low && byte(k) <= high; };
  const unsigned lead = byte(0);
  if (lead >= 0xC2 && lead <= 0xDF) return in(1, 0x80, 0xBF) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (!in(1, lead == 0xE0 ? 0xA0 : 0x80, lead == 0xED ? 0x9F : 0xBF) || !in(2, 0x80, 0xBF)) return 0;
    return lead == 0xEF && byte(1) == 0xBF && byte(2) >= 0xBE ? 0 : 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4)
    return in(1, lead == 0xF0 ? 0x90 : 0x80, lead == 0xF4 ? 0x8F : 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
  return 0;
}

struct PlainReader {
  std::string_view s;
  TreeBuilder& b;
  std::vector<std::string_view> names;  // the open elements', innermost last
  struct PendingAttribute {
    std::string_view name;
    std::string_view raw;  // the value as written, when it needs no decoding
    std::size_t decoded_begin = 0;
    std::size_t decoded_end = 0;
    bool decoded = false;
    XmlRange range;  // name to the closing quote
  };
  std::vector<PendingAttribute> pending;  // the current start tag's, reused
  std::vector<AttributeText> atts;
  std::string decoded;  // the current tag's decoded values, or the current text

  char at(std::size_t i) const { return i < s.size() ? s[i] : '\0'; }
  // The bytes [from, to), which the reader has seen.
  std::string_view piece(std::size_t from, std::size_t to) const { return {s.data() + from, to - from}; }
  bool starts(std::size_t i, std::string_view marker) const { return i <= s.size() && piece(i, s.size()).starts_with(marker); }

  bool skip_space(std::size_t& i) const {
    const std::size_t from = i;
    while (is_plain_space(at(i))) ++i;
    return i != from;
  }

  std::string_view read_name(std::size_t& i) const {
    if (!kNameStart[static_cast<unsigned char>(at(i))]) return {};
    std::size_t j = i + 1;
    while (j < s.size() && kNameChar[static_cast<unsigned char>(s[j])]) ++j;
    const std::string_view name = piece(i, j);
    i = j;
    return name;
  }

  // One of the five predefined entities at the "&" at `i`, appended; `i` moves past it.
  bool read_entity(std::size_t& i) {
    struct Entity {
      std::string_view name;
      char c;
    };
    static constexpr Entity kEntities[] = {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
    for (const Entity& e : kEntities) {
      if (!starts(i + 1, e.name)) continue;
      decoded += e.c;
      i += 1 + e.name.size();
      return true;
    }
    return false;
  }

  // Past the character at `i` when it is one from 0x80 up that XML allows.
  bool pass_other(std::size_t& i) const {
    if (static_cast<unsigned char>(s[i]) < 0x80) return false;
    const std::size_t n = char_length(s, i);
    i += n;
    return n != 0;
  }

  // The text from `i` up to the next "<".
  bool read_text(std::size_t& i) {
    const std::size_t begin = i;
    std::size_t copied = i;
    bool decoding = false;
    decoded.clear();
    while (i < s.size()) {
      const char c = s[i];
      if (!kTextStop[static_cast<unsigned char>(c)]) {
        ++i;
      } else if (c == '<') {
        break;
      } else if (c == '&') {
        decoded.append(piece(copied, i));
        if (!read_entity(i)) return false;
        copied = i;
        decoding = true;
      } else if (c == ']') {
        if (starts(i, "]]>")) return false;
        ++i;
      } else if (!pass_other(i)) {
        return false;
      }
    }
    if (i >= s.size()) return false;
    if (decoding) decoded.append(piece(copied, i));
    b.text(static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(i), decoding ? std::string_view(decoded) : piece(begin, i));
    return !b.stopped();
  }

  // The quoted value at `i`, white space turned into spaces as expat does.
  bool read_value(std::size_t& i, PendingAttribute& a) {
    const char quote = s[i];
    const std::size_t begin = ++i;
    std::size_t copied = begin;
    a.decoded_begin = decoded.size();
    while (true) {
      if (i >= s.size()) return false;
      const char c = s[i];
      if (!kValueStop[static_cast<unsigned char>(c)] || (c != quote && (c == '"' || c == '\''))) {
        ++i;
      } else if (c == quote) {
        break;
      } else if (c == '\t' || c == '\n') {
        decoded.append(piece(copied, i));
        decoded += ' ';
        copied = ++i;
        a.decoded = true;
      } else if (c == '&') {
        decoded.append(piece(copied, i));
        if (!read_entity(i)) return false;
        copied = i;
        a.decoded = true;
      } else if (!pass_other(i)) {
        return false;
      }
    }
    if (a.decoded) decoded.append(piece(copied, i));
    a.raw = piece(begin, i);
    a.decoded_end = decoded.size();
    ++i;
    return true;
  }

  bool read_start_tag(std::size_t& i) {
    const std::size_t begin = i++;
    const std::string_view name = read_name(i);
    if (name.empty()) return false;
    pending.clear();
    decoded.clear();
    std::uint32_t declarations = 0;  // counted as the pre-scan counts them
    bool empty = false;
    while (true) {
      const bool spaced = skip_space(i);
      if (at(i) == '>') {
        ++i;
        break;
      }
      if (at(i) == '/') {
        if (at(i + 1) != '>') return false;
        i += 2;
        empty = true;
        break;
      }
      PendingAttribute a;
      const std::size_t attribute_begin = i;
      a.name = read_name(i);
      if (!spaced || a.name.empty()) return false;
      skip_space(i);
      if (at(i) != '=') return false;
      ++i;
      skip_space(i);
      if ((at(i) != '"' && at(i) != '\'') || !read_value(i, a)) return false;
      a.range = {static_cast<std::uint32_t>(attribute_begin), static_cast<std::uint32_t>(i)};
      for (const PendingAttribute& p : pending)
        if (p.name == a.name) return false;
      pending.push_back(a);
      if (pending.size() > kPrinterXmlMaxAttributes) return false;
      if (a.name.size() > 4 && a.name.starts_with("xmlns") && ++declarations > kPrinterXmlMaxDeclarations) return false;
    }
    atts.clear();
    for (const PendingAttribute& p : pending)
      atts.push_back(
          {p.name, p.decoded ? std::string_view(decoded).substr(p.decoded_begin, p.decoded_end - p.decoded_begin) : p.raw, p.range});
    b.start(static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(i - begin), name, atts);
    if (b.stopped()) return false;
    if (empty) {
      b.end(static_cast<std::uint32_t>(i));
      return true;
    }
    names.push_back(name);
    return names.size() <= kPrinterXmlMaxDepth;
  }

  bool read_end_tag(std::size_t& i) {
    i += 2;
    const std::string_view name = read_name(i);
    if (name.empty() || name != names.back()) return false;
    skip_space(i);
    if (at(i) != '>') return false;
    ++i;
    b.end(static_cast<std::uint32_t>(i));
    names.pop_back();
    return true;
  }

  // The comment at `i` ("<!--"): no "--" inside, only characters XML allows.
  bool read_comment(std::size_t& i) {
    const std::size_t body = i + 4;
    const std::size_t dashes = s.find("--", body);
    if (dashes == std::string_view::npos || at(dashes + 2) != '>') return false;
    for (std::size_t k = body; k < dashes;) {
      if (static_cast<unsigned char>(s[k]) >= 0x80) {
        if (!pass_other(k)) return false;
      } else if (is_control(static_cast<unsigned char>(s[k]))) {
        return false;
      } else {
        ++k;
      }
    }
    b.break_text();
    i = dashes + 3;
    return true;
  }

  // White space and comments outside the root element.
  bool read_misc(std::size_t& i) {
    while (true) {
      skip_space(i);
      if (!starts(i, "<!--")) return true;
      if (!read_comment(i)) return false;
    }
  }

  // ` name="value"` with one of `values`, in either quote; `i` moves past it only when it is there.
  bool pseudo_attribute(std::size_t& i, std::string_view name, std::initializer_list<std::string_view> values) const {
    std::size_t j = i;
    if (!skip_space(j) || !starts(j, name) || at(j + name.size()) != '=') return false;
    j += name.size() + 1;
    const char quote = at(j);
    if (quote != '"' && quote != '\'') return false;
    for (const std::string_view v : values) {
      if (!starts(j + 1, v) || at(j + 1 + v.size()) != quote) continue;
      i = j + v.size() + 2;
      return true;
    }
    return false;
  }

  // The XML declaration in the forms printer documents write.
  bool read_declaration(std::size_t& i) const {
    i = 5;
    if (!pseudo_attribute(i, "version", {"1.0"})) return false;
    pseudo_attribute(i, "encoding", {"UTF-8", "utf-8"});
    pseudo_attribute(i, "standalone", {"yes", "no"});
    skip_space(i);
    if (!starts(i, "?>")) return false;
    i += 2;
    return true;
  }

  bool read() {
    std::size_t i = 0;
    if (starts(0, "<?xml") && !read_declaration(i)) return false;
    if (!read_misc(i) || at(i) != '<' || !read_start_tag(i)) return false;
    while (!names.empty()) {
      bool ok = false;
      if (at(i) != '<')
        ok = read_text(i);
      else if (at(i + 1) == '/')
        ok = read_end_tag(i);
      else if (at(i + 1) == '!')
        ok = starts(i, "<!--") && read_comment(i);
      else
        ok = read_start_tag(i);
      if (!ok) return false;
    }
    return read_misc(i) && i == s.size();
  }
};

}  // namespace

bool read_plain_xml(std::string_view text, TreeBuilder& b) {
  PlainReader reader{text, b, {}, {}, {}, {}};
  return reader.read();
}

}  // namespace brisa::print
