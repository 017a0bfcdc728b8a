// posix_spawn with an argv and a captured standard output; process identities read from /proc.
#include <platform/process.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

#include <fmt/format.h>

extern char** environ;

namespace platform {

namespace {

// Frees the spawn attributes and file actions on every path out of run_capture.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

std::optional<std::uint64_t> parse_u64(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::expected<ChildResult, std::string> run_capture(const std::filesystem::path& program,
                                                    const std::vector<std::string>& args) {
  const std::string program_text = program.string();
  std::vector<std::string> arg_copies = args;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program_text.c_str()));
  for (std::string& a : arg_copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(fmt::format("cannot start {}: {}", program_text, std::strerror(errno)));

  SpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // The editor ignores SIGPIPE; the child gets the default handling and an empty signal mask back.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigset_t empty;
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  posix_spawnattr_setsigmask(&setup.attr, &empty);
  posix_spawnattr_setpgroup(&setup.attr, 0);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program_text.c_str(), &setup.actions, &setup.attr, argv.data(), environ);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return std::unexpected(fmt::format("cannot start {}: {}", program_text, std::strerror(rc)));
  }

  ChildResult result;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n > 0) {
      result.output.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fds[0]);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(fmt::format("lost track of {}: {}", program_text, std::strerror(errno)));
  }
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  return result;
}

std::optional<std::filesystem::path> find_on_path(const std::string& name) {
  const char* path_var = std::getenv("PATH");
  if (path_var == nullptr || name.empty()) return std::nullopt;
  std::string_view rest(path_var);
  for (;;) {
    const std::size_t colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    const std::filesystem::path candidate = std::filesystem::path(entry.empty() ? "." : std::string(entry)) / name;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

std::optional<std::uint64_t> process_start_time(std::uint32_t pid) {
  std::ifstream in(fmt::format("/proc/{}/stat", pid), std::ios::binary);
  if (!in) return std::nullopt;
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name in field 2 may hold blanks and parentheses; the fields after the last ')' do not.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::string_view rest = std::string_view(stat).substr(close + 1);
  int field = 2;
  while (!rest.empty()) {
    const std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const std::size_t end = rest.find(' ');
    const std::string_view value = rest.substr(0, end);
    ++field;
    // An ended process that waits to be reaped cannot write any more: it counts as gone.
    if (field == 3 && (value == "Z" || value == "X")) return std::nullopt;
    if (field == 22) return parse_u64(value);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end);
  }
  return std::nullopt;
}

std::optional<std::int64_t> process_start_unix_time(std::uint32_t pid) {
  static const std::optional<std::uint64_t> boot = [] {
    std::ifstream in("/proc/stat");
    for (std::string line; std::getline(in, line);)
      if (line.starts_with("btime ")) return parse_u64(std::string_view(line).substr(6));
    return std::optional<std::uint64_t>();
  }();
  const auto start = process_start_time(pid);
  const long ticks = ::sysconf(_SC_CLK_TCK);
  if (!boot || !start || ticks <= 0) return std::nullopt;
  return static_cast<std::int64_t>(*boot + *start / static_cast<std::uint64_t>(ticks));
}

ProcessIdentity this_process() {
  static const ProcessIdentity self = [] {
    const auto pid = static_cast<std::uint32_t>(getpid());
    return ProcessIdentity{pid, process_start_time(pid).value_or(0)};
  }();
  return self;
}

bool process_running(const ProcessIdentity& process) {
  const auto start = process_start_time(process.pid);
  return start && *start == process.start;
}

}  // namespace platform
