// The system's cryptographic random source.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>

namespace platform {

// Fills the buffer from getrandom(2); the error is the system's description of the failure.
std::expected<void, std::string> random_bytes(std::span<std::byte> out);

}  // namespace platform
