// The start of a transfer with the server's refusal kept, for callers that read its code; number
// texts of replies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "penwright-remote/ftp.hpp"
#include "white_space.hpp"

namespace penwright::remote {

// The data connection, or the reply that refused the transfer command.
using TransferStart = std::variant<FtpStream, FtpReply>;
RemoteResult<TransferStart> ftp_begin_transfer(FtpBackend& session, std::string_view command);

inline std::string trimmed_reply(const FtpReply& reply) { return std::string(trim_white_space(reply.text)); }
inline bool positive_reply(const FtpReply& reply) { return reply.code >= 200 && reply.code <= 299; }

// An optional "+" and decimal digits that fit in 64 bits, nothing else.
std::optional<std::uint64_t> unsigned_decimal(std::string_view text);

}  // namespace penwright::remote
