// The Telnet protocol functions on byte tables: commands split across blocks, IAC doubling both
// ways, repeated and refused options, window-size reports and sub-negotiations.
#include <gtest/gtest.h>

#include <penwright-remote/telnet.hpp>

namespace penwright::remote {
namespace {

using namespace std::string_literals;

// The blocks of a case all go to one state, and data and replies are what the blocks gave joined
// together, so a case does not say which block produced which bytes.
struct NegotiationCase {
  const char* name;
  std::vector<std::string> blocks;  // received one after another
  std::string data;
  std::string replies;
};

TEST(Telnet, NegotiatesByTheClientsRules) {
  // Texts holding a zero byte need the s suffix, since a conversion from a plain literal would end
  // at that byte. Literals are split before a "b" because a hex escape would otherwise take it as
  // another digit.
  const NegotiationCase cases[] = {
      {"plain text", {"hello\r\n"}, "hello\r\n", ""},
      {"IAC IAC is one 255", {"a\xFF\xFF" "b"}, "a\xFF" "b", ""},
      {"IAC split from WILL ECHO", {"x\xFF", "\xFB\x01y"}, "xy", "\xFF\xFD\x01"},
      {"verb split from its option", {"\xFF\xFB", "\x03"}, "", "\xFF\xFD\x03"},
      {"WILL ECHO twice answered once", {"\xFF\xFB\x01\xFF\xFB\x01"}, "", "\xFF\xFD\x01"},
      {"WILL 0 refused", {"\xFF\xFB\x00"s}, "", "\xFF\xFE\x00"s},
      {"WONT answered DONT", {"\xFF\xFC\x01"}, "", "\xFF\xFE\x01"},
      {"DO 34 refused", {"\xFF\xFD\x22"}, "", "\xFF\xFC\x22"},
      {"DO TERMINAL-TYPE twice", {"\xFF\xFD\x18\xFF\xFD\x18"}, "", "\xFF\xFB\x18"},
      {"DO NAWS twice: one WILL, two reports",
       {"\xFF\xFD\x1F", "\xFF\xFD\x1F"},
       "",
       "\xFF\xFB\x1F\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0"s},
      {"DONT NAWS", {"\xFF\xFE\x1F"}, "", "\xFF\xFC\x1F"},
      {"TERMINAL-TYPE SEND each time",
       {"\xFF\xFA\x18\x01\xFF\xF0", "\xFF\xFA\x18", "\x01\xFF\xF0"},
       "",
       "\xFF\xFA\x18\x00XTERM\xFF\xF0\xFF\xFA\x18\x00XTERM\xFF\xF0"s},
      {"SB 39 consumed", {"a\xFF\xFA\x27\x00\x01\xFF\xFF\x02\xFF\xF0" "b"s}, "ab", ""},
      {"NOP and a stray SE ignored", {"a\xFF\xF1" "b\xFF\xF0" "c"}, "abc", ""},
  };
  for (const auto& c : cases) {
    // Fresh for each case but kept across its blocks, so a command cut after its 255 can be
    // completed by the next block.
    TelnetState state;
    std::string data, replies;
    for (const auto& block : c.blocks) {
      auto got = telnet_negotiate(state, block);
      data += got.data;
      replies += got.replies;
    }
    EXPECT_EQ(data, c.data) << c.name;
    EXPECT_EQ(replies, c.replies) << c.name;
  }
}

TEST(Telnet, NawsFollowsTheStoredSize) {
  EXPECT_EQ(telnet_naws_bytes(80, 24), "\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0"s);
  // 255 is 0x00FF, sent high byte first; its low byte equals IAC and is doubled, so the width
  // takes three bytes.
  EXPECT_EQ(telnet_naws_bytes(255, 24), "\xFF\xFA\x1F\x00\xFF\xFF\x00\x18\xFF\xF0"s);
  EXPECT_EQ(telnet_naws_bytes(0xFFFF, 0x01FF), "\xFF\xFA\x1F\xFF\xFF\xFF\xFF\x01\xFF\xFF\xFF\xF0"s);

  TelnetState state;
  // Nothing is to be sent before the peer's DO NAWS, but the size must be stored for the report
  // that follows.
  EXPECT_EQ(telnet_set_window_size(state, 120, 40), std::nullopt);
  EXPECT_EQ(telnet_negotiate(state, "\xFF\xFD\x1F").replies, "\xFF\xFB\x1F" + telnet_naws_bytes(120, 40));
  // DONT NAWS leaves later changes reported.
  EXPECT_EQ(telnet_negotiate(state, "\xFF\xFE\x1F").replies, "\xFF\xFC\x1F");
  EXPECT_EQ(telnet_set_window_size(state, 100, 30), telnet_naws_bytes(100, 30));
}

TEST(Telnet, EscapesIacAndBoundsSubnegotiations) {
  EXPECT_EQ(telnet_escape_iac("a\xFF" "b\xFF\xFF"), "a\xFF\xFF" "b\xFF\xFF\xFF\xFF");
  EXPECT_EQ(telnet_escape_iac(""), "");

  TelnetState state;
  // The payload must be longer than telnet_subneg_limit, or the size check below could not hold.
  const std::string huge = "\xFF\xFA\x27" + std::string(100'000, 'x') + "\xFF\xF0" + "after";
  const auto got = telnet_negotiate(state, huge);
  EXPECT_EQ(got.data, "after");
  // The buffer is expected to keep its bytes after the closing SE, so clearing it there would
  // break this check.
  EXPECT_EQ(state.subneg_buffer.size(), telnet_subneg_limit);
  // A long TERMINAL-TYPE SEND is still answered.
  const auto ttype = telnet_negotiate(state, "\xFF\xFA\x18\x01" + std::string(5000, 'y') + "\xFF\xF0");
  // The state is reused with its buffer still full, so the new sub-negotiation must not be read as
  // a continuation of the old one.
  EXPECT_EQ(ttype.replies, "\xFF\xFA\x18\x00XTERM\xFF\xF0"s);
}

}  // namespace
}  // namespace penwright::remote
