// Child processes (started in a session and group of their own, fed, read and reaped), programs found on PATH,
// and whether a process with a given identity still runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Where one standard stream of a child goes.
enum class ChildStream : std::uint8_t { null_device, pipe, inherit };

struct ChildSpec {
  std::string program;            // a path, or a bare name looked up on PATH
  std::vector<std::string> args;  // argv[1] on
  std::optional<std::filesystem::path> working_dir;  // none: this process's own
  ChildStream input = ChildStream::null_device;
  ChildStream output = ChildStream::pipe;
  ChildStream error = ChildStream::null_device;
  std::vector<std::pair<std::string, std::string>> set_env;  // added to or replacing this process's environment
};

// How a child ended: its exit status, or the signal that ended it.
struct ChildEnd {
  std::optional<int> exit_status;
  std::optional<int> signal;
  friend bool operator==(const ChildEnd&, const ChildEnd&) = default;
};

// A started child, the leader of its own session and process group (so without a controlling
// terminal: what it opens as /dev/tty fails at once), with the default SIGPIPE handling and an
// empty signal mask. Its pipe ends on this side are non-blocking and close-on-exec. The owner reaps
// it (try_reap, wait) or hands it to reap_later; one dropped unreaped stays a zombie.
class Child {
public:
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  int pid() const { return pid_; }  // also the id of its process group
  // -1 when the stream is no pipe or was closed.
  int input_fd() const { return fds_[0]; }
  int output_fd() const { return fds_[1]; }
  int error_fd() const { return fds_[2]; }
  // Readable once the child has ended (a pidfd); -1 where the kernel has none.
  int exit_fd() const { return exit_fd_; }
  void close_input() { close_fd(0); }
  void close_output() { close_fd(1); }
  void close_error() { close_fd(2); }

  // Sends `sig` to every process of the child's group; false when none is left (or on another error).
  bool signal_group(int sig) const;
  // The end when the child has ended (reaping it), none while it runs; the error is an errno value.
  std::expected<std::optional<ChildEnd>, int> try_reap();
  // Blocks until the child has ended.
  std::expected<ChildEnd, int> wait();
  bool reaped() const { return reaped_; }
  // Closes this side's pipes and reaps the child on a thread of its own once it ends.
  void reap_later() &&;

private:
  friend std::expected<Child, int> start_child(const ChildSpec& spec);
  Child() = default;
  void close_fd(int stream);
  int pid_ = -1;
  int fds_[3] = {-1, -1, -1};
  int exit_fd_ = -1;
  bool reaped_ = false;
};

// Starts a child with posix_spawnp; the error is the errno value of the failed step.
std::expected<Child, int> start_child(const ChildSpec& spec);

// True while the process group `group` has a member that has not ended (ended ones awaiting
// reaping do not count).
bool process_group_alive(int group);

// Sends SIGTERM to each group, and SIGKILL to those still alive after `grace`.
void end_process_groups(std::span<const int> groups, std::chrono::milliseconds grace);

// How a child ended and what it wrote to its standard output.
struct ChildResult {
  std::optional<int> exit_status;  // absent when a signal ended it
  std::string output;
};

// Starts `program` (a bare name is looked up on PATH) with `args` as argv[1] on, never through a
// shell, in a process group of its own, with standard input and standard error on /dev/null; reads
// its whole standard output and waits for it. Blocks the calling thread until the child has ended.
// The error says why it could not be started.
std::expected<ChildResult, std::string> run_capture(const std::filesystem::path& program,
                                                    const std::vector<std::string>& args);

// The first executable regular file named `name` in the folders of `PATH` (an empty entry is the
// current folder); absent when there is none or PATH is unset.
std::optional<std::filesystem::path> find_on_path(const std::string& name);

// A process told apart from later ones that reuse its id: the id and its start time in clock ticks
// after boot (field 22 of /proc/PID/stat).
struct ProcessIdentity {
  std::uint32_t pid = 0;
  std::uint64_t start = 0;
  friend bool operator==(const ProcessIdentity&, const ProcessIdentity&) = default;
};

// The start time of process `pid`; absent when it does not exist (or has ended and awaits reaping).
std::optional<std::uint64_t> process_start_time(std::uint32_t pid);

// The CPUs this process may run on (its affinity mask, which std::thread::hardware_concurrency
// ignores), at least 1: the number of workers that can run at once.
unsigned usable_cpu_count();

// When process `pid` started, in seconds since 1970 (to about a second: the boot time is kept in
// whole seconds); absent like process_start_time.
std::optional<std::int64_t> process_start_unix_time(std::uint32_t pid);

// This process; read once and kept.
ProcessIdentity this_process();

// True while process `pid` runs with start time `start`: a later process that took over the id
// does not count, nor does one that has ended and was not reaped yet.
bool process_running(const ProcessIdentity& process);

}  // namespace platform
