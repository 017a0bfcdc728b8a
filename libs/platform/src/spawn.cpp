// A child started on the common helper and reaped in the background once it ends; never a shell.
#include <platform/spawn.hpp>

#include <fmt/format.h>

#include <cstring>

#include <platform/process.hpp>

namespace platform {

std::expected<void, std::string> spawn_detached(const std::filesystem::path& program,
                                                const std::vector<std::string>& args,
                                                const std::vector<std::pair<std::string, std::string>>& set_env) {
  const std::string program_text = program.string();
  auto child = start_child(ChildSpec{program_text, args, std::nullopt, ChildStream::inherit, ChildStream::inherit,
                                     ChildStream::inherit, set_env});
  if (!child) return std::unexpected(fmt::format("cannot start {}: {}", program_text, std::strerror(child.error())));
  std::move(*child).reap_later();
  return {};
}

}  // namespace platform
