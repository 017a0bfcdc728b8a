// Decoding the EUC forms, the IBM code pages and the ISO 2022 forms into UTF-8.
//
// Every bad position costs one byte: the replacement is written, the offset kept, and decoding
// goes on with the next byte, so the rest of a broken sequence is read again as ordinary bytes.
#include "cjk_codec.hpp"
#include "utf8.hpp"
#include "whatwg_codecs.hpp"

namespace penwright::io::cjk {
namespace {

// Turns the bytes of the EUC, IBM and ISO 2022 converters into UTF-8. decode picks one loop by the
// codec's kind, and that loop walks the input by index, appending through a Sink that also
// collects the error offsets. Shift state and designated sets live in the loop's local variables,
// so nothing carries over between calls and the input has to be complete. Double-byte codes of the
// EUC and ISO 2022 forms go through lookup_pair, while the IBM loop searches its table directly.
constexpr std::uint8_t LF = 0x0A, SS2 = 0x8E;

struct Sink {
  std::span<const std::uint8_t> in;
  std::string_view replacement;
  Out& out;
  std::vector<std::size_t>& errors;

  // Gives the index to go on from; callers assign it to i, so the loop advances even on input that
  // is nothing but errors.
  std::size_t error(std::size_t i) {
    errors.push_back(i);
    out.insert(out.end(), replacement.begin(), replacement.end());
    return i + 1;
  }
  void copy(std::uint8_t b) { out.push_back(b); }
  void put(char32_t cp) {
    char buffer[4];
    const std::size_t n = utf8::write(buffer, cp);
    out.insert(out.end(), buffer, buffer + n);
  }
  // The bytes at i equal `seq`.
  bool at(std::size_t i, std::string_view seq) const {
    // i must not exceed the input size, or the unsigned subtraction wraps and the loop reads past
    // the end.
    if (in.size() - i < seq.size()) return false;
    for (std::size_t k = 0; k < seq.size(); ++k) {
      if (in[i + k] != static_cast<std::uint8_t>(seq[k])) return false;
    }
    return true;
  }
};

void decode_euc(const CjkCodec& codec, Sink& s) {
  const ConversionTable& two = codec.kind == CjkCodec::Kind::EucCn   ? gb2312_table()
                               : codec.kind == CjkCodec::Kind::EucKr ? ks_x_1001_table()
                                                                     : *cns_plane_table(1);
  const auto in = s.in;
  const std::size_t n = in.size();
  for (std::size_t i = 0; i < n;) {
    const std::uint8_t b = in[i];
    if (b < 0x80) {
      s.copy(b);
      ++i;
      continue;
    }
    // The trail byte is tested here because the mask would hide a missing high bit: A4 41 would
    // otherwise be looked up as 0x2441. A trail of FF becomes 7F, which lookup_pair refuses.
    if (b >= 0xA1 && b <= 0xFE && i + 1 < n && in[i + 1] >= 0xA1 && lookup_pair(two, in, i, 0x7F, s.out)) {
      i += 2;
      continue;
    }
    if (codec.kind == CjkCodec::Kind::EucTw && b == SS2 && i + 1 < n && in[i + 1] >= 0xA0) {
      // The second byte carries the plane number: 8E A2 A1 A1 is code 0x2121 of plane 2. A null
      // plane ends as an error.
      const ConversionTable* plane = cns_plane_table(in[i + 1] - 0xA0);
      if (plane != nullptr && i + 3 < n && in[i + 2] >= 0xA1 && in[i + 3] >= 0xA1 &&
          lookup_pair(*plane, in, i + 2, 0x7F, s.out)) {
        i += 4;
        continue;
      }
    }
    i = s.error(i);
  }
}

void decode_ibm(const ConversionTable& table, Sink& s) {
  const auto in = s.in;
  const std::size_t n = in.size();
  bool double_byte = false;
  for (std::size_t i = 0; i < n;) {
    const std::uint8_t b = in[i];
    if (b == SO || b == SI) {
      double_byte = b == SO;
      ++i;
      continue;
    }
    // Shifted out, a code takes two bytes and its first is at least 0x40; anything else is an
    // error, not a single-byte look-up. So 42 C1 is the key 0x42C1 after SO, but after SI the 42
    // alone is the key 0x0042.
    const bool pair = double_byte && b >= 0x40 && i + 1 < n;
    const auto code = static_cast<std::uint16_t>(pair ? (b << 8) | in[i + 1] : b);
    const auto it = double_byte && !pair ? table.forward.end() : table.forward.find(code);
    if (it == table.forward.end()) {
      i = s.error(i);
      continue;
    }
    s.out.insert(s.out.end(), it->second.begin(), it->second.end());
    i += pair ? 2 : 1;
  }
}

void decode_iso_2022_kr(Sink& s) {
  const ConversionTable& ksx = ks_x_1001_table();
  const auto in = s.in;
  bool shifted_out = false;
  for (std::size_t i = 0; i < in.size();) {
    const std::uint8_t b = in[i];
    // The designation is optional, accepted at any position, and leaves the shift state alone.
    if (s.at(i, "\x1B$)C")) {
      i += 4;
    } else if (b == SO || b == SI) {
      shifted_out = b == SO;
      ++i;
    } else if (b >= 0x80 || b == ESC) {
      i = s.error(i);
    } else if (shifted_out && b >= 0x21 && b <= 0x7E) {
      // Spaces and control characters lie outside 21 to 7E and are copied even when shifted out; a
      // line feed does not shift back in, unlike in the CN form.
      i = lookup_pair(ksx, in, i, 0xFF, s.out) ? i + 2 : s.error(i);
    } else {
      s.copy(b);
      ++i;
    }
  }
}

void decode_iso_2022_cn(bool extended, Sink& s) {
  const auto in = s.in;
  const ConversionTable* g1 = nullptr;
  bool g2 = false;
  const ConversionTable* g3 = nullptr;
  bool shifted_out = false;
  for (std::size_t i = 0; i < in.size();) {
    const std::uint8_t b = in[i];
    if (b == SO) {
      // Keeps the rule that shifted_out implies a designated g1, which the pair look-up below
      // dereferences without a test. The line feed clears both together for the same reason.
      if (g1 == nullptr) {
        i = s.error(i);
        continue;
      }
      shifted_out = true;
      ++i;
      continue;
    }
    if (b == SI) {
      shifted_out = false;
      ++i;
      continue;
    }
    if (b == ESC) {
      if (s.at(i, "\x1B$)A")) {
        g1 = &gb2312_table();
      } else if (s.at(i, "\x1B$)G")) {
        g1 = cns_plane_table(1);
      } else if (extended && s.at(i, "\x1B$)E")) {
        g1 = &iso_ir_165_table();
      } else if (s.at(i, "\x1B$*H")) {
        g2 = true;
      } else if (extended && s.at(i, "\x1B$+") && in.size() - i >= 4 && in[i + 3] >= 'I' && in[i + 3] <= 'M') {
        // The final byte names the plane: 'I' is 0x49 and gives 3, 'M' is 0x4D and gives 7.
        g3 = cns_plane_table(in[i + 3] - 0x46);
      } else {
        // A single shift covers one character, two escape bytes and the pair after them, and
        // leaves the SO state as it was. Without a matching designation single is null and the ESC
        // counts as an error.
        const ConversionTable* single = s.at(i, "\x1BN") && g2 ? cns_plane_table(2) : s.at(i, "\x1BO") ? g3 : nullptr;
        i = single != nullptr && lookup_pair(*single, in, i + 2, 0xFF, s.out) ? i + 4 : s.error(i);
        continue;
      }
      i += 4;
      continue;
    }
    if (b >= 0x80) {
      i = s.error(i);
    } else if (shifted_out && b >= 0x21 && b <= 0x7E) {
      i = lookup_pair(*g1, in, i, 0xFF, s.out) ? i + 2 : s.error(i);
    } else {
      s.copy(b);
      ++i;
      if (b == LF) {
        shifted_out = false;
        g1 = nullptr;
        g2 = false;
        g3 = nullptr;
      }
    }
  }
}

enum class G0 : std::uint8_t { Ascii, Roman, Katakana, Table };
enum class G2 : std::uint8_t { None, Latin1, Greek };

struct JpDesignation {
  std::string_view sequence;
  G0 g0;
  const ConversionTable& (*table)();
  bool jp2;  // ISO-2022-JP-2 only
  bool jp3;  // ISO-2022-JP-3 only
};

void decode_iso_2022_jp(bool jp2, Sink& s) {
  // The tables are given as functions, so one is fetched only when its sequence turns up.
  static const JpDesignation kDesignations[] = {
      {"\x1B(B", G0::Ascii, nullptr, false, false},
      {"\x1B(J", G0::Roman, nullptr, false, false},
      {"\x1B(I", G0::Katakana, nullptr, false, false},
      {"\x1B$@", G0::Table, &jis_x_0208_table, false, false},
      {"\x1B$B", G0::Table, &jis_x_0208_table, false, false},
      {"\x1B$(B", G0::Table, &jis_x_0208_table, false, false},
      {"\x1B$A", G0::Table, &gb2312_table, true, false},
      {"\x1B$(C", G0::Table, &ks_x_1001_table, true, false},
      {"\x1B$(D", G0::Table, &jis_x_0212_table, true, false},
      {"\x1B$(O", G0::Table, &jis_x_0213_plane_1_table, false, true},
      {"\x1B$(Q", G0::Table, &jis_x_0213_plane_1_table, false, true},
      {"\x1B$(P", G0::Table, &jis_x_0213_plane_2_table, false, true},
  };
  const auto in = s.in;
  const std::size_t n = in.size();
  G0 g0 = G0::Ascii;
  const ConversionTable* table = nullptr;
  G2 g2 = G2::None;
  for (std::size_t i = 0; i < n;) {
    const std::uint8_t b = in[i];
    if (b == ESC) {
      const JpDesignation* found = nullptr;
      for (const auto& d : kDesignations) {
        if ((d.jp2 && !jp2) || (d.jp3 && jp2)) continue;
        // No sequence is a prefix of another, so at most one row matches and the row order has no
        // effect.
        if (s.at(i, d.sequence)) found = &d;
      }
      if (found != nullptr) {
        g0 = found->g0;
        table = found->table != nullptr ? &found->table() : nullptr;
        i += found->sequence.size();
        continue;
      }
      if (jp2 && (s.at(i, "\x1B.A") || s.at(i, "\x1B.F"))) {
        g2 = in[i + 2] == 'A' ? G2::Latin1 : G2::Greek;
        i += 3;
        continue;
      }
      if (jp2 && s.at(i, "\x1BN") && i + 2 < n && g2 != G2::None && in[i + 2] >= 0x20 && in[i + 2] <= 0x7F) {
        const std::uint8_t x = in[i + 2];
        // The byte stands for the upper half of the set less 0x80: 69 gives U+00E9 in Latin-1, and
        // 61 is looked up as E1 in ISO 8859-7. A Greek byte without a character falls through to
        // the error.
        const auto cp = g2 == G2::Latin1 ? std::optional<char32_t>(0x80 + x) : whatwg::iso_8859_7_decode(x + 0x80);
        if (cp) {
          s.put(*cp);
          i += 3;
          continue;
        }
      }
      i = s.error(i);
      continue;
    }
    if (b == SO || b == SI || b >= 0x80) {
      i = s.error(i);
    } else if (b <= 0x20 || b == 0x7F || g0 == G0::Ascii) {
      // Copied whatever the set, so a line feed inside a double-byte run survives and leaves g0 as
      // it is.
      s.copy(b);
      ++i;
    } else if (g0 == G0::Roman) {
      if (b == 0x5C) {
        s.put(0xA5);
      } else if (b == 0x7E) {
        s.put(0x203E);
      } else {
        s.copy(b);
      }
      ++i;
    } else if (g0 == G0::Katakana) {
      if (b <= 0x5F) {
        // Maps 21 to U+FF61 and 5F to U+FF9F, the halfwidth katakana.
        s.put(0xFF40 + b);
        ++i;
      } else {
        i = s.error(i);
      }
    } else {
      // table is not null here, because G0::Table comes from a designation row that supplies one.
      i = lookup_pair(*table, in, i, 0xFF, s.out) ? i + 2 : s.error(i);
    }
  }
}

}  // namespace

void decode(const CjkCodec& codec, std::span<const std::uint8_t> in, std::string_view replacement, Out& out,
            std::vector<std::size_t>& errors) {
  Sink s{in, replacement, out, errors};
  using K = CjkCodec::Kind;
  switch (codec.kind) {
    case K::EucCn:
    case K::EucKr:
    case K::EucTw: decode_euc(codec, s); return;
    case K::IbmDbcs: decode_ibm(codec.ibm_table(), s); return;
    case K::Iso2022Kr: decode_iso_2022_kr(s); return;
    case K::Iso2022Cn: decode_iso_2022_cn(codec.extended, s); return;
    case K::Iso2022Jp2: decode_iso_2022_jp(true, s); return;
    case K::Iso2022Jp3: decode_iso_2022_jp(false, s); return;
  }
}

}  // namespace penwright::io::cjk
