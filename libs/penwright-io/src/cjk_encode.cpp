// Encoding UTF-8 text into the EUC forms, the IBM code pages and the ISO 2022 forms.
//
// Characters are matched longest first, so a table's two-character codes win over their first
// character. Each encoder keeps its shift state between calls, so a text can come in pieces.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <optional>

#include "cjk_codec.hpp"
#include "utf8.hpp"
#include "whatwg_codecs.hpp"

namespace penwright::io::cjk {
namespace {

// Turns UTF-8 text into the converters' bytes, one match at a time. make_encoder builds the
// encoder for a codec, and its constructor gathers the tables and sets most_ from them; the caller
// then runs start once, step at successive positions and finish at the end. A step looks for a
// code first and writes shifts or escapes only when it has one, so a refused character leaves
// output and state untouched. The IBM, KR and CN encoders share the SO and SI handling of
// ShiftingEncoder, while the JP encoder tracks its G0 and G2 sets.
void put(Out& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }
// EUC passes 0x80 to set the high bit of both bytes, so 0x3021 goes out as B0 A1; the other forms
// write the code as it stands.
void put_code(Out& out, std::uint16_t c, std::uint8_t high_bits = 0) {
  out.push_back(static_cast<std::uint8_t>((c >> 8) | high_bits));
  out.push_back(static_cast<std::uint8_t>((c & 0xFF) | high_bits));
}

// ASCII of the ISO 2022 forms: the shift and escape characters are left to the tables, which lack them.
bool iso_ascii(char32_t cp) { return cp < 0x80 && cp != SO && cp != SI && cp != ESC; }

std::size_t most_chars(std::span<const TaggedTable> tables) {
  // Starts at 1 because CjkEncoder::encode takes most() - 1 as an unsigned count.
  std::size_t most = 1;
  for (const auto& t : tables) most = std::max(most, t.table->max_chars);
  return most;
}

class EucEncoder final : public Encoder {
public:
  explicit EucEncoder(CjkCodec::Kind kind) {
    if (kind == CjkCodec::Kind::EucCn) candidates_ = {{0, &gb2312_table()}};
    if (kind == CjkCodec::Kind::EucKr) candidates_ = {{0, &ks_x_1001_table()}};
    if (kind == CjkCodec::Kind::EucTw) {
      // Plane 1 comes first, so among matches of equal length it wins and gets the two-byte form.
      // The tag is the plane number, which step writes out.
      for (const int plane : {1, 2, 3, 4, 5, 6, 7, 15}) {
        candidates_.push_back({static_cast<std::uint8_t>(plane), cns_plane_table(plane)});
      }
    }
    most_ = most_chars(candidates_);
  }

  std::size_t step(std::string_view text, std::size_t pos, Out& out) override {
    const auto b = static_cast<std::uint8_t>(text[pos]);
    if (b < 0x80) {
      out.push_back(b);
      return 1;
    }
    const auto m = longest_match_any(text, pos, candidates_);
    if (!m) return 0;
    // Tags above 1 occur for EUC-TW alone: plane 2 is announced as 8E A2 and plane 15 as 8E AF,
    // while plane 1 needs no prefix.
    if (m->tag > 1) {
      out.push_back(0x8E);
      out.push_back(static_cast<std::uint8_t>(0xA0 + m->tag));
    }
    put_code(out, m->code, 0x80);
    return m->length;
  }

private:
  std::vector<TaggedTable> candidates_;
};

// The forms that shift out (SO) to their double-byte set and back in (SI), ending shifted in.
class ShiftingEncoder : public Encoder {
public:
  void finish(Out& out) override { shift_in(out); }

protected:
  void shift_in(Out& out) {
    if (shifted_out_) out.push_back(SI);
    shifted_out_ = false;
  }
  void shift_out(Out& out) {
    if (!shifted_out_) out.push_back(SO);
    shifted_out_ = true;
  }
  // Mirrors what the bytes written so far tell a decoder, so it may change only together with an
  // SO or SI.
  bool shifted_out_ = false;
};

class IbmEncoder final : public ShiftingEncoder {
public:
  explicit IbmEncoder(const ConversionTable& table) : table_(table) { most_ = table.max_chars; }

  std::size_t step(std::string_view text, std::size_t pos, Out& out) override {
    const auto m = longest_match(text, pos, table_);
    if (!m) return 0;
    // The size of the code picks the mode, as single bytes and pairs share one table: 0x0042 goes
    // out as 42 shifted in, 0x42C1 as 42 C1 shifted out.
    if (m->code >= 0x100) {
      shift_out(out);
      put_code(out, m->code);
    } else {
      shift_in(out);
      out.push_back(static_cast<std::uint8_t>(m->code));
    }
    return m->length;
  }

private:
  const ConversionTable& table_;
};

class Iso2022KrEncoder final : public ShiftingEncoder {
public:
  Iso2022KrEncoder() { most_ = ksx_.max_chars; }

  void start(Out& out) override { put(out, "\x1B$)C"); }

  std::size_t step(std::string_view text, std::size_t pos, Out& out) override {
    const auto b = static_cast<std::uint8_t>(text[pos]);
    if (iso_ascii(b)) {
      // A line feed passes here too, so a line ends shifted in.
      shift_in(out);
      out.push_back(b);
      return 1;
    }
    const auto m = longest_match(text, pos, ksx_);
    if (!m) return 0;
    shift_out(out);
    put_code(out, m->code);
    return m->length;
  }

private:
  const ConversionTable& ksx_ = ks_x_1001_table();
};

class Iso2022CnEncoder final : public ShiftingEncoder {
public:
  explicit Iso2022CnEncoder(bool extended)
      : candidates_{{0, &gb2312_table()}, {1, cns_plane_table(1)}, {2, cns_plane_table(2)}} {
    if (extended) {
      for (int plane = 3; plane <= 7; ++plane) {
        candidates_.push_back({static_cast<std::uint8_t>(plane), cns_plane_table(plane)});
      }
    }
    cns_first_ = candidates_;
    // While plane 1 is designated, a character that GB 2312 also has is taken from plane 1, which
    // saves a new designation. After a line feed GB 2312 is preferred again.
    std::swap(cns_first_[0], cns_first_[1]);
    most_ = most_chars(candidates_);
  }

  std::size_t step(std::string_view text, std::size_t pos, Out& out) override {
    const auto b = static_cast<std::uint8_t>(text[pos]);
    if (iso_ascii(b)) {
      shift_in(out);
      out.push_back(b);
      // Designations last to the end of the line.
      if (b == '\n') g1_designated_ = g2_designated_ = g3_designated_ = false;
      return 1;
    }
    const bool cns_g1 = g1_designated_ && g1_ == 1;
    const auto m = longest_match_any(text, pos, cns_g1 ? cns_first_ : candidates_);
    if (!m) return 0;
    if (m->tag <= 1) {
      // A new G1 set takes effect at once, shifted out or not.
      if (!g1_designated_ || g1_ != m->tag) put(out, m->tag == 0 ? "\x1B$)A" : "\x1B$)G");
      g1_ = m->tag;
      g1_designated_ = true;
      // SO follows the designation, as the decoder refuses an SO while no G1 set is designated.
      shift_out(out);
    } else if (m->tag == 2) {
      if (!g2_designated_) put(out, "\x1B$*H");
      g2_designated_ = true;
      // The single shift covers one character, so shifted_out_ stays as it is and a run in G1 can
      // go on after it.
      put(out, "\x1BN");
    } else {
      if (!g3_designated_ || g3_ != m->tag) {
        put(out, "\x1B$+");
        out.push_back(static_cast<std::uint8_t>(0x46 + m->tag));
      }
      g3_ = m->tag;
      g3_designated_ = true;
      put(out, "\x1BO");
    }
    put_code(out, m->code);
    return m->length;
  }

private:
  std::vector<TaggedTable> candidates_;
  std::vector<TaggedTable> cns_first_;
  std::uint8_t g1_ = 0;  // the tag of the set written last
  bool g1_designated_ = false;
  bool g2_designated_ = false;
  // Counts only while g3_designated_ holds. Planes 3 to 7 share this one slot, so a change of
  // plane writes a new designation.
  std::uint8_t g3_ = 0;
  bool g3_designated_ = false;
};

enum class JpSet : std::uint8_t { Ascii, Roman, Katakana, Jis0208, Jis0212, Gb2312, Ksc, Jis0213p1, Jis0213p2 };

// Where the decoder takes several sequences for a set, one is written: JIS X 0208 is ESC $ B here,
// though ESC $ @ is read as well.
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
class Iso2022JpEncoder final : public Encoder {
public:
  // List order is the preference among matches of equal length, so JIS X 0208 wins unless step has
  // moved another set to the front.
  explicit Iso2022JpEncoder(bool jp2) : jp2_(jp2) {
    const auto tag = [](JpSet s) { return static_cast<std::uint8_t>(s); };
    if (jp2) {
      candidates_ = {{tag(JpSet::Jis0208), &jis_x_0208_table()},
                     {tag(JpSet::Jis0212), &jis_x_0212_table()},
                     {tag(JpSet::Gb2312), &gb2312_table()},
                     {tag(JpSet::Ksc), &ks_x_1001_table()}};
    } else {
      candidates_ = {{tag(JpSet::Jis0208), &jis_x_0208_table()},
                     {tag(JpSet::Jis0213p1), &jis_x_0213_plane_1_table()},
                     {tag(JpSet::Jis0213p2), &jis_x_0213_plane_2_table()}};
    }
    most_ = most_chars(candidates_);
  }

  std::size_t step(std::string_view text, std::size_t pos, Out& out) override {
    const auto ch = utf8::next(text, pos);
    const char32_t cp = ch.cp;
    if (iso_ascii(cp)) {
      // Roman agrees with ASCII except at 5C and 7E, so it can stay in use: a yen sign followed by
      // 5 is ESC ( J 5C 35, and a backslash after that first switches to ASCII.
      if (!(g0_ == JpSet::Roman && cp != 0x5C && cp != 0x7E)) select(JpSet::Ascii, out);
      out.push_back(static_cast<std::uint8_t>(cp));
      return 1;
    }
    if (cp == 0xA5 || cp == 0x203E) {
      select(JpSet::Roman, out);
      out.push_back(cp == 0xA5 ? 0x5C : 0x7E);
      return ch.length;
    }
    // The G0 set in use is tried first, then the G2 set in use, as they need no designation.
    std::array<TaggedTable, 4> ordered{};
    std::copy(candidates_.begin(), candidates_.end(), ordered.begin());
    // The array has four slots but ISO-2022-JP-3 fills three; the search and the span stop here,
    // as an unused slot has a null table.
    const auto used = ordered.begin() + static_cast<std::ptrdiff_t>(candidates_.size());
    const auto current =
        std::find_if(ordered.begin(), used, [&](const TaggedTable& t) { return t.tag == static_cast<std::uint8_t>(g0_); });
    // Moves one entry to the front and keeps the others in order: with KS X 1001 in use, JIS X
    // 0208, JIS X 0212 and GB 2312 follow it.
    if (current != used) std::rotate(ordered.begin(), current, current + 1);
    const auto m = longest_match_any(text, pos, std::span(ordered.data(), candidates_.size()));
    // A match in the G0 set in use needs no escape. Failing that, a character of the G2 set in use
    // costs a single shift and leaves G0 alone, which is shorter than designating another set.
    if (!(m && m->tag == static_cast<std::uint8_t>(g0_))) {
      if (const auto byte = g2_byte(g2_, cp)) {
        single_shift(g2_, *byte, out);
        return ch.length;
      }
    }
    if (m) {
      select(static_cast<JpSet>(m->tag), out);
      put_code(out, m->code);
      return m->length;
    }
    if (cp >= 0xFF61 && cp <= 0xFF9F) {
      select(JpSet::Katakana, out);
      // The reverse of the decoder's addition: U+FF61 becomes 21 and U+FF9F becomes 5F.
      out.push_back(static_cast<std::uint8_t>(cp - 0xFF40));
      return ch.length;
    }
    // Tried last, as it may cost a designation. Latin-1 wins for characters in both sets, such as
    // U+00A3; for ISO-2022-JP-3 g2_byte gives nothing, so step returns 0.
    for (const G2 set : {G2::Latin1, G2::Greek}) {
      if (const auto byte = g2_byte(set, cp)) {
        single_shift(set, *byte, out);
        return ch.length;
      }
    }
    return 0;
  }

  void finish(Out& out) override { select(JpSet::Ascii, out); }

private:
  enum class G2 : std::uint8_t { None, Latin1, Greek };

  void select(JpSet set, Out& out) {
    if (g0_ != set) put(out, designation(set));
    g0_ = set;
  }
  // The byte of `cp` in a G2 set (ISO-2022-JP-2 only).
  std::optional<std::uint8_t> g2_byte(G2 set, char32_t cp) const {
    if (!jp2_) return std::nullopt;
    if (set == G2::Latin1 && cp >= 0xA0 && cp <= 0xFF) return static_cast<std::uint8_t>(cp - 0x80);
    if (set == G2::Greek) {
      // Codes below A0 are passed over, since G2 holds the upper half alone; U+03B1 is E1 and
      // gives 61.
      if (const auto greek = whatwg::iso_8859_7_encode(cp); greek && *greek >= 0xA0) return static_cast<std::uint8_t>(*greek - 0x80);
    }
    return std::nullopt;
  }
  // One byte from a G2 set, designating it first when another set (or none) is there.
  void single_shift(G2 set, std::uint8_t byte, Out& out) {
    if (g2_ != set) put(out, set == G2::Latin1 ? "\x1B.A" : "\x1B.F");
    g2_ = set;
    put(out, "\x1BN");
    out.push_back(byte);
  }

  bool jp2_;
  std::vector<TaggedTable> candidates_;
  // Starting in ASCII means that a text of plain ASCII gets no escape sequence.
  JpSet g0_ = JpSet::Ascii;
  G2 g2_ = G2::None;
};

}  // namespace

std::unique_ptr<Encoder> make_encoder(const CjkCodec& codec) {
  using K = CjkCodec::Kind;
  switch (codec.kind) {
    case K::EucCn:
    case K::EucKr:
    case K::EucTw: return std::make_unique<EucEncoder>(codec.kind);
    case K::IbmDbcs: return std::make_unique<IbmEncoder>(codec.ibm_table());
    case K::Iso2022Kr: return std::make_unique<Iso2022KrEncoder>();
    case K::Iso2022Cn: return std::make_unique<Iso2022CnEncoder>(codec.extended);
    case K::Iso2022Jp2: return std::make_unique<Iso2022JpEncoder>(true);
    case K::Iso2022Jp3: return std::make_unique<Iso2022JpEncoder>(false);
  }
  // Reached only with a kind outside the enumeration, as the cases above return.
  std::abort();
}

}  // namespace penwright::io::cjk
