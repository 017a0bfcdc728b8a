// Trimming and encoding for a save, checked against Python and iconv.
#include "files/save_encode.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <platform/testing/support.hpp>

namespace penwright::files {
namespace {

using platform::testing::TempDir;

// Runs a shell command and returns the raw bytes of its standard output, which the tests below use
// as the expected encoding. The exit status is not reported, so a command that fails gives a short
// or empty string and shows up as a mismatch in the caller's comparison.
std::string run(const std::string& cmd) {
  std::string out;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  // Appending by length rather than as a C string matters: UTF-16 output has a zero byte in nearly
  // every ASCII character and would be cut at the first one.
  for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  pclose(pipe);
  return out;
}

TEST(SaveEncode, TrimKeepsEveryTerminatorAsPythonDoes) {
  TempDir dir;
  const std::string texts[] = {"a  \r\nb\t", "x \t\ry\t\n\n  \r\n", "none", "", " ", "tail  \n", "\r\n\r\n",
                               "a \xC2\xA0 \n", "form\f \n"};  // a no-break space or a form feed is not trimmed
  // One Python for every text (starting it is the slow part): file t<i> becomes t<i>.out.
  std::string command =
      "python3 -c \"import re,sys\n"
      "for p in sys.argv[1:]: open(p + '.out','wb').write(re.sub(rb'[ \\t]+(?=\\r\\n|\\r|\\n|$)', b'', "
      "open(p,'rb').read()))\"";
  // The output name is derived from the input name, so the loop after the Python run can pair each
  // result with its text by index alone.
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    const auto path = dir / ("t" + std::to_string(i));
    platform::testing::write_text(path, texts[i]);
    command += " '" + path.string() + "'";
  }
  // An assertion, not an expectation: without a successful run there are no .out files for the
  // next loop to read.
  ASSERT_EQ(std::system(command.c_str()), 0) << "python3 is needed as the oracle";
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    const std::string expected = platform::testing::read_text(dir / ("t" + std::to_string(i) + ".out"));
    EXPECT_EQ(trim_trailing_whitespace(texts[i]), expected) << texts[i];
  }
  // One result is spelled out by hand: the blanks before "\r\n" go, the terminator stays, and the
  // tab at the end of the text goes although no terminator follows it.
  EXPECT_EQ(trim_trailing_whitespace("a  \r\nb\t"), "a\r\nb");
}

TEST(SaveEncode, EncodesAsIconvWithTheMark) {
  TempDir dir;
  // The text mixes "\r\n" and "\n", so a conversion that unified line ends would differ from
  // iconv. Its é takes two bytes in UTF-8 and the euro sign three, while Windows-1252 has one byte
  // for each.
  const std::string text = "caf\xC3\xA9\r\n\xE2\x82\xAC\n";
  platform::testing::write_text(dir / "in", text);
  // The encoding is the name given to the code under test and charset is iconv's name for the same
  // thing. The lower-case "utf-16be" also checks that letter case does not matter in a name.
  struct Case {
    std::string_view encoding;
    std::string charset;
    bool bom;
    std::string mark;
  } cases[] = {{"UTF-8", "UTF-8", true, "\xEF\xBB\xBF"},
               {"UTF-16LE", "UTF-16LE", true, "\xFF\xFE"},
               {"utf-16be", "UTF-16BE", false, ""},
               {"WIN-1252", "CP1252", true, ""}};  // a mark only for the Unicode kinds
  for (const Case& c : cases) {
    // With an explicit byte order in the name, iconv writes no byte order mark, so the expected
    // mark is put in front by hand.
    const std::string expected = c.mark + run("iconv -f UTF-8 -t " + c.charset + " '" + (dir / "in").string() + "'");
    auto result = encode_for_save(rope::Rope(text), c.encoding, c.bom, false);
    ASSERT_TRUE(std::holds_alternative<EncodedBytes>(result)) << c.encoding;
    const auto& bytes = std::get<EncodedBytes>(result).bytes;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected) << c.encoding;
  }
}

TEST(SaveEncode, UnencodableCharactersStopOrAreReplaced) {
  // The last argument of encode_for_save decides what happens to the snowmen: false refuses and
  // reports them, true substitutes a character for each.
  const rope::Rope text("one\ntwo \xE2\x98\x83 and \xE2\x98\x83\nthree");  // two snowmen on line 2
  auto stopped = encode_for_save(text, "WIN-1252", false, false);
  ASSERT_TRUE(std::holds_alternative<CannotEncode>(stopped));
  const auto& cannot = std::get<CannotEncode>(stopped);
  // The count covers the whole text, not just the first hit, while the line number, counted from
  // 1, belongs to the first one.
  EXPECT_EQ(cannot.count, 2u);
  EXPECT_EQ(cannot.first_line, 2u);
  EXPECT_EQ(cannot.encoding_description, "Windows Latin 1 + euro");

  auto replaced = encode_for_save(text, "WIN-1252", false, true);
  ASSERT_TRUE(std::holds_alternative<EncodedBytes>(replaced));
  const auto& bytes = std::get<EncodedBytes>(replaced).bytes;
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "one\ntwo ");
  // In numbers: the text has 25 bytes, and two characters shrinking from three bytes to one leave
  // 21.
  EXPECT_EQ(bytes.size(), text.len_bytes() - 4);  // each three-byte snowman became one byte

  // An unknown name is a different outcome from unencodable text: EncodeFailed carries a message,
  // CannotEncode carries counts.
  auto unknown = encode_for_save(text, "no-such", false, false);
  ASSERT_TRUE(std::holds_alternative<EncodeFailed>(unknown));
  EXPECT_EQ(std::get<EncodeFailed>(unknown).text, "Unknown encoding no-such");
}

TEST(SaveEncode, LineNumberOfAByteOffsetIsClamped) {
  const rope::Rope text("ab\ncd\nef");
  EXPECT_EQ(byte_to_line_number(text, text.len_bytes(), 0), 1u);
  EXPECT_EQ(byte_to_line_number(text, text.len_bytes(), 3), 2u);
  EXPECT_EQ(byte_to_line_number(text, text.len_bytes(), 999), 3u);
  EXPECT_EQ(byte_to_line_number(text, 4, 999), 2u);
}

// The bytes a save's producer hands out, and how many pieces it took.
std::pair<std::string, std::size_t> produced(const SaveStream& stream) {
  std::pair<std::string, std::size_t> out;
  // std::get throws if the stream holds a refusal or an error instead, which fails the calling
  // test.
  std::get<EncodedStream>(stream).produce([&](std::string_view piece) {
    out.first.append(piece);
    ++out.second;
    // True asks the producer to go on; this sink never stops it early.
    return true;
  });
  return out;
}

TEST(SaveEncode, StreamedSaveMatchesIconvAcrossChunkSeams) {
  // Long enough for many rope chunks and several handed-out pieces; ISO-2022-JP switches its shift
  // state on every line, so a state lost at a seam shows.
  TempDir dir;
  std::string text;
  // The growing line number changes the length of the ASCII lines, so the three-byte characters
  // keep shifting against any fixed chunk size and some can straddle a seam.
  for (int i = 0; text.size() < 300000; ++i)
    text += i % 2 ? "ascii line " + std::to_string(i) + "\r\n" : "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\n";
  platform::testing::write_text(dir / "in", text);
  const rope::Rope doc(text);
  struct Case {
    std::string_view encoding;
    std::string charset;
    bool bom;
    std::string mark;
  } cases[] = {{"UTF-8", "UTF-8", true, "\xEF\xBB\xBF"}, {"UTF-16BE", "UTF-16BE", true, "\xFE\xFF"},
               {"ISO-2022-JP", "ISO-2022-JP", false, ""},  {"GB18030", "GB18030", false, ""},
               {"CP51932", "EUC-JP", false, ""},          {"ISO-2022-JP2", "ISO-2022-JP-2", false, ""},
               {"CP930", "IBM930", false, ""}};
  for (const Case& c : cases) {
    const std::string expected = c.mark + run("iconv -f UTF-8 -t " + c.charset + " '" + (dir / "in").string() + "'");
    auto [bytes, pieces] = produced(stream_for_save(doc, c.encoding, c.bom, false));
    // Compared with EXPECT_TRUE because EXPECT_EQ would print both strings, hundreds of kilobytes,
    // on a mismatch.
    EXPECT_TRUE(bytes == expected) << c.encoding;
    // More than two pieces shows that the text was really handed out in parts, so the seams were
    // exercised.
    EXPECT_GT(pieces, 2u) << c.encoding;
  }
  // The producer may be run again (the in-place fallback does) and gives the same bytes.
  SaveStream again = stream_for_save(doc, "ISO-2022-JP", false, false);
  // A shift state left over from the end of the first run would change the start of the second.
  EXPECT_EQ(produced(again).first, produced(again).first);
}

TEST(SaveEncode, StreamCountsUnencodableCharactersBeforeHandingOutBytes) {
  std::string text(200000, 'a');
  text += "\n\xE2\x98\x83\n";  // a snowman far into the text, on line 2
  text += std::string(100000, 'b') + "\xE2\x98\x83";
  for (const char* encoding : {"CP932", "CP51949"}) {
    auto stopped = stream_for_save(rope::Rope(text), encoding, false, false);
    ASSERT_TRUE(std::holds_alternative<CannotEncode>(stopped)) << encoding;
    EXPECT_EQ(std::get<CannotEncode>(stopped).count, 2u) << encoding;
    EXPECT_EQ(std::get<CannotEncode>(stopped).first_line, 2u) << encoding;
    auto [bytes, pieces] = produced(stream_for_save(rope::Rope(text), encoding, false, true));
    EXPECT_EQ(bytes.size(), text.size() - 4) << encoding;  // each snowman became "?"
    // The 200000 letters keep their size, so the newline is still at index 200000 and the
    // substitute directly follows it.
    EXPECT_EQ(bytes.substr(200000, 3), "\n?\n") << encoding;
    EXPECT_GT(pieces, 2u) << encoding;
  }
}

}  // namespace
}  // namespace penwright::files
