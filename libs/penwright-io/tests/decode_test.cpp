// Detection, byte-order marks, decoding with its first_bad positions, and line endings.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <vector>
#include <string>

#include "encoding_row.hpp"
#include "oracle.hpp"
#include "penwright-io/codec.hpp"
#include "penwright-io/encoding.hpp"

namespace penwright::io {
namespace {

using testing::bytes_of;
using testing::row;

// Checks the decoding side of the codec on small byte strings whose results can be worked out by
// hand, and on random ones judged by Python. Raw bytes and an encoding name go through two thin
// wrappers, which look the row up and abort on an unknown name. What comes back is compared field
// by field: the text as UTF-8, the mark and loss flags, the line ending and the input offset of
// the first error. A small decoder defined near the end exercises the driving loop without a real
// converter behind it.
Decoded detect(std::string_view bytes, std::string_view fallback = "UTF-8") {
  return detect_encoding(bytes_of(bytes), row(fallback));
}

Decoded decode(std::string_view bytes, std::string_view name) { return decode_text(bytes_of(bytes), row(name)); }

std::string hex_of(std::string_view s) {
  std::string out;
  for (unsigned char ch : s) {
    out += "0123456789abcdef"[ch >> 4];
    out += "0123456789abcdef"[ch & 15];
  }
  return out;
}

// The UTF-32LE mark FF FE 00 00 begins with the UTF-16LE mark FF FE. If the shorter one were tried
// first, the first case would come out as UTF-16LE text of NUL, A, NUL.
TEST(DetectEncoding, MarksComeFirstAndUtf32BeforeUtf16) {
  struct Case {
    std::string_view bytes;
    std::string_view encoding;
    std::string_view text;
  };
  using namespace std::string_view_literals;
  // The sv suffix takes the length from the literal. Through a const char* the UTF-32BE case would
  // end at its first zero byte and be empty.
  const Case cases[] = {
      {"\xFF\xFE\x00\x00\x41\x00\x00\x00"sv, "UTF-32LE", "A"},
      {"\x00\x00\xFE\xFF\x00\x00\x00\x41"sv, "UTF-32BE", "A"},
      {"\xFF\xFE\x41\x00"sv, "UTF-16LE", "A"},
      {"\xFE\xFF\x00\x41"sv, "UTF-16BE", "A"},
      {"\xEF\xBB\xBF"sv, "UTF-8", ""},
      {"\xFF\xFE"sv, "UTF-16LE", ""},
      {"\xEF\xBB\xBF\xEF\xBB\xBF" "a"sv, "UTF-8", "\xEF\xBB\xBF" "a"},  // a second mark stays text
  };
  for (const auto& c : cases) {
    // FF FE is not valid UTF-8, so a missed mark would end at this fallback and show up as a wrong
    // encoding name.
    const Decoded d = detect(c.bytes, "WIN-1252");
    EXPECT_EQ(d.encoding->name, c.encoding);
    EXPECT_TRUE(d.bom);
    EXPECT_FALSE(d.lossy);
    EXPECT_EQ(d.text, c.text);
  }
}

TEST(DetectEncoding, ValidUtf8NeverReachesTheFallback) {
  // C3 A9 also decodes in WIN-1252, as two characters, so only the order of the checks makes this
  // come out as one é.
  const Decoded d = detect("caf\xC3\xA9\r\n", "WIN-1252");
  EXPECT_EQ(d.encoding->name, "UTF-8");
  EXPECT_EQ(d.text, "caf\xC3\xA9\r\n");
  EXPECT_FALSE(d.bom);
  EXPECT_EQ(d.line_ending, LineEnding::Crlf);
  EXPECT_EQ(detect("").encoding->name, "UTF-8");
}

// An empty file's buffer has no data pointer; the scanners must not pass it on to memchr or memcpy.
TEST(DetectEncoding, EmptyInputWithoutADataPointer) {
  const Bytes none;
  // Guards the premise: with a non-null pointer the checks below would no longer cover the case
  // they are here for.
  ASSERT_EQ(none.data(), nullptr);
  EXPECT_TRUE(is_valid_utf8(none));
  EXPECT_EQ(detect_line_ending(std::string_view()), std::nullopt);
  const Decoded d = detect_encoding(none, default_encoding());
  EXPECT_EQ(d.text, "");
  EXPECT_EQ(d.line_ending, std::nullopt);
  EXPECT_EQ(decode_text(none, default_encoding()).text, "");
}

TEST(DetectEncoding, InvalidUtf8UsesAUsableFallbackElseLossyUtf8) {
  // The literal is split because B is a hex digit and would otherwise be read as part of the \x80
  // escape.
  const Decoded latin = detect("A\x80" "B", "WIN-1252");
  EXPECT_EQ(latin.encoding->name, "WIN-1252");
  EXPECT_EQ(latin.text, "A\xE2\x82\xAC" "B");
  EXPECT_FALSE(latin.lossy);

  // The default fallback name of older settings.
  const Decoded aliased = detect_encoding(bytes_of("\xE9t\xE9"), *find_encoding("CP1252"));
  EXPECT_EQ(aliased.text, "\xC3\xA9t\xC3\xA9");
  EXPECT_FALSE(aliased.lossy);

  // UTF-8 has already failed on these bytes, and the registry marks the other two rows as
  // unavailable. In all three cases the result is UTF-8 with the stray 0x80 at offset 1 replaced
  // by U+FFFD.
  for (std::string_view fallback : {"UTF-8", "CP57009", "ISO-2022-2004"}) {
    const Decoded d = detect("A\x80" "B", fallback);
    EXPECT_EQ(d.encoding->name, "UTF-8") << fallback;
    EXPECT_EQ(d.text, "A\xEF\xBF\xBD" "B");
    EXPECT_TRUE(d.lossy);
    EXPECT_EQ(d.first_bad, 1u);
  }
}

TEST(DecodeText, MarkHandlingAndOffsets) {
  using namespace std::string_view_literals;
  // The mark fills offsets 0 to 2 and A is at 3, so the bad FF is at 4. Offsets refer to the input
  // as given, not to the text after the mark is dropped.
  const Decoded a = decode("\xEF\xBB\xBF\x41\xFF"sv, "UTF-8");
  EXPECT_EQ(a.text, "A\xEF\xBF\xBD");
  EXPECT_TRUE(a.bom);
  EXPECT_EQ(a.first_bad, 4u) << "the mark counts";

  // Only the mark of the requested encoding is dropped. Read as UTF-8, FF and FE are two separate
  // errors, and the final zero byte stays in the text as a NUL.
  const Decoded b = decode("\xFF\xFE\x41\x00"sv, "UTF-8");
  EXPECT_EQ(b.text, "\xEF\xBF\xBD\xEF\xBF\xBD" "A"sv "\0"sv);
  EXPECT_FALSE(b.bom);
  EXPECT_EQ(b.first_bad, 0u);

  // The second unit is 0x110000, one past the last code point, at offset 4. The lone 0x41 at the
  // end is a cut-off unit and adds one more U+FFFD.
  const Decoded c = decode("\x00\x00\x00\x41\x00\x11\x00\x00\x41"sv, "UTF-32BE");
  EXPECT_EQ(c.text, "A\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(c.first_bad, 4u);

  // Four bytes of mark and four of A put the surrogate 0xD800, which UTF-32 does not allow, at
  // offset 8.
  const Decoded d = decode("\xFF\xFE\x00\x00\x41\x00\x00\x00\x00\xD8\x00\x00"sv, "UTF-32LE");
  EXPECT_EQ(d.text, "A\xEF\xBF\xBD");
  EXPECT_EQ(d.first_bad, 8u);

  const Decoded e = decode("\xFE\xFF\x00\x41\xDC\x00"sv, "UTF-16BE");
  EXPECT_TRUE(e.bom);
  EXPECT_EQ(e.text, "A\xEF\xBF\xBD");
  EXPECT_EQ(e.first_bad, 4u);

  // Four ASCII letters make the units 0x6C70 and 0x6961. Neither is a surrogate, so the wrong
  // guess of encoding still decodes without loss.
  const Decoded clean = decode("plai", "UTF-16LE");
  EXPECT_FALSE(clean.lossy);
  EXPECT_EQ(clean.first_bad, std::nullopt);
}

TEST(DecodeText, Utf32ErrorsPerUnitAndOneForTheTail) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view bytes;
    std::string_view text;
    std::optional<std::size_t> first_bad;
  };
  // In the third case 0x110000 and 0xDC00 are whole units and give one U+FFFD each, while the two
  // bytes left after A give a single one together.
  const Case cases[] = {
      {"\x41\x00\x00\x00\x42"sv, "A\xEF\xBF\xBD", 4},
      {"\x41\x00\x00"sv, "\xEF\xBF\xBD", 0},
      {"\x00\x00\x11\x00\x00\xDC\x00\x00\x41\x00\x00\x00\x01\x02"sv, "\xEF\xBF\xBD\xEF\xBF\xBD" "A\xEF\xBF\xBD", 0},
      {"\x00\xF6\x01\x00"sv, "\xF0\x9F\x98\x80", std::nullopt},
      {""sv, "", std::nullopt},
  };
  for (const auto& c : cases) {
    const Decoded d = decode(c.bytes, "UTF-32LE");
    EXPECT_EQ(d.text, c.text);
    EXPECT_EQ(d.first_bad, c.first_bad);
    EXPECT_EQ(d.lossy, c.first_bad.has_value());
  }
}

// Short inputs biased towards the bytes that make and break sequences, compared with Python's
// decoders, which split errors the same way as the Encoding Standard.
TEST(DecodeText, MalformedUtf8AndUtf16SplitLikePython) {
  // Holds the limits of UTF-8 second bytes (8F and 90, 9F and A0), bytes that can never occur in
  // it (C0, F5, FF), and the high bytes that make UTF-16 surrogates (D8 to DF).
  const unsigned char alphabet[] = {0x41, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xE1,
                                    0xED, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF, 0x00, 0xD8, 0xDB, 0xDC, 0xDF};
  // The seed is fixed and mt19937 is fully specified, so a failure comes back with the same inputs
  // on every run.
  std::mt19937 rng(20240611);
  std::vector<std::string> inputs;
  for (int i = 0; i < 600; ++i) {
    // Lengths run from 0 to 8, so empty input is among the cases.
    std::string s(rng() % 9, '\0');
    for (auto& ch : s) ch = static_cast<char>(alphabet[rng() % std::size(alphabet)]);
    inputs.push_back(s);
  }
  // Longer ones put the bad bytes across the boundaries of 16- and 32-byte blocks and of the groups
  // of four blocks checked at once, between valid sequences; some have just one bad byte.
  const std::string_view valid[] = {"abcdefgh", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xED\x9F\xBF"};
  for (int i = 0; i < 400; ++i) {
    // The first 300 inputs aim at 20 to 59 bytes and the last 100 at 100 to 399. Appending whole
    // sequences can overshoot by up to three bytes.
    const std::size_t length = i < 300 ? 20 + rng() % 40 : 100 + rng() % 300;
    // The last 50 inputs get a bad byte in about one of 200 picks, which leaves long valid
    // stretches around it.
    const unsigned bad_one_in = i < 350 ? 4 : 200;
    std::string s;
    while (s.size() < length) {
      if (rng() % bad_one_in == 0) {
        s += static_cast<char>(alphabet[rng() % std::size(alphabet)]);
      } else {
        s += valid[rng() % std::size(valid)];
      }
    }
    inputs.push_back(s);
  }
  testing::TempDir dir;
  std::string hex;
  // One line of hex per input keeps zero bytes and line breaks in the data from upsetting the
  // script's line loop. An empty input becomes a blank line, which fromhex turns into no bytes.
  for (const auto& s : inputs) hex += hex_of(s) + "\n";
  const std::string in = dir.write("cases.txt", hex);
  // The handler notes where each error starts, puts in one U+FFFD and resumes at the error's end,
  // so Python's own splitting decides how many replacements appear. The list is cleared before
  // each codec, and -1 stands for no error.
  const std::string script = dir.write("oracle.py", R"(import codecs, sys
first = []
def record(e):
    first.append(e.start)
    return ("\ufffd", e.end)
codecs.register_error("record", record)
for line in open(sys.argv[1]):
    data = bytes.fromhex(line.strip())
    for codec in ("utf-8", "utf-16-le", "utf-16-be"):
        first.clear()
        text = data.decode(codec, "record")
        print("x" + text.encode("utf-8", "surrogatepass").hex(), first[0] if first else -1)
)");
  const auto result = testing::run("python3 " + script + " " + in);
  ASSERT_EQ(result.status, 0) << "python3 is needed as the oracle";
  std::istringstream lines(result.out);
  std::size_t checked = 0;
  for (const auto& s : inputs) {
    // Must keep the order of the codec tuple in the script, because answers are matched to cases
    // by position alone.
    for (std::string_view name : {"UTF-8", "UTF-16LE", "UTF-16BE"}) {
      std::string want_hex;
      long want_first = 0;
      // Read before the mark check, so that a skipped case still uses up its answer; otherwise all
      // later comparisons would be off by one. The x before the hex keeps an empty text from
      // vanishing as a token.
      ASSERT_TRUE(lines >> want_hex >> want_first);
      const Bytes mark = byte_order_mark(row(name).kind);
      // decode_text drops a matching mark, whereas these Python codecs keep it as U+FEFF, so the
      // two would differ without either being wrong.
      if (s.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes_of(s).begin())) continue;
      const Decoded d = decode(s, name);
      EXPECT_EQ("x" + hex_of(d.text), want_hex) << name << " of " << hex_of(s);
      EXPECT_EQ(d.first_bad ? static_cast<long>(*d.first_bad) : -1, want_first) << name << " of " << hex_of(s);
      ++checked;
    }
  }
  // 1000 inputs in three encodings give 3000 pairs, so the skip above may drop fewer than 300 of
  // them.
  EXPECT_GT(checked, 2700u);
}

TEST(DecodeText, Utf16PairsAndUnpairedSurrogates) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view bytes;  // little-endian
    std::string_view text;
    std::optional<std::size_t> first_bad;
  };
  // D83D DE00 is 0x10000 + (0x3D << 10) + 0x200 = U+1F600. In the third case the first D800 is the
  // error and the second still pairs with DC00 to give U+10000, so a failed lead must not swallow
  // the unit after it.
  const Case cases[] = {
      {"\x3D\xD8\x00\xDE"sv, "\xF0\x9F\x98\x80", std::nullopt},
      {"\x41\x00\x00\xD8\x41\x00"sv, "A\xEF\xBF\xBD" "A", 2},     // lead then a plain unit
      {"\x00\xD8\x00\xD8\x00\xDC"sv, "\xEF\xBF\xBD\xF0\x90\x80\x80", 0},
      {"\x41\x00\x00\xD8\x41"sv, "A\xEF\xBF\xBD", 2},          // lead and an odd byte: one error
      {"\x41\x00\x00\xDC"sv, "A\xEF\xBF\xBD", 2},
      {"\x41\x00\x42"sv, "A\xEF\xBF\xBD", 2},
  };
  for (const auto& c : cases) {
    const Decoded d = decode(c.bytes, "UTF-16LE");
    EXPECT_EQ(d.text, c.text);
    EXPECT_EQ(d.first_bad, c.first_bad);
  }
}

TEST(DecodeText, SingleBytePagesAndUnusableRows) {
  using namespace std::string_view_literals;
  EXPECT_EQ(decode("\x15"sv, "CP37").text, "\xC2\x85");
  EXPECT_EQ(decode("\x15"sv, "CP37-SW").text, "\n");
  EXPECT_EQ(decode("\x80"sv, "WIN-1252").text, "\xE2\x82\xAC");
  const Decoded old = decode("ab\x80"sv, "WIN-1252-old");
  EXPECT_EQ(old.text, "ab\xEF\xBF\xBD");
  EXPECT_EQ(old.first_bad, 2u);
  // In CP37 these bytes are A, a, ä, LF and NEL. The line ending is judged on the decoded text:
  // the input has no 0x0A byte, and its LF is 0x25.
  const Decoded ebcdic = decode("\xC1\x81" "C\x25\x15"sv, "CP37");
  EXPECT_EQ(ebcdic.text, "Aa\xC3\xA4\n\xC2\x85");
  EXPECT_EQ(ebcdic.line_ending, LineEnding::Lf);
  EXPECT_EQ(decode(""sv, "CP437").text, "");
  // A long run crosses the word-at-a-time paths.
  std::string mixed;
  for (int i = 0; i < 100; ++i) mixed += "abcdefghij\xE9";
  // Each group of ten letters and an E9 grows from 11 to 12 bytes, as é takes two in UTF-8, so 100
  // groups give 1200.
  EXPECT_EQ(decode(mixed, "ISO-8859-1").text.size(), 1200u);
  EXPECT_FALSE(decode(mixed, "ISO-8859-1").lossy);
  EXPECT_EQ(decode(mixed, "ASCII").first_bad, 10u);

  // Unusable rows read as UTF-8; East Asian converters report their own first error.
  const Decoded unavailable = decode("\xC3\xA9", "CP57002");
  EXPECT_EQ(unavailable.text, "\xC3\xA9");
  EXPECT_FALSE(unavailable.lossy);
  // FF is an error of one byte, and the converter has to pick up again at D6 D0 to find the
  // Chinese character.
  const Decoded cjk = decode("ok\xFF\xD6\xD0", "GB2312");
  EXPECT_EQ(cjk.text, "ok\xEF\xBF\xBD\xE4\xB8\xAD");
  EXPECT_EQ(cjk.first_bad, 2u);
  EXPECT_FALSE(decode("ok", "GB2312").lossy);
}

TEST(LooksBinary, ZeroBytesInTheFirst8192UnlessAUnicodeMark) {
  std::string late(8193, 'a');
  // Index 8192 is the first byte outside the window; 8191 below is the last one inside it.
  late[8192] = '\0';
  EXPECT_FALSE(looks_binary(bytes_of(late)));
  std::string early(8192, 'a');
  early[8191] = '\0';
  EXPECT_TRUE(looks_binary(bytes_of(early)));
  using namespace std::string_view_literals;
  EXPECT_FALSE(looks_binary(bytes_of("\xFE\xFF\x00\x41"sv)));
  EXPECT_FALSE(looks_binary(bytes_of("\x00\x00\xFE\xFF\x00\x00\x00\x41"sv)));
  // Reads either as the UTF-32LE mark alone or as the UTF-16LE mark and a NUL; it is text both
  // ways.
  EXPECT_FALSE(looks_binary(bytes_of("\xFF\xFE\x00\x00"sv)));
  EXPECT_TRUE(looks_binary(bytes_of("\x00"sv)));
  // UTF-8 text has no need of zero bytes, so its mark does not excuse them.
  EXPECT_TRUE(looks_binary(bytes_of("\xEF\xBB\xBF\x00"sv)));
  EXPECT_FALSE(looks_binary(bytes_of(""sv)));
}

TEST(DetectLineEnding, FirstBreakDecides) {
  EXPECT_EQ(detect_line_ending("a\r\nb\nc"), LineEnding::Crlf);
  EXPECT_EQ(detect_line_ending("a\rb"), LineEnding::Cr);
  EXPECT_EQ(detect_line_ending("a\r"), LineEnding::Cr);
  EXPECT_EQ(detect_line_ending("a\nb\r\n"), LineEnding::Lf);
  // NEL, the line separator U+2028 and form feed do not count as line breaks here.
  EXPECT_EQ(detect_line_ending("abc\xC2\x85\xE2\x80\xA8\f"), std::nullopt);
}

// Widens every byte to a four-byte character and calls 0xFF malformed. It gives no bound, so the
// driving loop has to grow the output past its guess of three bytes a byte.
class Widening final : public Decoder {
public:
  std::optional<std::size_t> max_utf8_length(std::size_t) const override { return std::nullopt; }
  DecodeStep decode(std::span<const std::uint8_t> input, std::span<char> output, bool) override {
    DecodeStep step;
    for (; step.read < input.size(); ++step.read) {
      if (input[step.read] == 0xFF) {
        // The bad byte is counted as read before returning, so the next call starts after it
        // rather than meeting it again.
        ++step.read;
        step.status = DecodeStep::Status::Malformed;
        step.malformed_length = 1;
        return step;
      }
      // Tested before anything is written, and the byte stays unread, so the next call with more
      // room handles it afresh. A character is never written in part.
      if (output.size() - step.written < 4) {
        step.status = DecodeStep::Status::OutputFull;
        return step;
      }
      std::memcpy(output.data() + step.written, "\xF0\x9F\x98\x80", 4);
      step.written += 4;
    }
    return step;
  }
};

TEST(DriveDecoder, GrowsPastItsGuessAndReplacesEachBadSequence) {
  // 4998 good bytes give four bytes each and two bad ones three each, 19998 in all against a first
  // guess of 15000. The second bad byte is the very last, so an error with no input after it is
  // covered too.
  std::vector<std::uint8_t> input(5000, 'a');
  input[10] = input[4999] = 0xFF;
  Widening decoder;
  const auto run = drive_decoder(decoder, input);
  std::string want;
  for (auto b : input) want += b == 0xFF ? "\xEF\xBF\xBD" : "\xF0\x9F\x98\x80";
  EXPECT_EQ(run.text, want);
  EXPECT_EQ(run.first_bad, 10u);
}

}  // namespace
}  // namespace penwright::io
