// The WHATWG encoders of gb18030, GBK, Shift_JIS, EUC-JP, Big5, EUC-KR and ISO-2022-JP.
#include "utf8.hpp"
#include "whatwg_codecs.hpp"
#include "whatwg_tables.hpp"

namespace penwright::io::whatwg {
namespace {

using EncodeStatus = EncodeStep::Status;

// What encoding one character did: the bytes written, and whether the character has no code
// (an encoder may still write a shift sequence before reporting it).
struct Put {
  std::size_t written = 0;
  bool unmappable = false;
};

constexpr std::size_t kEncodeRoom = 8;  // the most one character or the closing sequence writes

// Drives the text loop for the encoders below, which supply one() for a character and, if they
// keep a shift state, finish() for the end. Neither gets the size of the output, so both rely on
// the kEncodeRoom bytes checked before the call.
class CharEncoder : public Encoder {
public:
  EncodeStep encode(std::string_view text, std::span<std::uint8_t> output, bool last) override {
    std::size_t i = 0;
    std::size_t w = 0;
    while (i < text.size()) {
      // Nothing of the character has been read at this point, so the caller can go on from `i`
      // with a fresh buffer. A buffer under eight bytes never gets past this test, even for ASCII.
      if (output.size() - w < kEncodeRoom) return {EncodeStatus::OutputFull, i, w, 0};
      const auto b = static_cast<std::uint8_t>(text[i]);
      const auto c = b < 0x80 ? utf8::Char{b, 1} : utf8::next(text, i);
      const Put put = one(c.cp, output.data() + w);
      // Position and length advance before the unmappable case returns: the caller resumes after
      // the character, and any shift sequence written for it is counted in `w`.
      i += c.length;
      w += put.written;
      if (put.unmappable) return {EncodeStatus::Unmappable, i, w, c.cp};
    }
    if (last) {
      // All text has been read when this returns OutputFull; a further call with empty text and
      // `last` set writes the closing sequence.
      if (output.size() - w < kEncodeRoom) return {EncodeStatus::OutputFull, i, w, 0};
      w += finish(output.data() + w);
    }
    return {EncodeStatus::InputEmpty, i, w, 0};
  }

protected:
  virtual Put one(char32_t cp, std::uint8_t* out) = 0;
  virtual std::size_t finish(std::uint8_t*) { return 0; }

  static Put bytes(std::uint8_t* out, std::uint8_t a) {
    out[0] = a;
    return {1, false};
  }
  static Put bytes(std::uint8_t* out, std::uint8_t a, std::uint8_t b) {
    out[0] = a;
    out[1] = b;
    return {2, false};
  }
  static constexpr Put kUnmappable{0, true};
};

// The reverse table is indexed by the code point itself, so it needs an entry for each value up to
// 0xFFFF; anything higher is answered without a look at it.
std::uint16_t bmp_pointer(const std::vector<std::uint16_t>& reverse, char32_t cp) {
  return cp <= 0xFFFF ? reverse[cp] : kNoPointer;
}

class ShiftJisEncoder final : public CharEncoder {
  Put one(char32_t cp, std::uint8_t* out) override {
    if (cp <= 0x80) return bytes(out, static_cast<std::uint8_t>(cp));
    if (cp == 0xA5) return bytes(out, 0x5C);
    if (cp == 0x203E) return bytes(out, 0x7E);
    if (cp >= 0xFF61 && cp <= 0xFF9F) return bytes(out, static_cast<std::uint8_t>(cp - 0xFF61 + 0xA1));
    // The minus sign is looked up as the full-width hyphen-minus, so it decodes as U+FF0D and not
    // as U+2212. The yen sign and the overline above likewise come back as ASCII 0x5C and 0x7E.
    if (cp == 0x2212) cp = 0xFF0D;
    const std::uint16_t pointer = bmp_pointer(reverse_, cp);
    if (pointer == kNoPointer) return kUnmappable;
    // Undoes the decoder's pointer arithmetic, stepping over leads 0xA0 to 0xDF and trail 0x7F.
    // Pointer 283 gives row 1 and trail 95, which are the bytes 0x82 0xA0.
    const unsigned lead = pointer / 188;
    const unsigned trail = pointer % 188;
    return bytes(out, static_cast<std::uint8_t>(lead + (lead < 0x1F ? 0x81 : 0xC1)),
                 static_cast<std::uint8_t>(trail + (trail < 0x3F ? 0x40 : 0x41)));
  }
  const std::vector<std::uint16_t>& reverse_ = jis0208_shift_jis_reverse();
};

class EucJpEncoder final : public CharEncoder {
  Put one(char32_t cp, std::uint8_t* out) override {
    if (cp < 0x80) return bytes(out, static_cast<std::uint8_t>(cp));
    if (cp == 0xA5) return bytes(out, 0x5C);
    if (cp == 0x203E) return bytes(out, 0x7E);
    if (cp >= 0xFF61 && cp <= 0xFF9F) return bytes(out, 0x8E, static_cast<std::uint8_t>(cp - 0xFF61 + 0xA1));
    if (cp == 0x2212) cp = 0xFF0D;
    const std::uint16_t pointer = bmp_pointer(reverse_, cp);
    // Each byte has only 94 values, 0xA1 to 0xFE. Pointer 8836 would need the lead 94 + 0xA1 =
    // 0xFF, which is outside the set.
    if (pointer == kNoPointer || pointer >= 94 * 94) return kUnmappable;
    return bytes(out, static_cast<std::uint8_t>(pointer / 94 + 0xA1), static_cast<std::uint8_t>(pointer % 94 + 0xA1));
  }
  const std::vector<std::uint16_t>& reverse_ = jis0208().reverse;
};

class Iso2022JpEncoder final : public CharEncoder {
  enum class State : std::uint8_t { Ascii, Roman, Jis0208 };

  Put one(char32_t cp, std::uint8_t* out) override {
    std::size_t w = 0;
    // Writes the escape sequence and changes state_ together; the two must stay in step, or later
    // characters would be written in a set the reader has not been told about.
    const auto escape = [&](State to, std::uint8_t a, std::uint8_t b) {
      state_ = to;
      out[w++] = 0x1B;
      out[w++] = a;
      out[w++] = b;
    };
    const bool ascii = cp < 0x80;
    // Roman differs from ASCII at 0x5C and 0x7E only, so other ASCII characters need no switch
    // there. The three control codes are refused because they would be read as shift or escape
    // codes.
    if (ascii && (state_ == State::Ascii || (state_ == State::Roman && cp != 0x5C && cp != 0x7E))) {
      if (cp == 0x0E || cp == 0x0F || cp == 0x1B) return kUnmappable;
      out[w++] = static_cast<std::uint8_t>(cp);
      return {w, false};
    }
    if (ascii) {
      escape(State::Ascii, 0x28, 0x42);
      // The switch to ASCII is already in the output and in state_, so its three bytes are
      // reported along with the failure.
      if (cp == 0x0E || cp == 0x0F || cp == 0x1B) return {w, true};
      out[w++] = static_cast<std::uint8_t>(cp);
      return {w, false};
    }
    if (cp == 0xA5 || cp == 0x203E) {
      if (state_ != State::Roman) escape(State::Roman, 0x28, 0x4A);
      out[w++] = cp == 0xA5 ? 0x5C : 0x7E;
      return {w, false};
    }
    if (cp == 0x2212) cp = 0xFF0D;
    // This encoding is written without half-width katakana: each is replaced by the table's
    // character and then looked up like any other.
    if (cp >= 0xFF61 && cp <= 0xFF9F) cp = katakana_[cp - 0xFF61];
    const std::uint16_t pointer = bmp_pointer(reverse_, cp);
    if (pointer == kNoPointer || pointer >= 94 * 94) {
      // Leave the two-byte set so that what follows the gap reads as ASCII.
      if (state_ == State::Jis0208) escape(State::Ascii, 0x28, 0x42);
      return {w, true};
    }
    if (state_ != State::Jis0208) escape(State::Jis0208, 0x24, 0x42);
    // The longest output for one character is five bytes: U+3042 at pointer 283, coming from
    // ASCII, gives 0x1B 0x24 0x42 and then 0x24 0x22.
    out[w++] = static_cast<std::uint8_t>(pointer / 94 + 0x21);
    out[w++] = static_cast<std::uint8_t>(pointer % 94 + 0x21);
    return {w, false};
  }

  // The text has to end in ASCII. Resetting state_ makes a second call write nothing and leaves
  // the encoder ready for a new text.
  std::size_t finish(std::uint8_t* out) override {
    if (state_ == State::Ascii) return 0;
    state_ = State::Ascii;
    out[0] = 0x1B;
    out[1] = 0x28;
    out[2] = 0x42;
    return 3;
  }

  State state_ = State::Ascii;
  const std::vector<std::uint16_t>& reverse_ = jis0208().reverse;
  const std::vector<char32_t>& katakana_ = iso_2022_jp_katakana().code_points;
};

class Big5Encoder final : public CharEncoder {
  Put one(char32_t cp, std::uint8_t* out) override {
    if (cp < 0x80) return bytes(out, static_cast<std::uint8_t>(cp));
    std::uint16_t pointer = bmp_pointer(reverse_, cp);
    // Characters above U+FFFF have no place in the reverse table and are found by a separate
    // lookup.
    if (cp > 0xFFFF) pointer = big5_astral_pointer(cp).value_or(kNoPointer);
    if (pointer == kNoPointer) return kUnmappable;
    // The trail ranges are 0x40 to 0x7E and 0xA1 to 0xFE: remainder 62 gives 0x7E and 63 gives 63
    // + 0x62 = 0xA1.
    const unsigned trail = pointer % 157;
    return bytes(out, static_cast<std::uint8_t>(pointer / 157 + 0x81),
                 static_cast<std::uint8_t>(trail + (trail < 0x3F ? 0x40 : 0x62)));
  }
  const std::vector<std::uint16_t>& reverse_ = big5().reverse;
};

class EucKrEncoder final : public CharEncoder {
  Put one(char32_t cp, std::uint8_t* out) override {
    if (cp < 0x80) return bytes(out, static_cast<std::uint8_t>(cp));
    const std::uint16_t pointer = bmp_pointer(reverse_, cp);
    if (pointer == kNoPointer) return kUnmappable;
    return bytes(out, static_cast<std::uint8_t>(pointer / 190 + 0x81), static_cast<std::uint8_t>(pointer % 190 + 0x41));
  }
  const std::vector<std::uint16_t>& reverse_ = euc_kr().reverse;
};

class Gb18030Encoder final : public CharEncoder {
public:
  explicit Gb18030Encoder(bool gbk) : gbk_(gbk) {}

private:
  Put one(char32_t cp, std::uint8_t* out) override {
    if (cp < 0x80) return bytes(out, static_cast<std::uint8_t>(cp));
    // Refused before any lookup; further down, gb18030 would give it a four-byte code if the index
    // lacks it.
    if (cp == 0xE5E5) return kUnmappable;
    // Tested ahead of the index so that GBK writes the euro sign as the single byte 0x80, which
    // the shared decoder reads back.
    if (gbk_ && cp == 0x20AC) return bytes(out, 0x80);
    const std::uint16_t pointer = bmp_pointer(reverse_, cp);
    if (pointer != kNoPointer) {
      const unsigned trail = pointer % 190;
      return bytes(out, static_cast<std::uint8_t>(pointer / 190 + 0x81),
                   static_cast<std::uint8_t>(trail + (trail < 0x3F ? 0x40 : 0x41)));
    }
    if (gbk_) return kUnmappable;
    // gb18030 covers what the index lacks with four bytes, splitting the range pointer by the
    // decoder's weights. U+10000 has pointer 189000: 189000 / 12600 = 15 gives 0x90, and the zero
    // remainder gives 0x30 0x81 0x30.
    std::uint32_t p = gb18030_range_pointer(cp);
    out[0] = static_cast<std::uint8_t>(p / 12600 + 0x81);
    p %= 12600;
    out[1] = static_cast<std::uint8_t>(p / 1260 + 0x30);
    p %= 1260;
    out[2] = static_cast<std::uint8_t>(p / 10 + 0x81);
    out[3] = static_cast<std::uint8_t>(p % 10 + 0x30);
    return {4, false};
  }

  bool gbk_;
  const std::vector<std::uint16_t>& reverse_ = gb18030().reverse;
};

}  // namespace

std::unique_ptr<Encoder> make_encoder(StandardCodec codec) {
  switch (codec) {
    case StandardCodec::Gb18030: return std::make_unique<Gb18030Encoder>(false);
    case StandardCodec::Gbk: return std::make_unique<Gb18030Encoder>(true);
    case StandardCodec::ShiftJis: return std::make_unique<ShiftJisEncoder>();
    case StandardCodec::EucJp: return std::make_unique<EucJpEncoder>();
    case StandardCodec::Big5: return std::make_unique<Big5Encoder>();
    case StandardCodec::EucKr: return std::make_unique<EucKrEncoder>();
    case StandardCodec::Iso2022Jp: return std::make_unique<Iso2022JpEncoder>();
  }
  return nullptr;
}

std::optional<std::uint8_t> iso_8859_7_encode(char32_t cp) {
  if (cp < 0x80) return static_cast<std::uint8_t>(cp);
  // The bound protects the table access below, which is indexed by code point. The pointer found
  // counts from 0x80, the first byte the table covers.
  if (cp > 0xFFFF) return std::nullopt;
  const std::uint16_t pointer = iso_8859_7().reverse[cp];
  if (pointer == kNoPointer) return std::nullopt;
  return static_cast<std::uint8_t>(pointer + 0x80);
}

}  // namespace penwright::io::whatwg
