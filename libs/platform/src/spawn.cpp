// posix_spawn with an argv and an edited environment; never a shell.
#include <platform/spawn.hpp>

#include <fmt/format.h>
#include <spawn.h>

#include <algorithm>
#include <cstring>

extern char** environ;

namespace platform {

std::expected<void, std::string> spawn_detached(const std::filesystem::path& program,
                                                const std::vector<std::string>& args,
                                                const std::vector<std::pair<std::string, std::string>>& set_env) {
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const bool replaced = std::any_of(set_env.begin(), set_env.end(), [&](const auto& kv) {
      return entry.size() > kv.first.size() && entry.starts_with(kv.first) && entry[kv.first.size()] == '=';
    });
    if (!replaced) env_strings.emplace_back(entry);
  }
  for (const auto& [name, value] : set_env) env_strings.push_back(name + "=" + value);

  std::vector<char*> argv;
  std::string program_text = program.string();
  argv.push_back(program_text.data());
  std::vector<std::string> arg_copies = args;
  for (std::string& a : arg_copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program_text.c_str(), nullptr, nullptr, argv.data(), envp.data());
  if (rc != 0) return std::unexpected(fmt::format("cannot start {}: {}", program_text, std::strerror(rc)));
  return {};
}

}  // namespace platform
