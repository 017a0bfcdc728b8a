// A child run to its end with its standard output captured; process identities read from /proc.
#include <platform/fs.hpp>
#include <platform/process.hpp>

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <thread>
#include <algorithm>

#include <fmt/format.h>

namespace platform {

namespace {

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
  auto child = start_child(ChildSpec{program_text, args, std::nullopt, ChildStream::null_device, ChildStream::pipe,
                                     ChildStream::null_device, {}});
  if (!child) return std::unexpected(fmt::format("cannot start {}: {}", program_text, std::strerror(child.error())));

  ChildResult result;
  char buffer[65536];
  pollfd readable{child->output_fd(), POLLIN, 0};
  for (;;) {
    const ssize_t n = read(child->output_fd(), buffer, sizeof buffer);
    if (n > 0) {
      result.output.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      break;
    } else if (errno == EAGAIN) {
      (void)poll(&readable, 1, -1);
    }
  }
  child->close_output();
  const auto end = child->wait();
  if (!end) return std::unexpected(fmt::format("lost track of {}: {}", program_text, std::strerror(end.error())));
  result.exit_status = end->exit_status;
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

namespace {

// Fields 3 on of /proc/PID/stat: the command name in field 2 may hold blanks and parentheses; the
// fields after the last ')' do not.
std::optional<std::vector<std::string>> stat_fields(std::uint32_t pid) {
  // A process that ends while its file is read fails the read (ESRCH): an error value, never a throw.
  const auto read = read_file(fmt::format("/proc/{}/stat", pid), 64 << 10);  // one line
  if (!read) return std::nullopt;
  const std::string& stat = *read;
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::vector<std::string> fields;
  std::istringstream rest(stat.substr(close + 1));
  for (std::string field; rest >> field;) fields.push_back(std::move(field));
  return fields;
}

// An ended process that waits to be reaped cannot write any more: it counts as gone.
bool ended(const std::vector<std::string>& fields) { return fields.empty() || fields[0] == "Z" || fields[0] == "X"; }

}  // namespace

std::optional<std::uint64_t> process_start_time(std::uint32_t pid) {
  const auto fields = stat_fields(pid);
  if (!fields || ended(*fields) || fields->size() < 20) return std::nullopt;
  return parse_u64((*fields)[19]);
}

bool process_group_alive(int group) {
  if (group <= 0 || (::kill(-group, 0) != 0 && errno != EPERM)) return false;
  // Members that ended but were orphaned wait for an init that may never reap them; they do not count.
  // A look that fails midway throws nothing and counts the group alive, as kill found it.
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator("/proc", error); !error && it != std::filesystem::directory_iterator();
       it.increment(error)) {
    const auto pid = parse_u64(it->path().filename().string());
    if (!pid) continue;
    const auto fields = stat_fields(static_cast<std::uint32_t>(*pid));
    if (fields && !ended(*fields) && fields->size() > 2 && (*fields)[2] == std::to_string(group)) return true;
  }
  return static_cast<bool>(error);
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

unsigned usable_cpu_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  return std::max(1u, std::thread::hardware_concurrency());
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
