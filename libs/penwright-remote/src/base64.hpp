// Standard Base64 (RFC 4648 alphabet) for proxy credentials and SSH key texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace penwright::remote {

// With "=" padding unless `pad` is false.
std::string base64_encode(std::string_view bytes, bool pad = true);
// Strict: only the alphabet, padded to a multiple of four, "=" only at the end, no stray bits.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace penwright::remote
