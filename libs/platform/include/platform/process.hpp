// Child processes run to their end with their output captured, programs found on PATH, and whether
// a process with a given identity still runs.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// How a child ended and what it wrote to its standard output.
struct ChildResult {
  std::optional<int> exit_status;  // absent when a signal ended it
  std::string output;
};

// Starts `program` (a path, not looked up on PATH) with `args` as argv[1] on, never through a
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

// When process `pid` started, in seconds since 1970 (to about a second: the boot time is kept in
// whole seconds); absent like process_start_time.
std::optional<std::int64_t> process_start_unix_time(std::uint32_t pid);

// This process; read once and kept.
ProcessIdentity this_process();

// True while process `pid` runs with start time `start`: a later process that took over the id
// does not count, nor does one that has ended and was not reaped yet.
bool process_running(const ProcessIdentity& process);

}  // namespace platform
