// The East Asian and EBCDIC converters, against glibc iconv and the edge cases of each form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "oracle.hpp"
#include "penwright-io/cjk.hpp"
#include "penwright-io/cjk_tables.hpp"

namespace penwright::io {
namespace {

using testing::bytes_of;
using testing::hex;
using namespace std::string_view_literals;

// The result of one conversion in a form that compares directly with string literals. The errors
// are byte offsets into the input, not the output.
struct Converted {
  std::string bytes;
  std::vector<std::size_t> errors;
};

Converted convert(std::string_view from, std::string_view to, std::string_view input) {
  // Encoding passes an empty replacement, so a character without a code vanishes from the output
  // and shows only in the errors. Decoding passes U+FFFD, which is why the expected texts below
  // contain it.
  const auto out = cjk_convert(from, to, bytes_of(input), from == "UTF-8" ? "" : "\xEF\xBF\xBD");
  // No result means the pair of names was refused, which here can only be a mistake in a test, so
  // there is nothing to compare.
  if (!out) std::abort();
  return {{out->bytes.begin(), out->bytes.end()}, out->error_offsets};
}
Converted decode_to_utf8(std::string_view name, std::string_view bytes) { return convert(name, "UTF-8", bytes); }
Converted encode_from_utf8(std::string_view name, std::string_view text) { return convert("UTF-8", name, text); }

// glibc's answer for the same conversion (invalid input is skipped with -c).
std::string iconv(std::string_view from, std::string_view to, std::string_view input) {
  testing::TempDir dir;
  // The input travels through a file, so escape bytes, zero bytes and newlines never become part
  // of the command line.
  const std::string file = dir.write("in", input);
  return testing::run("iconv -c -f " + std::string(from) + " -t " + std::string(to) + " " + file).out;
}

std::string two(std::uint16_t code, std::uint8_t high = 0) {
  // High byte first. The mask sets the top bit of both bytes for the EUC forms: 0x3021 with 0x80
  // becomes B0 A1, and with 0 it stays 30 21.
  return {static_cast<char>((code >> 8) | high), static_cast<char>((code & 0xFF) | high)};
}

// Where the first line of two texts differs, for a readable failure.
std::string first_hex_difference(const std::string& a, const std::string& b) {
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  // Shows up to 16 bytes before the difference; at byte 20 the window starts at 4. When one text
  // is a prefix of the other, the loop stops at the shorter length, so both substr calls still
  // start within their strings.
  const std::size_t from = at < 16 ? 0 : at - 16;
  return "at byte " + std::to_string(at) + ": " + hex(a.substr(from, 40)) + " vs " + hex(b.substr(from, 40));
}

// One line per forward entry of `table`, framed as the converter writes that table's codes.
struct Framing {
  std::string_view converter;
  // A reference, so the table must outlive the framing; the embedded tables are returned by
  // reference from their accessors.
  const ConversionTable& table;
  // Written before each code, not once per input, so each line sets up its own designation and
  // shift and does not depend on the line before.
  std::string prefix;
  std::string suffix;
  // ORed into both code bytes; 0 for the seven-bit ISO-2022 forms.
  std::uint8_t high = 0;
};

std::vector<std::uint16_t> sorted_codes(const ConversionTable& t) {
  std::vector<std::uint16_t> codes;
  for (const auto& [code, text] : t.forward) codes.push_back(code);
  // Sorting makes the input independent of the map's iteration order, so a reported byte position
  // points to the same code on each run.
  std::sort(codes.begin(), codes.end());
  return codes;
}

TEST(CjkConvert, EveryForwardEntryDecodesAsIconvDecodesIt) {
  // The prefix designates the set and shifts to it, and the suffix shifts back before the newline.
  // ISO-2022-CN forgets its designations at a line end, which is why its prefixes repeat the whole
  // escape sequence.
  std::vector<Framing> framings = {
      {"EUC-CN", gb2312_table(), "", "\n", 0x80},
      {"EUC-KR", ks_x_1001_table(), "", "\n", 0x80},
      {"EUC-TW", *cns_plane_table(1), "", "\n", 0x80},
      {"ISO-2022-KR", ks_x_1001_table(), "\x0E", "\x0F\n"},
      {"ISO-2022-CN", gb2312_table(), "\x1B$)A\x0E", "\x0F\n"},
      {"ISO-2022-CN", *cns_plane_table(1), "\x1B$)G\x0E", "\x0F\n"},
      {"ISO-2022-CN", *cns_plane_table(2), "\x1B$*H\x1BN", "\n"},
      {"ISO-2022-CN-EXT", iso_ir_165_table(), "\x1B$)E\x0E", "\x0F\n"},
      {"ISO-2022-JP-2", jis_x_0208_table(), "\x1B$B", "\x1B(B\n"},
      {"ISO-2022-JP-2", jis_x_0212_table(), "\x1B$(D", "\x1B(B\n"},
      {"ISO-2022-JP-2", gb2312_table(), "\x1B$A", "\x1B(B\n"},
      {"ISO-2022-JP-2", ks_x_1001_table(), "\x1B$(C", "\x1B(B\n"},
      {"ISO-2022-JP-3", jis_x_0208_table(), "\x1B$B", "\x1B(B\n"},
      {"ISO-2022-JP-3", jis_x_0213_plane_1_table(), "\x1B$(Q", "\x1B(B\n"},
      {"ISO-2022-JP-3", jis_x_0213_plane_2_table(), "\x1B$(P", "\x1B(B\n"},
  };
  // Plane 1 has the plain two-byte form above. These planes need 0x8E and a plane byte: plane 2
  // gives A2 and plane 15 gives AF.
  for (int plane : {2, 3, 4, 5, 6, 7, 15}) {
    framings.push_back({"EUC-TW", *cns_plane_table(plane), std::string{'\x8E', static_cast<char>(0xA0 + plane)}, "\n", 0x80});
  }
  // The final byte of the designation follows the plane: 0x46 + 3 is "I" and 0x46 + 7 is "M". ESC
  // O then shifts for one character only, so no shift back is needed before the newline.
  for (int plane = 3; plane <= 7; ++plane) {
    framings.push_back({"ISO-2022-CN-EXT", *cns_plane_table(plane),
                        std::string("\x1B$+") + static_cast<char>(0x46 + plane) + "\x1BO", "\n"});
  }
  for (const auto& f : framings) {
    // The ISO-2022-KR designation stands once at the head of the text, so it is not part of the
    // prefix.
    std::string input = f.converter == "ISO-2022-KR" ? "\x1B$)C" : "";
    for (const std::uint16_t code : sorted_codes(f.table)) input += f.prefix + two(code, f.high) + f.suffix;
    const Converted ours = decode_to_utf8(f.converter, input);
    const std::string theirs = iconv(f.converter, "UTF-8", input);
    // Checked apart from the bytes, because iconv runs with -c and would drop bad input without a
    // word.
    EXPECT_TRUE(ours.errors.empty()) << f.converter << " " << ours.errors.size();
    // Compares with == inside EXPECT_TRUE, so a failure prints a short window around the first
    // difference and not two whole tables.
    EXPECT_TRUE(ours.bytes == theirs) << f.converter << " " << first_hex_difference(ours.bytes, theirs);
  }
}

TEST(CjkConvert, IbmCodePagesDecodeAndEncodeAsIconv) {
  for (std::string_view page : {"IBM930", "IBM933", "IBM935", "IBM937", "IBM939", "IBM1364"}) {
    // The explicit return type keeps the result a reference; a deduced one would copy the whole
    // table.
    const auto codec_table = [&]() -> const ConversionTable& {
      if (page == "IBM930") return ibm930_table();
      if (page == "IBM933") return ibm933_table();
      if (page == "IBM935") return ibm935_table();
      if (page == "IBM937") return ibm937_table();
      if (page == "IBM939") return ibm939_table();
      return ibm1364_table();
    };
    const ConversionTable& t = codec_table();
    // The newline byte is taken from the page's own reverse map, since EBCDIC does not use the
    // ASCII value.
    const std::string newline(1, static_cast<char>(t.reverse.at("\n")));
    std::string input;
    for (const std::uint16_t code : sorted_codes(t)) {
      // Codes below 0x100 are single bytes in the unshifted state. Others are wrapped in shift-out
      // and shift-in, so 0x4481 becomes 0E 44 81 0F.
      input += code < 0x100 ? std::string(1, static_cast<char>(code)) : "\x0E" + two(code) + "\x0F";
      input += newline;
    }
    const Converted ours = decode_to_utf8(page, input);
    EXPECT_TRUE(ours.errors.empty()) << page;
    const std::string theirs = iconv(page, "UTF-8", input);
    EXPECT_TRUE(ours.bytes == theirs) << page << " decoding " << first_hex_difference(ours.bytes, theirs);

    // Every character of the reverse map, encode-only ones included, one per line.
    std::vector<std::string_view> texts;
    // These are views of the table's texts, so they stay valid while the table does.
    for (const auto& [text, code] : t.reverse) texts.push_back(text);
    std::sort(texts.begin(), texts.end());
    std::string text;
    for (const auto s : texts) text += std::string(s) + "\n";
    const Converted encoded = encode_from_utf8(page, text);
    EXPECT_TRUE(encoded.errors.empty()) << page;
    const std::string expected = iconv("UTF-8", page, text);
    EXPECT_TRUE(encoded.bytes == expected) << page << " encoding " << first_hex_difference(encoded.bytes, expected);
  }
}

TEST(CjkConvert, EucFormsEncodeEveryCharacterAsIconv) {
  const std::pair<std::string_view, std::vector<const ConversionTable*>> forms[] = {
      {"EUC-CN", {&gb2312_table()}},
      {"EUC-KR", {&ks_x_1001_table()}},
      {"EUC-TW", {cns_plane_table(1), cns_plane_table(2), cns_plane_table(3), cns_plane_table(7), cns_plane_table(15)}},
  };
  for (const auto& [name, tables] : forms) {
    std::vector<std::string_view> texts;
    for (const auto* t : tables) {
      for (const auto& [text, code] : t->reverse) texts.push_back(text);
    }
    std::sort(texts.begin(), texts.end());
    // A character present in several planes must be encoded once. unique only removes neighbours,
    // so it relies on the sort above.
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    std::string text;
    for (const auto s : texts) text += std::string(s) + "\n";
    const Converted ours = encode_from_utf8(name, text);
    EXPECT_TRUE(ours.errors.empty()) << name;
    const std::string theirs = iconv("UTF-8", name, text);
    EXPECT_TRUE(ours.bytes == theirs) << name << " " << first_hex_difference(ours.bytes, theirs);
  }
}

TEST(CjkConvert, OpeningNeedsUtf8OnExactlyOneSide) {
  const std::uint8_t a[] = {'a'};
  // Each refusal has its own cause: UTF-8 on both sides, UTF-8 on neither, a lower-case name, and
  // a name with a trailing space. Names match exactly, as the two cjk_supports lines also show.
  EXPECT_FALSE(cjk_convert("UTF-8", "UTF-8", a, ""));
  EXPECT_FALSE(cjk_convert("EUC-KR", "UTF-16", a, ""));
  EXPECT_FALSE(cjk_convert("euc-kr", "UTF-8", a, ""));
  EXPECT_FALSE(cjk_convert("UTF-8", "EUC-KR ", a, ""));
  EXPECT_TRUE(cjk_supports("ISO-2022-CN-EXT"));
  EXPECT_FALSE(cjk_supports("iso-2022-cn-ext"));
  // A replacement that is not UTF-8 becomes U+FFFD.
  const std::uint8_t bad[] = {0xFF};
  // The replacement C3 is a lead byte without its continuation, so it is not valid UTF-8.
  const auto out = cjk_convert("EUC-KR", "UTF-8", bad, "\xC3");
  ASSERT_TRUE(out);
  EXPECT_EQ(std::string(out->bytes.begin(), out->bytes.end()), "\xEF\xBF\xBD");
}

TEST(CjkConvert, DecodingEdgeCases) {
  struct Case {
    std::string_view name;
    std::string_view bytes;
    std::string_view text;
    // Offsets of the input bytes where each error starts, in order; empty for valid input.
    std::vector<std::size_t> errors;
  };
  // An error consumes as little as it can, and reading goes on at the next byte: FF A1 in EUC-KR
  // gives two errors, at 0 and 1. In ISO-2022-CN the newline at 7 drops the designation, so the
  // shift at 8 is the error and 56 50 come out as "VP". Literals are split before a letter that a
  // hex escape would swallow, and the sv suffix keeps the zero byte that would otherwise end the
  // text.
  const Case cases[] = {
      {"EUC-KR", "\xB0\xA1", "\uAC00", {}},
      {"EUC-KR", "\xB0", "\uFFFD", {0}},
      {"EUC-KR", "\xFF\xA1", "\uFFFD\uFFFD", {0, 1}},
      {"EUC-TW", "\x8E\xA2\xA1\xA1", "\u4E42", {}},
      {"EUC-TW", "\x8E\xA8" "A\xC4\xA1", "\uFFFD\uFFFD" "A\u4E00", {0, 1}},
      {"IBM930", "\x0E\x40\x40\x0F", "\u3000", {}},
      {"IBM930", "\x0E\x00\x40"sv, "\uFFFD\uFFFD", {1, 2}},
      {"IBM930", "\x0E\x0E\x40\x40\x0F\x0F\xC1", "\u3000A", {}},
      {"ISO-2022-KR", "\x0E\x30\x21", "\uAC00", {}},
      {"ISO-2022-KR", "a\x1B$)C\x0E\x30\x21\x0F" "b\x80", "a\uAC00b\uFFFD", {10}},
      {"ISO-2022-CN", "\x0E", "\uFFFD", {0}},
      {"ISO-2022-CN", "\x1B$)A\x0E\x56\x50\n\x0E\x56\x50", "\u4E2D\n\uFFFDVP", {8}},
      {"ISO-2022-CN", "\x1B$+Ia", "\uFFFD$+Ia", {0}},
      {"ISO-2022-CN", "\x1BN\x21\x21", "\uFFFDN!!", {0}},
      {"ISO-2022-JP-2", "\x1B.A\x1BN\x69", "\u00E9", {}},
      {"ISO-2022-JP-2", "\x1B.F\x1BN\x25", "\u20AF", {}},
      {"ISO-2022-JP-2", "\x1BN\x69", "\uFFFDNi", {0}},
      {"ISO-2022-JP-2", "\x1B(I\x36\x60", "\uFF76\uFFFD", {4}},
      {"ISO-2022-JP-2", "\x1B(J\\~\x1B$(D\x2B\x31", "\u00A5\u203E\u00E9", {}},
      {"ISO-2022-JP-3", "\x1B$A", "\uFFFD$A", {0}},
      {"ISO-2022-JP-3", "\x1B$(O\x24\x77", "\u304B\u309A", {}},
  };
  for (const auto& c : cases) {
    const Converted d = decode_to_utf8(c.name, c.bytes);
    EXPECT_EQ(d.bytes, c.text) << c.name << " " << hex(c.bytes);
    EXPECT_EQ(d.errors, c.errors) << c.name << " " << hex(c.bytes);
  }
}

TEST(CjkConvert, ExtendedChineseSetsNeedTheExtendedForm) {
  // The first plane-3 character that no earlier candidate has.
  const auto& plane3 = *cns_plane_table(3);
  const auto codes = sorted_codes(plane3);
  // A character that GB 2312 or plane 1 or 2 also has could be encoded with that set, and the
  // exact bytes expected below would not come out. The search has to succeed, since its result is
  // read at once.
  const std::uint16_t code = *std::find_if(codes.begin(), codes.end(), [&](std::uint16_t c) {
    const auto text = plane3.forward.at(c);
    return !gb2312_table().reverse.contains(text) && !cns_plane_table(1)->reverse.contains(text) &&
           !cns_plane_table(2)->reverse.contains(text);
  });
  // Designates plane 3, shifts to it for one character and gives the code. The same bytes serve as
  // input for decoding and as expected output for encoding.
  const std::string bytes = "\x1B$+I\x1BO" + two(code);
  EXPECT_EQ(decode_to_utf8("ISO-2022-CN-EXT", bytes).bytes, plane3.forward.at(code));
  const Converted plain = decode_to_utf8("ISO-2022-CN", bytes);
  EXPECT_EQ(plain.errors.front(), 0u);
  // The refused escape byte becomes U+FFFD, three bytes long, so the rest of the sequence appears
  // as plain text from offset 3.
  EXPECT_EQ(plain.bytes.substr(3, 3), "$+I");
  EXPECT_EQ(encode_from_utf8("ISO-2022-CN-EXT", plane3.forward.at(code)).bytes, bytes);
  // The plain form cannot write the character, so it is reported at offset 0.
  EXPECT_EQ(encode_from_utf8("ISO-2022-CN", plane3.forward.at(code)).errors, (std::vector<std::size_t>{0}));
}

TEST(CjkConvert, EncodingEdgeCases) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::string_view bytes;
    std::vector<std::size_t> errors;
  };
  // ISO-2022-KR writes its header even for an empty text, while ISO-2022-CN repeats its
  // designation after each newline. Shift and escape characters in the text are errors, as they
  // would read as control sequences in the output. With JIS Roman in use, "a" needs no switch but
  // a backslash does. In ISO-2022-JP-3 the pair U+304B U+309A has one code of its own, and U+304B
  // alone has another. IBM930 gives U+00E9 the code 3F from its reverse map, so that is no error.
  const Case cases[] = {
      {"EUC-TW", "\u4E42\u4E00", "\x8E\xA2\xA1\xA1\xC4\xA1", {}},
      {"EUC-KR", "a\U0001F600\uAC00", "a\xB0\xA1", {1}},
      {"IBM939", "a\uFF21a", "\x81\x0E\x42\xC1\x0F\x81", {}},
      {"IBM939", "\uFF21", "\x0E\x42\xC1\x0F", {}},
      {"IBM930", "\u00E9", "\x3F", {}},
      {"ISO-2022-KR", "", "\x1B$)C", {}},
      {"ISO-2022-KR", "\uAC00a", "\x1B$)C\x0E\x30\x21\x0F" "a", {}},
      {"ISO-2022-KR", "\x0E\x1B", "\x1B$)C", {0, 1}},
      {"ISO-2022-CN", "\u4E2D\n\u4E2D", "\x1B$)A\x0E\x56\x50\x0F\n\x1B$)A\x0E\x56\x50\x0F", {}},
      {"ISO-2022-CN", "\u4E42", "\x1B$*H\x1BN\x21\x21", {}},
      {"ISO-2022-CN", "\x0F", "", {0}},
      {"ISO-2022-JP-2", "\u00E9", "\x1B$(D\x2B\x31\x1B(B", {}},
      {"ISO-2022-JP-2", "\u00A0", "\x1B.A\x1BN\x20", {}},
      {"ISO-2022-JP-2", "\u20AF", "\x1B.F\x1BN\x25", {}},
      {"ISO-2022-JP-2", "\u00A5", "\x1B(J\x5C\x1B(B", {}},
      {"ISO-2022-JP-2", "\uFF76", "\x1B(I\x36\x1B(B", {}},
      {"ISO-2022-JP-2", "\u00A5a\\", "\x1B(J\x5C" "a\x1B(B\\", {}},
      {"ISO-2022-JP-2", "\x1B", "", {0}},
      {"ISO-2022-JP-3", "\u304B\u309A", "\x1B$(O\x24\x77\x1B(B", {}},
      {"ISO-2022-JP-3", "\u304B", "\x1B$B\x24\x2B\x1B(B", {}},
      // Invalid UTF-8 reads as U+FFFD, which no table has.
      {"EUC-CN", "a\xFF" "b", "ab", {1}},
  };
  for (const auto& c : cases) {
    const Converted e = encode_from_utf8(c.name, c.text);
    // Compares hex text, so escape and shift bytes are readable when a case fails.
    EXPECT_EQ(hex(e.bytes), hex(c.bytes)) << c.name << " " << hex(c.text);
    EXPECT_EQ(e.errors, c.errors) << c.name << " " << hex(c.text);
  }
  // Halfwidth katakana goes back and forth.
  EXPECT_EQ(decode_to_utf8("ISO-2022-JP-2", encode_from_utf8("ISO-2022-JP-2", "\uFF76").bytes).bytes, "\uFF76");
}

// The text fed to an encoder in pieces cut at `cuts` (byte offsets, in order, repeats giving empty
// pieces), then an empty last piece.
Converted encode_in_pieces(std::string_view name, std::string_view text, const std::vector<std::size_t>& cuts,
                           bool replace) {
  auto encoder = CjkEncoder::open(name, replace);
  if (!encoder) std::abort();
  Converted out;
  // One output and one error list serve all the calls. The encoder appends to both, and its
  // offsets count from the start of the whole text, not of the piece.
  std::vector<std::uint8_t> bytes;
  std::size_t from = 0;
  for (const std::size_t cut : cuts) {
    // The cuts must ascend and stay within the text, because the piece length is an unsigned
    // difference. A repeated cut gives length 0.
    encoder->encode(text.substr(from, cut - from), false, bytes, out.errors);
    from = cut;
  }
  encoder->encode(text.substr(from), false, bytes, out.errors);
  // Only this call is marked as the last. It lets the encoder write what it still holds, such as
  // U+304B waiting for a possible U+309A, and shift back at the end.
  encoder->encode({}, true, bytes, out.errors);
  out.bytes.assign(bytes.begin(), bytes.end());
  return out;
}

// The characters that have no code dropped, or each made "?".
std::string without_errors(std::string_view text, const std::vector<std::size_t>& errors, std::string_view with) {
  std::string out;
  std::size_t done = 0;
  for (const std::size_t at : errors) {
    // Each offset points to a lead byte, so the continuation bytes are skipped with it: U+1F600 is
    // removed as four bytes. The offsets must ascend, as the text between them is copied in one
    // pass.
    std::size_t next = at + 1;
    while (next < text.size() && (static_cast<std::uint8_t>(text[next]) & 0xC0) == 0x80) ++next;
    out.append(text.substr(done, at - done)).append(with);
    done = next;
  }
  return out.append(text.substr(done));
}

TEST(CjkEncoder, PiecesCutAnywhereGiveTheWholeTextsBytesAndIconvs) {
  // Every shift and designation change of the forms, codes of two characters (か゚ in JIS X 0213),
  // line ends that drop the Chinese designations, characters some forms lack, and
  // characters that the set in use (G0, then G2) has as well as an earlier one.
  const std::string sample =
      "ab\u4E2D\u6587c\u304B\u309A\u304B\u00A5~\\\uFF76\u00E9\u03A9\uAC00\u4E42\n\u4E2D\u3000\uFF21"
      "\U0001F600x\u65E5\u672C\u8A9E\u00A0\u00E9\u20AF\u03A9\u4E00\n";
  for (std::string_view name : {"EUC-CN", "EUC-KR", "EUC-TW", "IBM930", "IBM933", "IBM935", "IBM937", "IBM939",
                                "IBM1364", "ISO-2022-KR", "ISO-2022-CN", "ISO-2022-CN-EXT", "ISO-2022-JP-2",
                                "ISO-2022-JP-3"}) {
    const Converted whole = encode_from_utf8(name, sample);
    EXPECT_FALSE(whole.errors.empty()) << name << ": the sample should hold a character without a code";
    // With the characters that have no code taken out, iconv -c has nothing to skip, so the
    // comparison covers the encoded bytes alone.
    const std::string encodable = without_errors(sample, whole.errors, "");
    const Converted clean = encode_from_utf8(name, encodable);
    EXPECT_TRUE(clean.errors.empty()) << name;
    EXPECT_TRUE(clean.bytes == iconv("UTF-8", name, encodable)) << name << " " << first_hex_difference(clean.bytes, iconv("UTF-8", name, encodable));

    // One cut at every byte, then many cuts a few bytes apart with empty pieces among them.
    std::vector<std::vector<std::size_t>> cuttings;
    // Includes 0 and the full length, so the first or the remaining piece is empty at the two
    // ends. Other cuts fall inside multibyte characters, which the encoder has to carry over to
    // the next call.
    for (std::size_t at = 0; at <= sample.size(); ++at) cuttings.push_back({at});
    for (std::size_t step = 1; step <= 7; ++step) {
      std::vector<std::size_t> cuts;
      // Multiples of 3 are inserted twice, and each pair makes an empty piece: step 2 gives 0, 0,
      // 2, 4, 6, 6, 8 and so on.
      for (std::size_t at = 0; at <= sample.size(); at += step) cuts.insert(cuts.end(), at % 3 ? 1 : 2, at);
      cuttings.push_back(cuts);
    }
    for (const auto& cuts : cuttings) {
      const Converted pieces = encode_in_pieces(name, sample, cuts, false);
      ASSERT_EQ(hex(pieces.bytes), hex(whole.bytes)) << name << " cut first at " << cuts.front() << ", " << cuts.size() << " cuts";
      ASSERT_EQ(pieces.errors, whole.errors) << name << " cut first at " << cuts.front();
      const Converted replaced = encode_in_pieces(name, sample, cuts, true);
      // Replacing must equal encoding a text that had "?" in those places from the start,
      // including the shifts needed to reach the "?".
      ASSERT_EQ(hex(replaced.bytes), hex(encode_from_utf8(name, without_errors(sample, whole.errors, "?")).bytes))
          << name << " replacing, cut first at " << cuts.front();
      // The offsets still refer to the original sample, so replacing must not change them.
      ASSERT_EQ(replaced.errors, whole.errors) << name;
    }
  }
}

}  // namespace
}  // namespace penwright::io
