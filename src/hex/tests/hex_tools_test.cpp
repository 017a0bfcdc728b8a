// The hex view against xxd: bytes edited and saved compare equal to xxd -r's, and hex copy matches xxd -p -u.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "files/save_with_backup.hpp"
#include "hex/hex_input.hpp"
#include "platform/testing/support.hpp"

namespace penwright::hex {
namespace {

using platform::testing::TempDir;
using platform::testing::read_text;
using platform::testing::write_text;

// Collects the command's standard output until the pipe closes. A pipe that cannot be opened gives
// an empty string, which then fails the caller's comparison.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// Hex copy puts spaces between pairs while xxd -p breaks its output into lines; dropping both
// leaves only the digits to compare.
std::string without_blanks(std::string s) {
  std::erase_if(s, [](char c) { return c == ' ' || c == '\n'; });
  return s;
}

TEST(HexAgainstXxd, EditedAndSavedBytesEqualXxdReverse) {
  TempDir dir;
  // The explicit length is needed because the first byte is NUL, which would otherwise end the
  // string at once.
  const std::string original("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11", 18);
  write_text(dir / "in.bin", original);
  auto bytes = read_text(dir / "in.bin");
  HexView view = new_hex_view(ByteBuffer(bytes.begin(), bytes.end()));
  ClipboardRequests requests;
  hex_type_text(view, "de");                                   // offset 0: DE
  // Typing a full pair moved the caret from 0 to 1, and one row down adds 16.
  hex_key_press(view, HexKey::ArrowDown, {}, 4, requests);     // offset 17
  hex_type_text(view, "Ad");                                   // offset 17: AD
  hex_key_press(view, HexKey::Insert, {}, 4, requests);        // Insert mode, caret at the end
  hex_type_text(view, "bE");                                   // appended: BE
  hex_go_to_offset(view, 4);
  ASSERT_TRUE(hex_insert_delete(view, 2, true));               // 04 05 removed
  ASSERT_TRUE(hex_insert_delete(view, 1, false));              // one 20 inserted
  const auto& edited = std::get<ByteBuffer>(view.source);
  ASSERT_TRUE(files::save_with_backup(dir / "out.bin", std::string(edited.begin(), edited.end()), std::nullopt));

  // The 18 original bytes gain BE, lose 04 05 and gain one 20, so 18 are expected again: 20 stands
  // at offset 4, directly before 06, and AD BE close the file.
  write_text(dir / "expected.hex", "de01020320060708090a0b0c0d0e0f10adbe\n");
  ASSERT_EQ(std::system(("xxd -r -p " + (dir / "expected.hex").string() + " " + (dir / "expected.bin").string()).c_str()), 0);
  // cmp exits with 0 only when both files have the same length and content.
  EXPECT_EQ(std::system(("cmp -s " + (dir / "out.bin").string() + " " + (dir / "expected.bin").string()).c_str()), 0);
}

TEST(HexAgainstXxd, HexCopyMatchesXxdPlainUpperCase) {
  TempDir dir;
  std::string data;
  // Since 37 is odd, the first 256 steps give each byte value once, so the 300 bytes cover all
  // digit pairs.
  for (int i = 0; i < 300; ++i) data.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
  write_text(dir / "data.bin", data);
  HexView view = new_hex_view(ByteBuffer(data.begin(), data.end()));
  view.anchor = 0;
  // The selection includes the byte under the caret, so the last offset selects the whole buffer.
  view.caret = data.size() - 1;
  auto copied = copy_hex_selection(view);
  ASSERT_TRUE(copied);
  // Two digits per byte and a space between bytes, with none at the end: 300 bytes give 899
  // characters.
  EXPECT_EQ(copied->size(), data.size() * 3 - 1);
  EXPECT_EQ(without_blanks(*copied), without_blanks(run("xxd -p -u " + (dir / "data.bin").string())));
}

}  // namespace
}  // namespace penwright::hex
