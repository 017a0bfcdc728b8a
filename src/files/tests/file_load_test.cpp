// Decoding files into Documents, checked against iconv for the encodings.
#include "files/file_load.hpp"
#include "files/text_assembler.hpp"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <platform/testing/support.hpp>

namespace penwright::files {
namespace {

using platform::testing::TempDir;

// Decodes byte sequences into documents and checks the text, encoding, byte order mark, line
// ending, binary flag and first undecodable offset. The expected bytes of the encodings come from
// iconv, run as a separate process. Once document_from_bytes has been checked on whole contents,
// it serves as the reference for the ways that take a file in parts: load_file reading from disk
// and TextAssembler fed piece by piece, both compared through same().
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// The bytes of `utf8` converted by iconv to `charset`.
std::vector<std::uint8_t> iconv_bytes(const TempDir& dir, std::string_view utf8, const std::string& charset) {
  // The same two file names are used again by each call, so one TempDir serves all charsets as
  // long as the calls follow one another.
  platform::testing::write_text(dir / "in.txt", utf8);
  const std::string cmd =
      "iconv -f UTF-8 -t " + charset + " '" + (dir / "in.txt").string() + "' > '" + (dir / "out.bin").string() + "'";
  // A failed conversion marks the test failed but does not stop it; the printed command can be run
  // by hand.
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return bytes_of(platform::testing::read_text(dir / "out.bin"));
}

TEST(FileLoad, BinaryWhenANulFallsWithinTheFirst8192Bytes) {
  struct Case {
    // Offset 8191 is the last of the first 8192 bytes and 8192 is the first one past them, where a
    // NUL is ordinary text.
    std::size_t nul_at;
    bool binary;
  } cases[] = {{0, true}, {8191, true}, {8192, false}};
  for (const Case& c : cases) {
    std::string text(9000, 'x');
    text[c.nul_at] = '\0';
    LoadedText loaded = document_from_bytes(bytes_of(text), io::default_encoding(), io::LineEnding::Lf);
    EXPECT_EQ(loaded.binary, c.binary) << c.nul_at;
    // Only a binary file keeps its bytes for the hex view.
    EXPECT_EQ(loaded.raw.size(), c.binary ? text.size() : 0u) << c.nul_at;
    // The NUL counts as a byte of the text in all three cases, so the length stays 9000.
    EXPECT_EQ(loaded.document.text.len_bytes(), text.size());
  }
}

TEST(FileLoad, EncodingsDecodeAsIconvDoes) {
  TempDir dir;
  // The first break is CRLF and the second a lone LF, so these rows expect Crlf while the text
  // keeps both.
  const std::string text = "caf\xC3\xA9 \xE2\x82\xAC 1\r\nzwei\nend";  // "café € 1", mixed terminators
  const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0\r\n2\r\n";
  const std::string korean = "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xEB\xAC\xB8\xEC\x9E\xA5\n";
  struct Case {
    std::string utf8;
    std::string charset;   // iconv's name
    std::string fallback;  // the fallback_encoding setting
    // The name the document reports, which need not be the one asked for: CP1252 comes back as
    // WIN-1252.
    std::string_view encoding;
    bool bom;
    io::LineEnding ending;
  } cases[] = {
      {text, "UTF-16LE", "WIN-1252", "UTF-16LE", true, io::LineEnding::Crlf},
      {text, "UTF-16BE", "WIN-1252", "UTF-16BE", true, io::LineEnding::Crlf},
      {text, "CP1252", "CP1252", "WIN-1252", false, io::LineEnding::Crlf},
      {japanese, "CP932", "CP932", "CP932", false, io::LineEnding::Crlf},
      {korean, "CP949", "CP949", "CP949", false, io::LineEnding::Lf},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = iconv_bytes(dir, c.utf8, c.charset);
    // iconv writes no mark when the byte order is part of the charset name, so the test puts it in
    // front itself.
    if (c.bom) {
      const std::vector<std::uint8_t> mark = c.charset == "UTF-16LE" ? std::vector<std::uint8_t>{0xFF, 0xFE}
                                                                      : std::vector<std::uint8_t>{0xFE, 0xFF};
      bytes.insert(bytes.begin(), mark.begin(), mark.end());
    }
    // The fallback matters for the rows without a mark, whose bytes are not valid UTF-8; in the
    // UTF-16 rows the mark outranks WIN-1252. The Lf given here would show through if the first
    // break were missed in a CRLF row.
    LoadedText loaded = document_from_bytes(bytes, fallback_row(c.fallback), io::LineEnding::Lf);
    // c.utf8 holds no mark, so equality also proves that the mark is taken off the text and lives
    // on in `bom` alone.
    EXPECT_EQ(loaded.document.text.to_string(), c.utf8) << c.charset;
    EXPECT_EQ(loaded.document.encoding, c.encoding) << c.charset;
    EXPECT_EQ(loaded.document.bom, c.bom) << c.charset;
    EXPECT_EQ(loaded.document.line_ending, c.ending) << c.charset;
    EXPECT_FALSE(loaded.binary) << c.charset;  // UTF-16 with its mark is text despite the NULs
    EXPECT_FALSE(loaded.lossy) << c.charset;
  }
}

TEST(FileLoad, LineEndingOfTheFirstBreakOrTheSetting) {
  struct Case {
    std::string_view text;
    // Used for texts without a break. The names are matched exactly: "CRLF" in capitals gives Lf
    // just as "unknown" does.
    std::string_view setting;
    io::LineEnding ending;
  } cases[] = {
      {"a\rb\nc", "lf", io::LineEnding::Cr},     {"a\nb\r\nc", "crlf", io::LineEnding::Lf},
      {"no break", "crlf", io::LineEnding::Crlf}, {"no break", "cr", io::LineEnding::Cr},
      {"no break", "CRLF", io::LineEnding::Lf},   {"", "unknown", io::LineEnding::Lf},
  };
  for (const Case& c : cases) {
    LoadedText loaded =
        document_from_bytes(bytes_of(c.text), io::default_encoding(), line_ending_from_setting(c.setting));
    EXPECT_EQ(loaded.document.line_ending, c.ending) << c.text << " / " << c.setting;
    // Finding the line ending converts nothing: "a\rb\nc" is reported as Cr and still holds its
    // LF.
    EXPECT_EQ(loaded.document.text.to_string(), c.text);
  }
}

TEST(FileLoad, BytesThatDoNotDecodeAreReportedWithTheFirstOffset) {
  // 0x81 has no character in Windows-1252; invalid UTF-8 falls back to it.
  LoadedText loaded = document_from_bytes(bytes_of("abc\x81xyz\x81"), fallback_row("WIN-1252"), io::LineEnding::Lf);
  ASSERT_TRUE(loaded.lossy);
  EXPECT_EQ(loaded.lossy->encoding, "WIN-1252");
  EXPECT_EQ(loaded.lossy->first_bad, 3u);
  EXPECT_EQ(lossy_status_text("a.txt", *loaded.lossy),
            "a.txt has bytes that are not valid WIN-1252 (the first at byte 3); it is read-only so that saving "
            "cannot replace them");

  // Reload keeps the document's encoding even for bytes that are not valid in it.
  io::Decoded reloaded = decode_for_reload(bytes_of("ok \xFF"), "UTF-8");
  // 0xFF cannot occur in UTF-8 and becomes U+FFFD, three bytes in the result; first_bad counts in
  // the input, where "ok " takes bytes 0 to 2.
  EXPECT_EQ(reloaded.text, "ok \xEF\xBF\xBD");
  EXPECT_EQ(reloaded.first_bad, 3u);
  // The same 0xE9 that is broken UTF-8 here is a plain e acute in Windows-1252, so the given
  // encoding decides and nothing is detected.
  EXPECT_EQ(decode_for_reload(bytes_of("\xE9t\xE9"), "WIN-1252").text, "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(decode_for_reload({}, "UTF-16LE").text, "");
  // An unknown name reads as UTF-8.
  EXPECT_EQ(decode_for_reload(bytes_of("plain"), "no-such").text, "plain");
}

TEST(FileLoad, FallbackRowIsUtf8ForUnknownOrUnusableNames) {
  EXPECT_EQ(fallback_row("no-such-encoding").name, "UTF-8");
  // Names are found without regard to case and by alias, and the row carries its own name: cp1252
  // yields WIN-1252.
  EXPECT_EQ(fallback_row("cp1252").name, "WIN-1252");
  EXPECT_EQ(fallback_row("cp932").name, "CP932");
}

TEST(FileLoad, ReadFileBytesReadsEverythingOrReportsTheError) {
  TempDir dir;
  std::string content(300000, 'q');
  // A NUL in the middle shows that the bytes are counted, not taken as a C string that would end
  // at 123456.
  content[123456] = '\0';
  platform::testing::write_text(dir / "f", content);
  auto bytes = read_file_bytes(dir / "f");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), content);
  auto missing = read_file_bytes(dir / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, platform::ErrorKind::NotFound);
  EXPECT_FALSE(read_file_bytes(dir.path()));  // a folder cannot be read
  // Neither a pipe without a writer nor an endless device holds the read.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir / "zero");
  const io::EncodingDef& utf8 = io::default_encoding();
  // Opening a pipe for reading normally waits for a writer, so a mistake in this check shows as a
  // test that hangs, not as a failed expectation.
  for (const char* name : {"fifo", "zero"}) {
    EXPECT_EQ(read_file_bytes(dir / name).error().kind, platform::ErrorKind::NotRegularFile) << name;
    EXPECT_EQ(load_file(dir / name, utf8, io::LineEnding::Lf).error().kind, platform::ErrorKind::NotRegularFile) << name;
  }
}

void same(const LoadedText& got, const LoadedText& expected, const std::string& name) {
  EXPECT_TRUE(got.document.text == expected.document.text) << name;
  // Equal text is not enough: the text was put together from parts, so its inner structure is
  // checked too.
  got.document.text.check_invariants();
  EXPECT_EQ(got.document.encoding, expected.document.encoding) << name;
  EXPECT_EQ(got.document.bom, expected.document.bom) << name;
  EXPECT_EQ(got.document.line_ending, expected.document.line_ending) << name;
  EXPECT_EQ(got.binary, expected.binary) << name;
  EXPECT_EQ(got.raw, expected.raw) << name;
  // ASSERT leaves this function when just one side has a value, which keeps the dereference of
  // got.lossy below valid. It also requires the function to return void.
  ASSERT_EQ(got.lossy.has_value(), expected.lossy.has_value()) << name;
  if (expected.lossy) {
    EXPECT_EQ(got.lossy->first_bad, expected.lossy->first_bad) << name;
  }
}

TEST(FileLoad, LoadFileAndDownloadedBytesMatchDecodingTheWholeFile) {
  // Large enough to need several reads, with the seams of the reads landing inside chars.
  TempDir dir;
  std::string big;
  // 9 << 19 is 4.5 MiB. A pair of lines takes 20 bytes, 6 for "short" and 14 for the other with
  // its three-byte and four-byte chars.
  for (int i = 0; big.size() < (9u << 19); ++i) big += i % 2 ? "line \xE2\x82\xAC\xF0\x9F\x98\x80\r\n" : "short\n";
  std::string late_bad = big;
  // This offset is the first byte of a euro sign, just past 4 MiB. All before it is valid UTF-8,
  // yet the whole file has to come out in the fallback encoding.
  late_bad[(4u << 20) + 7] = '\xFF';
  std::string cut_at_end = big.substr(0, big.size() - 1);
  // The first two of the euro sign's three bytes: only the end of the file tells that the third
  // will not come.
  cut_at_end += "\xE2\x82";
  std::string binary_text(10000, 'b');
  binary_text[100] = '\0';
  struct Case {
    const char* name;
    // Rows with NULs give their length, since the literal would otherwise end at the first one.
    // The literals are split after the mark because an 'a' right behind \xFE would be read as
    // another hex digit.
    std::string bytes;
  } cases[] = {
      {"big utf-8", big},
      {"invalid after the first read", late_bad},
      {"char cut off by the end", cut_at_end},
      {"utf-16 mark", std::string("\xFF\xFE" "a\0\r\0\n\0", 8)},
      {"utf-8 mark", "\xEF\xBB\xBFmark\r"},
      {"binary", binary_text},
      {"empty", ""},
      {"cr only", "a\rb"},
  };
  for (const Case& c : cases) {
    platform::testing::write_text(dir / "f", c.bytes);
    auto loaded = load_file(dir / "f", fallback_row("WIN-1252"), io::LineEnding::Crlf);
    ASSERT_TRUE(loaded) << c.name;
    LoadedText expected = document_from_bytes(bytes_of(c.bytes), fallback_row("WIN-1252"), io::LineEnding::Crlf);
    same(*loaded, expected, c.name);
    // The overload taking the bytes as a string, compared with the one taking a vector.
    same(document_from_bytes(c.bytes, fallback_row("WIN-1252"), io::LineEnding::Crlf), expected,
         std::string(c.name) + " (downloaded)");
  }
  EXPECT_FALSE(load_file(dir / "missing", io::default_encoding(), io::LineEnding::Lf));
}

TEST(FileLoad, BytesAssembledAsTheyArriveMatchDecodingTheWholeFile) {
  // Past the binary probe, so that the text is built from several pieces whatever their size.
  std::string text;
  for (int i = 0; text.size() < 40000; ++i) text += i % 3 ? "line \xE2\x82\xAC\xF0\x9F\x98\x80\r\n" : "short\n";
  // Overwrites bytes without changing the length, so offsets stay comparable between the rows.
  const auto with = [&](std::size_t at, std::string_view bytes) {
    std::string changed = text;
    changed.replace(at, bytes.size(), bytes);
    return changed;
  };
  struct Case {
    const char* name;
    // The UTF-32 mark FF FE 00 00 begins with the whole UTF-16LE mark, so after two bytes the
    // encoding is still open; pieces of 1 and 3 bytes stop within it.
    std::string bytes;
  } cases[] = {
      {"utf-8 text", text},
      {"cr first", "a\r" + text},
      {"cr lf first", "a\r\n" + text},
      {"cr at the end", std::string(9000, 'x') + "\r"},
      {"utf-8 mark", "\xEF\xBB\xBF" + text},
      {"utf-16 mark", std::string("\xFF\xFE" "a\0\r\0\n\0", 8) + std::string(10000, 'a')},
      {"utf-32 mark", std::string("\xFF\xFE\0\0" "a\0\0\0", 8) + std::string(10000, '\0')},
      {"nul in the probe", with(8191, std::string(1, '\0'))},
      {"nul late", with(20000, std::string(1, '\0'))},
      {"invalid late", with(30001, "\xFF")},
      {"stray continuation late", with(30001, "\x80")},
      {"lead byte then ascii late", with(30001, "\xE2\x82" "A")},
      {"surrogate late", with(30001, "\xED\xA0\x80")},
      {"char cut off by the end", text + "\xF0\x9F\x98"},
      {"shorter than the probe", "h\xC3\xA9llo\r\nworld"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    const LoadedText expected = document_from_bytes(c.bytes, fallback_row("WIN-1252"), io::LineEnding::Crlf);
    // Pieces of 1 split each multi-byte char and each CR LF; the two sizes around head_bytes end
    // the first piece just short of it and just past it; size + 1 hands everything over in one
    // call.
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{4097}, head_bytes - 1, head_bytes + 1,
                              std::size_t{32768}, c.bytes.size() + 1}) {
      TextAssembler assembler(c.bytes.size());
      // Empty content makes no call of add() at all, so finish() alone has to produce the empty
      // document.
      for (std::size_t at = 0; at < c.bytes.size(); at += piece) assembler.add(std::string_view(c.bytes).substr(at, piece));
      same(assembler.finish(fallback_row("WIN-1252"), io::LineEnding::Crlf), expected,
           std::string(c.name) + " in pieces of " + std::to_string(piece));
    }
  }
}

}  // namespace
}  // namespace penwright::files
