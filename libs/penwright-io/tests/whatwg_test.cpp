// The Standard rows' codecs: encoding_rs's test vectors, error positions, streaming and shift states.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "encoding_row.hpp"
#include "oracle.hpp"
#include "penwright-io/codec.hpp"
#include "penwright-io/encoding.hpp"

namespace penwright::io {
namespace {

using testing::bytes_of;
using testing::row;

std::string as_string(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Debian's librust-encoding-rs-dev, installed by tools/bootstrap.
const std::filesystem::path kVectors = "/usr/share/cargo/registry/encoding_rs-0.8.31/src/test_data";

std::string slurp(const std::string& name) {
  std::ifstream in(kVectors / name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(StandardCodecs, EncodingRsTestVectors) {
  if (!std::filesystem::is_directory(kVectors)) {
    FAIL() << "the encoding_rs test vectors are missing: run tools/bootstrap (librust-encoding-rs-dev)";
  }
  struct Case {
    std::string_view stem;
    std::string_view row;
    bool encode;
  };
  const Case cases[] = {
      {"big5", "CP950", true},         {"euc_kr", "CP949", true},    {"gb18030", "GB18030", true},
      {"iso_2022_jp", "ISO-2022-JP", true}, {"jis0208", "CP51932", true}, {"jis0212", "CP51932", false},
      {"shift_jis", "CP932", true},
  };
  for (const auto& c : cases) {
    const std::string stem(c.stem);
    const Decoded decoded = decode_text(bytes_of(slurp(stem + "_in.txt")), row(c.row));
    EXPECT_TRUE(decoded.text == slurp(stem + "_in_ref.txt")) << stem << " decoding";
    if (!c.encode) continue;
    const auto encoded = encode_checked(slurp(stem + "_out.txt"), row(c.row), false);
    ASSERT_TRUE(encoded) << stem;
    EXPECT_TRUE(as_string(*encoded) == slurp(stem + "_out_ref.txt")) << stem << " encoding";
  }
}

// Where each codec puts the first bad sequence (as encoding_rs reports it) and what it makes of it.
TEST(StandardCodecs, MalformedSequencesAndFirstBad) {
  struct Case {
    std::string_view row;
    std::string_view bytes;
    std::string_view text;
    std::size_t first_bad;
  };
  const Case cases[] = {
      // A lead byte before an ASCII byte: one error, and the ASCII byte is read again.
      {"CP932", "a\x81 ", "a\xEF\xBF\xBD ", 1},
      {"CP932", "ab\x81\x7F", "ab\xEF\xBF\xBD\x7F", 2},
      {"CP932", "\xA0", "\xEF\xBF\xBD", 0},
      {"CP932", "x\xF0\x40", "x\xEE\x80\x80", 99},  // user-defined area: U+E000, so no error
      {"CP932", "\x85\x40", "\xEF\xBF\xBD@", 0},    // a pair without a character, its ASCII trail read again
      {"CP932", "\x85\x81", "\xEF\xBF\xBD", 0},     // ... and with a non-ASCII trail both bytes are one error
      {"CP932", "abc\x82", "abc\xEF\xBF\xBD", 3},
      {"CP950", "\x88\x62\x88\x64", "\xC3\x8A\xCC\x84\xC3\x8A\xCC\x8C", 99},
      {"CP950", "z\x80", "z\xEF\xBF\xBD", 1},
      {"CP949", "\xB0\xA1\xB0", "\xEA\xB0\x80\xEF\xBF\xBD", 2},
      {"CP949", "\xFF\xB0\xA1", "\xEF\xBF\xBD\xEA\xB0\x80", 0},
      {"GB18030", "\x80\xA6\xD9", "\xE2\x82\xAC\xEE\x9E\x8D", 99},  // the index revision with U+E78D
      {"GB18030", "\x81\x30\x81\x30", "\xC2\x80", 99},
      {"GB18030", "\x90\x30\x81\x30", "\xF0\x90\x80\x80", 99},
      {"GB18030", "\x84\x31\xA5\x30", "\xEF\xBF\xBD", 0},  // past the last BMP range
      {"GB18030", "ab\x81\x30" "A", "ab\xEF\xBF\xBD" "0A", 2},
      {"GB18030", "ab\x81\x30\x81 ", "ab\xEF\xBF\xBD" "0\xEF\xBF\xBD ", 2},
      {"GB18030", "\x81\x30\x81", "\xEF\xBF\xBD", 0},
      {"CP936", "\x80", "\xE2\x82\xAC", 99},
      {"CP51932", "\x8E\xB1\x8F\xB0\xA1", "\xEF\xBD\xB1\xE4\xB8\x82", 99},
      {"CP51932", "a\x8F\xB0" "A", "a\xEF\xBF\xBD" "A", 1},
      {"CP51932", "a\x8F\xB0\x80", "a\xEF\xBF\xBD", 1},
      {"CP51932", "a\x8F", "a\xEF\xBF\xBD", 1},
      {"ISO-2022-JP", "a\x1B$B\x30\x21\x1B(Bb", "a\xE4\xBA\x9C" "b", 99},
      {"ISO-2022-JP", "a\x1B(J\\~", "a\xC2\xA5\xE2\x80\xBE", 99},
      {"ISO-2022-JP", "\x1B(I\x31", "\xEF\xBD\xB1", 99},
      {"ISO-2022-JP", "ab\x1B(Bc", "abc", 99},
      // Two escape sequences in a row: the first was pointless and is the error.
      {"ISO-2022-JP", "ab\x1B$B\x1B(Bc", "ab\xEF\xBF\xBD" "c", 2},
      // An unknown escape: the lone ESC is the error and the two bytes after it are read again.
      {"ISO-2022-JP", "ab\x1B(Zc", "ab\xEF\xBF\xBD(Zc", 2},
      {"ISO-2022-JP", "ab\x1B" "c", "ab\xEF\xBF\xBD" "c", 2},
      {"ISO-2022-JP", "ab\x1B$", "ab\xEF\xBF\xBD$", 2},
      {"ISO-2022-JP", "\x1B$B\x30\x1B(Ba", "\xEF\xBF\xBD" "a", 3},
      {"ISO-2022-JP", "\x1B$B\x30", "\xEF\xBF\xBD", 3},
      {"ISO-2022-JP", "a\x0E" "b", "a\xEF\xBF\xBD" "b", 1},
  };
  for (const auto& c : cases) {
    const Decoded d = decode_text(bytes_of(c.bytes), row(c.row));
    EXPECT_EQ(d.text, c.text) << c.row << " " << testing::hex(c.bytes);
    if (c.first_bad == 99) {
      EXPECT_FALSE(d.lossy) << c.row << " " << testing::hex(c.bytes);
    } else {
      EXPECT_EQ(d.first_bad, c.first_bad) << c.row << " " << testing::hex(c.bytes);
    }
  }
}

// A decoder fed one byte at a time, `last` only with the final (empty) call, gives the same text.
TEST(StandardCodecs, StateCarriesAcrossCalls) {
  const std::pair<StandardCodec, std::string_view> cases[] = {
      {StandardCodec::ShiftJis, "a\x82\xA0\x81" "A\xB1\x88\x9F"},
      {StandardCodec::Big5, "\x88\x62\xA4\x40\xA4" "a"},
      {StandardCodec::EucKr, "\xB0\xA1\xB0" "a\xFF"},
      {StandardCodec::Gb18030, "\x81\x30\x81\x30\x81\x30" "A\x81\x30\x81" "B\xA6\xD9\x81"},
      {StandardCodec::EucJp, "\x8F\xB0\xA1\x8E\xB1\x8F\xB0" "A\xA4\xA2"},
      {StandardCodec::Iso2022Jp, "\x1B$B\x30\x21\x1B(Zq\x1B$B\x1B(B\x1B$"},
  };
  for (const auto& [codec, bytes] : cases) {
    auto whole = make_standard_decoder(codec);
    const auto expected = drive_decoder(*whole, bytes_of(bytes));
    auto decoder = make_standard_decoder(codec);
    std::string text;
    std::optional<std::size_t> first_bad;
    std::size_t read = 0;
    char out[64];
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
      const auto one = bytes_of(bytes.substr(i, i < bytes.size() ? 1 : 0));
      std::size_t used = 0;
      for (;;) {
        const auto step = decoder->decode(one.subspan(used), out, i == bytes.size());
        used += step.read;
        read += step.read;
        text.append(out, step.written);
        if (step.status == DecodeStep::Status::InputEmpty) break;
        if (!first_bad) first_bad = read - step.malformed_length - step.consumed_after;
        text += "\xEF\xBF\xBD";
      }
    }
    EXPECT_EQ(text, expected.text) << standard_codec_name(codec);
    EXPECT_EQ(first_bad, expected.first_bad) << standard_codec_name(codec);
  }
}

TEST(StandardCodecs, EncodersFollowTheStandard) {
  struct Case {
    std::string_view row;
    std::string_view text;
    std::string_view bytes;
  };
  const Case cases[] = {
      {"CP932", "\xC2\xA5\xE2\x80\xBE\xEF\xBD\xB1\xE2\x88\x92\xC2\x80", "\x5C\x7E\xB1\x81\x7C\x80"},
      {"CP932", "\xE2\x85\xB0", "\xFA\x40"},  // IBM extension, not NEC's selection
      {"CP51932", "\xE2\x85\xB0\xEF\xBD\xB1", "\xFC\xF1\x8E\xB1"},
      {"CP950", "\xE2\x95\x90\xE5\x8D\x81\xF0\xA0\x82\x8A", "\xF9\xF9\xA4\x51\xC8\x7C"},  // U+2550 takes its last pointer
      {"GB18030", "\xC2\x80\xEE\x9F\x87\xF0\x90\x80\x80\xE2\x82\xAC", "\x81\x30\x81\x30\x81\x35\xF4\x37\x90\x30\x81\x30\xA2\xE3"},
      {"CP936", "\xE2\x82\xAC", "\x80"},
      {"CP949", "\xEA\xB0\x80", "\xB0\xA1"},
      {"ISO-2022-JP", "a\xEF\xBD\xB1\xC2\xA5" "a\\", "a\x1B$B\x25\x22\x1B(J\x5C" "a\x1B(B\\"},
      {"ISO-2022-JP", "\xE4\xBA\x9C", "\x1B$B\x30\x21\x1B(B"},
  };
  for (const auto& c : cases) {
    const auto encoded = encode_checked(c.text, row(c.row), false);
    ASSERT_TRUE(encoded) << c.row << " " << testing::hex(c.text);
    EXPECT_EQ(testing::hex(as_string(*encoded)), testing::hex(c.bytes)) << c.row;
  }
}

TEST(StandardCodecs, UnmappableCharactersAreReportedAtTheirOffsets) {
  // "?" in ASCII between two Japanese characters, with the escapes it needs.
  const auto jp = encode_lossy("\xE4\xBA\x9C\xF0\x9F\x98\x80\xE4\xBA\x9C", row("ISO-2022-JP"), false);
  ASSERT_TRUE(jp);
  EXPECT_EQ(as_string(*jp), "\x1B$B\x30\x21\x1B(B?\x1B$B\x30\x21\x1B(B");
  const auto offsets = find_unencodable("a\x1B\xE4\xBA\x9C\x0E", row("ISO-2022-JP"));
  ASSERT_TRUE(offsets);
  EXPECT_EQ(*offsets, (std::vector<std::size_t>{1, 5}));
  const auto checked = encode_checked("ab\xEE\x97\xA5\xF0\x9F\x98\x80", row("CP936"), false);
  ASSERT_FALSE(checked);
  EXPECT_EQ(display_text(checked.error()), "2 character(s) cannot be represented, the first at byte 2");
  const auto gb = encode_text("\xEE\x97\xA5\xEF\xBD\xB1", row("GB18030"), false, true);
  ASSERT_TRUE(gb);
  EXPECT_EQ(as_string(gb->bytes), "?\x84\x31\x97\x33");
  EXPECT_EQ(gb->unencodable, (std::vector<std::size_t>{0}));
  const auto big5 = find_unencodable("\xC3\x8A\xF0\xA0\x80\x80\xF0\xA0\x82\x8A", row("CP950"));
  ASSERT_TRUE(big5);
  EXPECT_EQ(*big5, (std::vector<std::size_t>{0, 2}));
}

}  // namespace
}  // namespace penwright::io
