// Starting another program without waiting for it.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Starts `program` with `args` (argv[1] on) and this process's environment with `set_env` added or
// replaced; standard streams are inherited. The child is not waited for. The error says why it could not start.
std::expected<void, std::string> spawn_detached(const std::filesystem::path& program,
                                                const std::vector<std::string>& args,
                                                const std::vector<std::pair<std::string, std::string>>& set_env);

}  // namespace platform
