// Encoding UTF-8 text into the EUC forms, the IBM code pages and the ISO 2022 forms.
//
// Characters are matched longest first, so a table's two-character codes win over their first
// character. An unencodable character is reported, left out, and the shift state is kept.
#include "cjk_codec.hpp"
#include "utf8.hpp"
#include "whatwg_codecs.hpp"

namespace penwright::io::cjk {
namespace {

constexpr std::uint8_t SO = 0x0E, SI = 0x0F, ESC = 0x1B;

struct Writer {
  std::string_view text;
  Out& out;
  std::vector<std::size_t>& errors;

  void byte(std::uint8_t b) { out.push_back(b); }
  void bytes(std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }
  // An ASCII byte of the SO/SI forms, shifting in first when shifted out.
  void shifted_in(std::uint8_t b, bool& shifted_out) {
    if (shifted_out) out.push_back(SI);
    shifted_out = false;
    out.push_back(b);
  }
  void code(std::uint16_t c, std::uint8_t high_bits = 0) {
    out.push_back(static_cast<std::uint8_t>((c >> 8) | high_bits));
    out.push_back(static_cast<std::uint8_t>((c & 0xFF) | high_bits));
  }
  // Reports the character at `pos` and gives the position after it.
  std::size_t unencodable(std::size_t pos) {
    errors.push_back(pos);
    return pos + utf8::next(text, pos).length;
  }
};

// ASCII of the ISO 2022 forms: the shift and escape characters are left to the tables, which lack them.
bool iso_ascii(char32_t cp) { return cp < 0x80 && cp != SO && cp != SI && cp != ESC; }

void encode_euc(const CjkCodec& codec, Writer& w) {
  std::vector<TaggedTable> candidates;
  if (codec.kind == CjkCodec::Kind::EucCn) candidates = {{0, &gb2312_table()}};
  if (codec.kind == CjkCodec::Kind::EucKr) candidates = {{0, &ks_x_1001_table()}};
  if (codec.kind == CjkCodec::Kind::EucTw) {
    for (const int plane : {1, 2, 3, 4, 5, 6, 7, 15}) {
      candidates.push_back({static_cast<std::uint8_t>(plane), cns_plane_table(plane)});
    }
  }
  const std::string_view text = w.text;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    if (b < 0x80) {
      w.byte(b);
      ++i;
      continue;
    }
    const auto m = longest_match_any(text, i, candidates);
    if (!m) {
      i = w.unencodable(i);
      continue;
    }
    if (m->tag > 1) {
      w.byte(0x8E);
      w.byte(static_cast<std::uint8_t>(0xA0 + m->tag));
    }
    w.code(m->code, 0x80);
    i += m->length;
  }
}

void encode_ibm(const ConversionTable& table, Writer& w) {
  bool double_byte = false;
  const std::string_view text = w.text;
  for (std::size_t i = 0; i < text.size();) {
    const auto m = longest_match(text, i, table);
    if (!m) {
      i = w.unencodable(i);
      continue;
    }
    if ((m->code >= 0x100) != double_byte) {
      double_byte = !double_byte;
      w.byte(double_byte ? SO : SI);
    }
    if (double_byte) {
      w.code(m->code);
    } else {
      w.byte(static_cast<std::uint8_t>(m->code));
    }
    i += m->length;
  }
  if (double_byte) w.byte(SI);
}

void encode_iso_2022_kr(Writer& w) {
  const ConversionTable& ksx = ks_x_1001_table();
  w.bytes("\x1B$)C");
  bool shifted_out = false;
  const std::string_view text = w.text;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    if (iso_ascii(b)) {
      w.shifted_in(b, shifted_out);
      ++i;
      continue;
    }
    const auto m = longest_match(text, i, ksx);
    if (!m) {
      i = w.unencodable(i);
      continue;
    }
    if (!shifted_out) w.byte(SO);
    shifted_out = true;
    w.code(m->code);
    i += m->length;
  }
  if (shifted_out) w.byte(SI);
}

void encode_iso_2022_cn(bool extended, Writer& w) {
  std::vector<TaggedTable> candidates = {{0, &gb2312_table()}, {1, cns_plane_table(1)}, {2, cns_plane_table(2)}};
  if (extended) {
    for (int plane = 3; plane <= 7; ++plane) {
      candidates.push_back({static_cast<std::uint8_t>(plane), cns_plane_table(plane)});
    }
  }
  std::vector<TaggedTable> cns_first = candidates;
  std::swap(cns_first[0], cns_first[1]);
  bool shifted_out = false;
  std::uint8_t g1 = 0;  // the tag of the set written last
  bool g1_designated = false;
  bool g2_designated = false;
  std::uint8_t g3 = 0;
  bool g3_designated = false;
  const std::string_view text = w.text;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    if (iso_ascii(b)) {
      w.shifted_in(b, shifted_out);
      ++i;
      // Designations last to the end of the line.
      if (b == '\n') g1_designated = g2_designated = g3_designated = false;
      continue;
    }
    const bool cns_g1 = g1_designated && g1 == 1;
    const auto m = longest_match_any(text, i, cns_g1 ? cns_first : candidates);
    if (!m) {
      i = w.unencodable(i);
      continue;
    }
    if (m->tag <= 1) {
      if (g1_designated && g1 == m->tag) {
        if (!shifted_out) w.byte(SO);
      } else {
        if (shifted_out) w.byte(SI);
        w.bytes(m->tag == 0 ? "\x1B$)A" : "\x1B$)G");
        g1 = m->tag;
        g1_designated = true;
        w.byte(SO);
      }
      shifted_out = true;
      w.code(m->code);
    } else if (m->tag == 2) {
      if (!g2_designated) w.bytes("\x1B$*H");
      g2_designated = true;
      w.bytes("\x1BN");
      w.code(m->code);
    } else {
      if (!g3_designated || g3 != m->tag) {
        w.bytes("\x1B$+");
        w.byte(static_cast<std::uint8_t>(0x46 + m->tag));
      }
      g3 = m->tag;
      g3_designated = true;
      w.bytes("\x1BO");
      w.code(m->code);
    }
    i += m->length;
  }
  if (shifted_out) w.byte(SI);
}

enum class JpSet : std::uint8_t { Ascii, Roman, Katakana, Jis0208, Jis0212, Gb2312, Ksc, Jis0213p1, Jis0213p2 };

std::string_view designation(JpSet set) {
  switch (set) {
    case JpSet::Ascii: return "\x1B(B";
    case JpSet::Roman: return "\x1B(J";
    case JpSet::Katakana: return "\x1B(I";
    case JpSet::Jis0208: return "\x1B$B";
    case JpSet::Jis0212: return "\x1B$(D";
    case JpSet::Gb2312: return "\x1B$A";
    case JpSet::Ksc: return "\x1B$(C";
    case JpSet::Jis0213p1: return "\x1B$(O";
    case JpSet::Jis0213p2: return "\x1B$(P";
  }
  return {};
}

// The candidate tags are the sets' numbers.
void encode_iso_2022_jp(bool jp2, Writer& w) {
  const auto tag = [](JpSet s) { return static_cast<std::uint8_t>(s); };
  std::vector<TaggedTable> candidates;
  if (jp2) {
    candidates = {{tag(JpSet::Jis0208), &jis_x_0208_table()},
                  {tag(JpSet::Jis0212), &jis_x_0212_table()},
                  {tag(JpSet::Gb2312), &gb2312_table()},
                  {tag(JpSet::Ksc), &ks_x_1001_table()}};
  } else {
    candidates = {{tag(JpSet::Jis0208), &jis_x_0208_table()},
                  {tag(JpSet::Jis0213p1), &jis_x_0213_plane_1_table()},
                  {tag(JpSet::Jis0213p2), &jis_x_0213_plane_2_table()}};
  }
  JpSet g0 = JpSet::Ascii;
  enum class G2 : std::uint8_t { None, Latin1, Greek } g2 = G2::None;
  const auto select = [&](JpSet set) {
    if (g0 != set) w.bytes(designation(set));
    g0 = set;
  };
  const std::string_view text = w.text;
  for (std::size_t i = 0; i < text.size();) {
    const auto ch = utf8::next(text, i);
    const char32_t cp = ch.cp;
    if (iso_ascii(cp)) {
      if (!(g0 == JpSet::Roman && cp != 0x5C && cp != 0x7E)) select(JpSet::Ascii);
      w.byte(static_cast<std::uint8_t>(cp));
      i += 1;
      continue;
    }
    if (cp == 0xA5 || cp == 0x203E) {
      select(JpSet::Roman);
      w.byte(cp == 0xA5 ? 0x5C : 0x7E);
      i += ch.length;
      continue;
    }
    if (const auto m = longest_match_any(text, i, candidates)) {
      select(static_cast<JpSet>(m->tag));
      w.code(m->code);
      i += m->length;
      continue;
    }
    if (cp >= 0xFF61 && cp <= 0xFF9F) {
      select(JpSet::Katakana);
      w.byte(static_cast<std::uint8_t>(cp - 0xFF40));
      i += ch.length;
      continue;
    }
    if (jp2 && cp >= 0xA0 && cp <= 0xFF) {
      if (g2 != G2::Latin1) w.bytes("\x1B.A");
      g2 = G2::Latin1;
      w.bytes("\x1BN");
      w.byte(static_cast<std::uint8_t>(cp - 0x80));
      i += ch.length;
      continue;
    }
    if (const auto greek = jp2 ? whatwg::iso_8859_7_encode(cp) : std::nullopt; greek && *greek >= 0xA0) {
      if (g2 != G2::Greek) w.bytes("\x1B.F");
      g2 = G2::Greek;
      w.bytes("\x1BN");
      w.byte(static_cast<std::uint8_t>(*greek - 0x80));
      i += ch.length;
      continue;
    }
    i = w.unencodable(i);
  }
  if (g0 != JpSet::Ascii) w.bytes(designation(JpSet::Ascii));
}

}  // namespace

void encode(const CjkCodec& codec, std::string_view text, Out& out, std::vector<std::size_t>& errors) {
  Writer w{text, out, errors};
  using K = CjkCodec::Kind;
  switch (codec.kind) {
    case K::EucCn:
    case K::EucKr:
    case K::EucTw: encode_euc(codec, w); return;
    case K::IbmDbcs: encode_ibm(codec.ibm_table(), w); return;
    case K::Iso2022Kr: encode_iso_2022_kr(w); return;
    case K::Iso2022Cn: encode_iso_2022_cn(codec.extended, w); return;
    case K::Iso2022Jp2: encode_iso_2022_jp(true, w); return;
    case K::Iso2022Jp3: encode_iso_2022_jp(false, w); return;
  }
}

}  // namespace penwright::io::cjk
