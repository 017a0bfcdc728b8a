// Base64: RFC 4648 vectors, wrapping against GNU base64, and the lenient decoder.
#include "commands/base64.hpp"

#include <random>

#include <gtest/gtest.h>

#include "commands/tests/oracle.hpp"

namespace penwright::commands {
namespace {

// Checks the encoder and the decoder against each other and against outside references: fixed
// vectors, the output of the base64 shell tool, and loosely written input for the decoder alone.
// The wrapping test runs a shell command and fails where that tool cannot be run.
std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, Rfc4648Vectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (auto [plain, encoded] : vectors) {
    EXPECT_EQ(encode_base64(bytes_of(plain)), encoded) << plain;
    EXPECT_EQ(decode_base64_text(encoded), bytes_of(plain)) << encoded;
  }
}

TEST(Base64, WrapsAt76LikeGnuBase64WithoutTheFinalLineFeed) {
  testing::TempDir dir;
  // The fixed seed yields the same bytes in each run, so a failure can be repeated.
  std::mt19937 random(15);
  // 57 bytes fill one line of 76 characters exactly, 58 start a second line and 114 fill two.
  for (std::size_t size : {0, 1, 2, 56, 57, 58, 100, 114, 1000, 4099}) {
    std::string bytes(size, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    auto file = dir.write("input.bin", bytes);
    testing::Output gnu = testing::run_shell("base64 -w 76 " + testing::quoted(file));
    ASSERT_TRUE(gnu.ok);
    // The tool ends its output with a line feed that the encoder leaves out; for empty input it
    // prints nothing, hence the first test.
    if (!gnu.text.empty() && gnu.text.back() == '\n') gnu.text.pop_back();
    std::vector<std::uint8_t> raw = bytes_of(bytes);
    EXPECT_EQ(encode_base64(raw), gnu.text) << size << " bytes";
    EXPECT_EQ(decode_base64_text(gnu.text), raw) << size << " bytes";
  }
  std::string hundred = encode_base64(std::vector<std::uint8_t>(100, 0xAB));
  // 100 bytes make 34 groups of four characters, the last one padded.
  EXPECT_EQ(hundred.size(), 137u);  // 136 characters and one LF
  EXPECT_EQ(hundred.find('\n'), 76u);
}

TEST(Base64, LenientDecoding) {
  struct Case {
    const char* text;
    // No value means the text is rejected, while an empty list means it was accepted but held no
    // whole byte, as for "Z".
    std::optional<std::vector<std::uint8_t>> bytes;
  };
  const Case cases[] = {
      {"Zm9v\r\nYmFy", bytes_of("foobar")},
      {" Zm 9v\t", bytes_of("foo")},
      {"Zm9v\xe3\x80\x80YmFy", bytes_of("foobar")},  // ideographic space is white space
      {"-_-_", std::vector<std::uint8_t>{0xFB, 0xFF, 0xBF}},
      {"+/+/", std::vector<std::uint8_t>{0xFB, 0xFF, 0xBF}},
      {"Zg", bytes_of("f")},                  // two characters, one byte; the rest dropped
      {"Z", std::vector<std::uint8_t>{}},
      {"Zg==*ignored after the pad", bytes_of("f")},
      {"Zm*9v", std::nullopt},
      {"Zm9v\xc3\xa9", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_base64_text(c.text), c.bytes) << c.text;
}

}  // namespace
}  // namespace penwright::commands
