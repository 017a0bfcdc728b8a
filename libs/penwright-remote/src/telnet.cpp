// Telnet negotiation: the client says yes to echo and suppress-go-ahead from the server, offers its
// terminal type and window size when asked, refuses the rest, and answers each (verb, option) once.
#include "penwright-remote/telnet.hpp"

#include <algorithm>

namespace penwright::remote {

namespace {

constexpr std::uint8_t iac = 255, dont = 254, do_ = 253, wont = 252, will = 251, sb = 250, se = 240;
constexpr std::uint8_t opt_echo = 1, opt_sga = 3, opt_ttype = 24, opt_naws = 31;
constexpr std::uint8_t ttype_send = 1;

// Recording the pair before sending keeps two ends from acknowledging each other's answers without
// end: a repeated request finds its pair in `replies_sent` and adds no bytes.
void reply_once(TelnetState& state, std::string& out, std::uint8_t verb, std::uint8_t option) {
  const std::pair pair{verb, option};
  if (std::ranges::find(state.replies_sent, pair) != state.replies_sent.end()) return;
  state.replies_sent.push_back(pair);
  out += static_cast<char>(iac);
  out += static_cast<char>(verb);
  out += static_cast<char>(option);
}

// WILL and WONT speak of the server's own options and get DO or DONT; DO and DONT speak of the
// client's and get WILL or WONT. The parser passes only these four verbs, so the default case is
// DONT.
void answer(TelnetState& state, std::string& out, std::uint8_t verb, std::uint8_t option) {
  switch (verb) {
    case will:
      reply_once(state, out, option == opt_echo || option == opt_sga ? do_ : dont, option);
      break;
    case wont:
      reply_once(state, out, dont, option);
      break;
    case do_:
      if (option == opt_sga || option == opt_ttype || option == opt_naws) {
        reply_once(state, out, will, option);
        // The size goes out right after WILL, and `naws` lets later resizes be reported. It
        // bypasses `reply_once`, so a repeated DO for this option brings the size again without a
        // second WILL.
        if (option == opt_naws) {
          state.naws = true;
          out += telnet_naws_bytes(state.columns, state.rows);
        }
      } else {
        reply_once(state, out, wont, option);
      }
      break;
    default:
      reply_once(state, out, wont, option);
      break;
  }
}

void finish_subnegotiation(const TelnetState& state, std::string& out) {
  const std::string_view buffer = state.subneg_buffer;
  // The buffer starts with the option, then its command. The reply has a zero byte as its fourth,
  // so its length is given: read as a C string it would end after three bytes.
  if (buffer.size() >= 2 && static_cast<std::uint8_t>(buffer[0]) == opt_ttype && static_cast<std::uint8_t>(buffer[1]) == ttype_send)
    out += std::string_view("\xFF\xFA\x18\x00XTERM\xFF\xF0", 11);
}

// Bytes past the limit are dropped while the parser still looks for the closing IAC SE, so an
// endless subnegotiation can't grow the buffer.
void keep_subnegotiation_byte(TelnetState& state, char byte) {
  if (state.subneg_buffer.size() < telnet_subneg_limit) state.subneg_buffer += byte;
}

}  // namespace

// The parser's place lives in `state`, so a command may be split between calls: 255 ending one
// chunk and 251, 1 opening the next still yield the reply 255, 253, 1.
TelnetNegotiation telnet_negotiate(TelnetState& state, std::string_view received) {
  TelnetNegotiation result;
  result.data.reserve(received.size());
  for (const char c : received) {
    const auto byte = static_cast<std::uint8_t>(c);
    switch (state.parser_state) {
      case TelnetParserState::Normal:
        if (byte == iac)
          state.parser_state = TelnetParserState::AfterIac;
        else
          result.data += c;
        break;
      case TelnetParserState::AfterIac:
        if (byte == will || byte == wont || byte == do_ || byte == dont) {
          state.pending_verb = byte;
          state.parser_state = TelnetParserState::AwaitOption;
        } else if (byte == sb) {
          state.subneg_buffer.clear();
          state.parser_state = TelnetParserState::InSub;
        } else {
          // A doubled IAC is one data byte of 255; other two-byte commands are dropped without a
          // reply.
          if (byte == iac) result.data += c;
          state.parser_state = TelnetParserState::Normal;
        }
        break;
      case TelnetParserState::AwaitOption:
        answer(state, result.replies, state.pending_verb, byte);
        state.parser_state = TelnetParserState::Normal;
        break;
      case TelnetParserState::InSub:
        if (byte == iac)
          state.parser_state = TelnetParserState::SubIac;
        else
          keep_subnegotiation_byte(state, c);
        break;
      case TelnetParserState::SubIac:
        if (byte == se) {
          finish_subnegotiation(state, result.replies);
          state.parser_state = TelnetParserState::Normal;
        } else {
          keep_subnegotiation_byte(state, c);
          state.parser_state = TelnetParserState::InSub;
        }
        break;
    }
  }
  return result;
}

std::string telnet_naws_bytes(std::uint16_t columns, std::uint16_t rows) {
  std::string out = "\xFF\xFA\x1F";
  for (const std::uint16_t value : {columns, rows}) {
    // High byte first, with a 255 doubled so it can't pass for a command: a width of 255 goes out
    // as 0, 255, 255, and one of 80 as 0, 80.
    for (const auto byte : {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)}) {
      out += static_cast<char>(byte);
      if (byte == iac) out += static_cast<char>(iac);
    }
  }
  out += "\xFF\xF0";
  return out;
}

std::string telnet_escape_iac(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    out += c;
    if (static_cast<std::uint8_t>(c) == iac) out += c;
  }
  return out;
}

std::optional<std::string> telnet_set_window_size(TelnetState& state, std::uint16_t columns, std::uint16_t rows) {
  state.columns = columns;
  state.rows = rows;
  // The size is stored even before the server has asked, so the answer to a later DO carries the
  // current one.
  if (!state.naws) return std::nullopt;
  return telnet_naws_bytes(columns, rows);
}

}  // namespace penwright::remote
