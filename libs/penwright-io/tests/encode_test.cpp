// Encoding: marks, unencodable offsets, replacement bytes, refused rows and the encoder loop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoding_row.hpp"
#include "oracle.hpp"
#include "penwright-io/codec.hpp"
#include "penwright-io/encoding.hpp"

namespace penwright::io {
namespace {

using Vec = std::vector<std::uint8_t>;

using testing::row;

// Checks the encoding side: UTF-8 text goes in, and the bytes, the offsets of characters the
// target lacks, or the reason for refusing a row come out. The same gaps are looked at through
// several entry points, which leave the character out, report it as an error or put in a question
// mark. Loops over the registry hold each single-byte page to the same rules. The last test drives
// an encoder with shift state, to show that one encoder object has to serve a whole text,
// substitutes included.
Vec vec(std::string_view s) { return Vec(s.begin(), s.end()); }

TEST(Encode, UnicodeKindsWithAndWithoutMarks) {
  using namespace std::string_view_literals;
  EXPECT_EQ(encode_text("A", row("UTF-16BE"), true, false)->bytes, vec("\xFE\xFF\x00\x41"sv));
  // A mark is asked for, but ASCII has none, so the request is ignored rather than refused.
  EXPECT_EQ(encode_text("A", row("ASCII"), true, false)->bytes, vec("A"));
  EXPECT_EQ(encode_text("A", row("UTF-8"), true, false)->bytes, vec("\xEF\xBB\xBF" "A"sv));
  EXPECT_EQ(encode_text("\xF0\x9F\x98\x80", row("UTF-16LE"), false, false)->bytes, vec("\x3D\xD8\x00\xDE"sv));
  EXPECT_EQ(encode_text("\xF0\x9F\x98\x80", row("UTF-32LE"), false, false)->bytes, vec("\x00\xF6\x01\x00"sv));
  EXPECT_EQ(encode_text("\xC3\xA9", row("UTF-32BE"), true, false)->bytes,
            vec("\x00\x00\xFE\xFF\x00\x00\x00\xE9"sv));
  EXPECT_TRUE(encode_text("\xE2\x82\xAC", row("UTF-16LE"), false, false)->unencodable.empty());
}

TEST(Encode, UnicodeRoundTripThroughDecode) {
  // The text ends in U+FEFF, the same character as the mark. Only the one at the start may be
  // dropped, so this one has to survive the trip.
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\r\n\xEF\xBB\xBF";
  for (std::string_view name : {"UTF-8", "UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE"}) {
    const auto bytes = encode_lossy(text, row(name), true);
    ASSERT_TRUE(bytes);
    // The encoding is not passed on: detection has to recover it from the mark that encode_lossy
    // wrote.
    const Decoded d = detect_encoding(*bytes, default_encoding());
    EXPECT_EQ(d.encoding->name, name);
    EXPECT_TRUE(d.bom);
    EXPECT_EQ(d.text, text) << name;
  }
}

TEST(Encode, UnrepresentableCharactersAreReportedAndReplaced) {
  const auto checked = encode_checked("a\xE2\x82\xAC" "b", row("ASCII"), false);
  ASSERT_FALSE(checked);
  const auto& unrep = std::get<Unrepresentable>(checked.error());
  EXPECT_EQ(unrep.count, 1u);
  // Offsets count bytes of the UTF-8 text. The euro sign starts at 1 and takes three bytes, yet
  // counts as one character.
  EXPECT_EQ(unrep.first_offset, 1u);
  EXPECT_EQ(display_text(checked.error()), "1 character(s) cannot be represented, the first at byte 1");
  EXPECT_EQ(*encode_lossy("a\xE2\x82\xAC" "b", row("ASCII"), false), vec("a?b"));
  // On this EBCDIC page a, ? and b are 81, 6F and 82, so the substitute must be encoded for the
  // page and not written as ASCII 3F.
  EXPECT_EQ(*encode_lossy("a\xE2\x82\xAC" "b", row("CP37"), false), (Vec{0x81, 0x6F, 0x82}));

  const auto without = encode_text("\xE2\x82\xAC" "x\xF0\x9F\x98\x80", row("ISO-8859-1"), false, false);
  EXPECT_EQ(without->bytes, vec("x"));
  // The euro sign covers offsets 0 to 2 and x is at 3, which puts the second missing character at
  // 4.
  EXPECT_EQ(without->unencodable, (std::vector<std::size_t>{0, 4}));
  EXPECT_EQ(*find_unencodable("\xE2\x82\xAC" "x\xF0\x9F\x98\x80", row("ISO-8859-1")),
            (std::vector<std::size_t>{0, 4}));
  EXPECT_TRUE(find_unencodable("plain", row("CP437"))->empty());

  const auto three = encode_checked("\xCE\xA9\xCE\xA9\xCE\xA9", row("WIN-1252"), false);
  EXPECT_EQ(display_text(three.error()), "3 character(s) cannot be represented, the first at byte 0");
}

TEST(Encode, ReverseTablesLetTheLowestByteWin) {
  // CP875 decodes seven bytes to U+001A, of which 0x3F is the lowest.
  EXPECT_EQ(*encode_lossy("\x1A", row("CP875"), false), (Vec{0x3F}));
  EXPECT_EQ(*encode_lossy("\n\xC2\x85", row("CP37"), false), (Vec{0x25, 0x15}));
  EXPECT_EQ(*encode_lossy("\n\xC2\x85", row("CP37-SW"), false), (Vec{0x15, 0x25}));
  // Every character of every page encodes back to its lowest byte.
  for (const auto& r : encodings()) {
    if (r.kind != EncodingKind::SingleByte) continue;
    const auto& table = *r.table;
    std::string text;
    Vec want;
    for (int b = 0; b < 256; ++b) {
      // 0xFFFF marks a byte without a character; decoding it would give U+FFFD, which has no byte
      // to go back to.
      if (table[b] == 0xFFFF) continue;
      // The search needs no bound, because it stops at b itself at the latest.
      int lowest = 0;
      while (table[lowest] != table[b]) ++lowest;
      const auto byte = static_cast<std::uint8_t>(b);
      text += decode_text(std::span(&byte, 1), r).text;
      want.push_back(static_cast<std::uint8_t>(lowest));
    }
    // Asks for a mark as well. The expected bytes hold none, so a page that wrote one would fail
    // here.
    const auto got = encode_checked(text, r, true);
    ASSERT_TRUE(got) << r.name;
    EXPECT_EQ(*got, want) << r.name;
  }
}

TEST(Encode, ReplacementByteIsTheQuestionMarkOfThePage) {
  for (const auto& r : encodings()) {
    if (r.kind != EncodingKind::SingleByte) continue;
    const bool ebcdic = r.description.find("EBCDIC") != std::string_view::npos;
    // The character is on none of these pages, so the single byte that comes out is the
    // substitute: 6F where the description says EBCDIC, else 3F.
    EXPECT_EQ(*encode_lossy("\xF0\x9F\x98\x80", r, false), (Vec{static_cast<std::uint8_t>(ebcdic ? 0x6F : 0x3F)}))
        << r.name;
  }
}

TEST(Encode, RefusedRowsGiveTheirReason) {
  const auto iscii = encode_checked("a", row("CP57002"), false);
  ASSERT_FALSE(iscii);
  EXPECT_EQ(display_text(iscii.error()),
            "CP57002 is not available: ISCII is not implemented: no ISCII converter is available.");
}

// A stateful encoder of our own for the loop: Latin-1 where "\x0E" shifts into a state in which
// every character is written with a 0x80 prefix, so the loop must keep feeding the same encoder.
class ShiftingLatin1 final : public Encoder {
public:
  EncodeStep encode(std::string_view text, std::span<std::uint8_t> out, bool last) override {
    EncodeStep step;
    while (step.read < text.size()) {
      const auto c = static_cast<unsigned char>(text[step.read]);
      char32_t cp = c;
      std::size_t len = 1;
      if (c >= 0xC0) {
        // For C3 A9 this is (0x03 << 6) | 0x29 = 0xE9. The next byte is read unchecked, so the
        // text must be valid UTF-8 that does not end inside a character.
        cp = ((c & 0x1F) << 6) | (static_cast<unsigned char>(text[step.read + 1]) & 0x3F);
        len = 2;
        if (c >= 0xE0) {
          // Passes the whole character before reporting it. For the euro sign at offset 4, read
          // then stands at 7 within the text, so the loop has to step back by the character's
          // length to record 4.
          step.read += 3;
          step.status = EncodeStep::Status::Unmappable;
          step.unmappable = 0x20AC;
          return step;
        }
      }
      const std::size_t need = shifted_ ? 2 : 1;
      // Returns with the character unread and unwritten, so the loop can offer it again with a
      // larger buffer.
      if (out.size() - step.written < need + 1) {
        step.status = EncodeStep::Status::OutputFull;
        return step;
      }
      if (cp == 0x0E) {
        shifted_ = true;
      } else {
        if (shifted_) out[step.written++] = 0x80;
        out[step.written++] = static_cast<std::uint8_t>(cp);
      }
      step.read += len;
    }
    // The closing byte is due only once the text is finished. If it does not fit, the state is
    // kept, and a further call with no text left writes just this byte.
    if (last && shifted_) {
      if (out.size() - step.written < 1) {
        step.status = EncodeStep::Status::OutputFull;
        return step;
      }
      out[step.written++] = 0x0F;
      // Cleared so that another final call does not write the closing byte twice.
      shifted_ = false;
    }
    step.status = EncodeStep::Status::InputEmpty;
    return step;
  }

private:
  bool shifted_ = false;
};

TEST(DriveEncoder, RecordsOffsetsAndFeedsTheSubstituteInTheCurrentState) {
  const std::string text = "a\x0E\xC3\xA9\xE2\x82\xAC" "b\xE2\x82\xAC";
  for (bool replace : {false, true}) {
    ShiftingLatin1 encoder;
    Vec out;
    std::vector<std::size_t> offsets;
    drive_encoder(encoder, text, replace, out, offsets);
    EXPECT_EQ(offsets, (std::vector<std::size_t>{4, 8}));
    // The substitute also carries the 0x80 prefix, which shows that it went through the same
    // shifted encoder. The closing 0x0F appears once, after the last substitute.
    const Vec want = replace ? Vec{'a', 0x80, 0xE9, 0x80, '?', 0x80, 'b', 0x80, '?', 0x0F}
                             : Vec{'a', 0x80, 0xE9, 0x80, 'b', 0x0F};
    EXPECT_EQ(out, want) << replace;
  }
}

}  // namespace
}  // namespace penwright::io
