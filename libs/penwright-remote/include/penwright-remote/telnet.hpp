// The Telnet protocol of a console: option negotiation, window-size reports and IAC escaping.
// Pure functions over one connection's state, which keeps a command split between two received
// blocks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace penwright::remote {

enum class TelnetParserState : std::uint8_t { Normal, AfterIac, AwaitOption, InSub, SubIac };

// A sub-negotiation keeps this many bytes; the rest up to IAC SE is dropped.
inline constexpr std::size_t telnet_subneg_limit = 1024;

struct TelnetState {
  std::string subneg_buffer;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> replies_sent;  // (verb, option)
  TelnetParserState parser_state = TelnetParserState::Normal;
  std::uint8_t pending_verb = 0;
  std::uint16_t columns = 80;
  std::uint16_t rows = 24;
  bool naws = false;
};

struct TelnetNegotiation {
  std::string data;     // for the user
  std::string replies;  // for the server
};

TelnetNegotiation telnet_negotiate(TelnetState& state, std::string_view received);
std::string telnet_naws_bytes(std::uint16_t columns, std::uint16_t rows);
std::string telnet_escape_iac(std::string_view bytes);
// The report to send, when the server asked for them.
std::optional<std::string> telnet_set_window_size(TelnetState& state, std::uint16_t columns, std::uint16_t rows);

}  // namespace penwright::remote
