// One thread feeds, reads and reaps a tool: poll over its input pipe, its two output pipes and its
// exit, waking at least every 20 ms to read the stop flag.
#include "penwright-automation/tool_runner.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <platform/process.hpp>

namespace penwright::automation {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kPollInterval = 20ms;
constexpr auto kKillAfter = 1s;   // from SIGTERM to SIGKILL for what remains of the group
constexpr auto kPipeGrace = 1s;   // after a stopped tool is reaped, for pipes held outside its group
constexpr std::size_t kReadBlock = 256 << 10;
constexpr int kReadsPerWake = 8;  // then the stop flag is read again
constexpr std::uintptr_t kHugePage = 2 << 20;

struct Sequence {
  std::size_t length;  // of the well-formed sequence, or of the ill-formed maximal part
  bool valid;
  bool truncated;  // the text ends inside a sequence that could still become well-formed
};

Sequence sequence_at(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return {1, true, false};
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c == 0xE0) n = 3, lo = 0xA0;
  else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) n = 3;
  else if (c == 0xED) n = 3, hi = 0x9F;
  else if (c == 0xF0) n = 4, lo = 0x90;
  else if (c >= 0xF1 && c <= 0xF3) n = 4;
  else if (c == 0xF4) n = 4, hi = 0x8F;
  else return {1, false, false};
  for (std::size_t k = 1; k < n; ++k) {
    if (i + k >= s.size()) return {k, false, true};
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return {k, false, false};
  }
  return {n, true, false};
}

// The length of the well-formed start of `s`.
std::size_t valid_prefix(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    while (i + 32 <= s.size()) {
      std::uint64_t words[4];
      std::memcpy(words, s.data() + i, 32);
      if ((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ULL) break;
      i += 32;
    }
    while (i + 8 <= s.size()) {
      std::uint64_t word;
      std::memcpy(&word, s.data() + i, 8);
      if (word & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= s.size()) break;
    const Sequence seq = sequence_at(s, i);
    if (!seq.valid) return i;
    i += seq.length;
  }
  return i;
}

void append_lossy(std::string& out, std::string_view s) {
  while (!s.empty()) {
    const std::size_t good = valid_prefix(s);
    out += s.substr(0, good);
    s.remove_prefix(good);
    if (s.empty()) break;
    out += "\xEF\xBF\xBD";
    s.remove_prefix(sequence_at(s, 0).length);
  }
}

// The bytes at the end of `s` that start a sequence not yet complete.
std::size_t incomplete_tail(std::string_view s) {
  for (std::size_t k = 1; k <= std::min<std::size_t>(3, s.size()); ++k) {
    const auto c = static_cast<unsigned char>(s[s.size() - k]);
    if ((c & 0xC0) == 0x80) continue;
    return sequence_at(s, s.size() - k).truncated ? k : 0;
  }
  return 0;
}

// One output stream: what was kept of it and how much of that went to the callback.
struct Capture {
  int fd;
  bool to_stderr;
  std::string bytes;
  std::size_t delivered = 0;
  bool clean = true;  // every delivered piece was well-formed, so the capture needs no decoding
  bool cut = false;

  // One read from the pipe, kept up to `limit`; beyond it the bytes are read into `scratch` and dropped.
  ssize_t read_some(std::vector<char>& scratch, std::size_t limit) {
    if (cut) return ::read(fd, scratch.data(), scratch.size());
    make_room(limit);
    ssize_t n = 0;
    const std::size_t old = bytes.size();
    bytes.resize_and_overwrite(old + kReadBlock, [&](char* p, std::size_t) {
      n = ::read(fd, p + old, kReadBlock);
      return old + static_cast<std::size_t>(std::max<ssize_t>(n, 0));
    });
    if (bytes.size() > limit) {
      std::size_t keep = limit;
      while (keep > 0 && keep + 3 > limit && (static_cast<unsigned char>(bytes[keep]) & 0xC0) == 0x80) --keep;
      bytes.resize(keep);
      cut = true;
    }
    return n;
  }

  // Room for one more block. A capture past its first block takes room up to the limit (64 MiB at
  // most) at once, so that it is never copied again (untouched room costs no memory), in huge pages
  // where the system offers them: faulting in 4 KiB pages one by one costs more than reading the pipe.
  void make_room(std::size_t limit) {
    const std::size_t need = bytes.size() + kReadBlock;
    if (need <= bytes.capacity() || bytes.size() < kReadBlock) return;
    bytes.reserve(std::max(need, std::min(limit, kToolOutputLimit) + kReadBlock));
    const auto begin = (reinterpret_cast<std::uintptr_t>(bytes.data()) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(bytes.data()) + bytes.capacity()) & ~(kHugePage - 1);
    if (begin < end) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  }

  void deliver(const ToolOutputFn& on_output, bool final) {
    std::string_view rest = std::string_view(bytes).substr(delivered);
    if (!final) rest.remove_suffix(incomplete_tail(rest));
    if (rest.empty()) return;
    delivered += rest.size();
    if (valid_prefix(rest) == rest.size()) {
      on_output(to_stderr, rest);
      return;
    }
    clean = false;
    std::string text;
    append_lossy(text, rest);
    on_output(to_stderr, text);
  }

  std::string text() && { return clean ? std::move(bytes) : decode_tool_output(std::move(bytes)); }
};

// Blocks SIGPIPE for this thread while it writes to the tool and drops one its writes raised.
class PipeSignalGuard {
public:
  PipeSignalGuard() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~PipeSignalGuard() {
    if (raised_) {
      const timespec none{0, 0};
      while (sigtimedwait(&pipe_, nullptr, &none) > 0) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  PipeSignalGuard(const PipeSignalGuard&) = delete;
  PipeSignalGuard& operator=(const PipeSignalGuard&) = delete;
  void note_raised() { raised_ = true; }

private:
  sigset_t pipe_;
  sigset_t old_;
  bool raised_ = false;
};

ToolError start_failed(std::string text) { return {ToolErrorKind::start_failed, std::move(text)}; }

}  // namespace

std::string decode_tool_output(std::string bytes) {
  if (valid_prefix(bytes) == bytes.size()) return bytes;
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  append_lossy(out, bytes);
  return out;
}

std::expected<ToolOutcome, ToolError> run_tool(const ToolLaunch& launch, const std::optional<std::string>& input,
                                               const std::atomic<bool>& cancel, const ToolOutputFn& on_output,
                                               const ToolRunHooks& hooks) {
  if (launch.working_dir) {
    struct stat st {};
    const int error = ::stat(launch.working_dir->c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (error != 0) return std::unexpected(start_failed(fmt::format("{}: {}", launch.working_dir->string(), std::strerror(error))));
  }
  PipeSignalGuard pipe_signal;
  auto started = platform::start_child(platform::ChildSpec{
      launch.program, launch.args, launch.working_dir,
      input ? platform::ChildStream::pipe : platform::ChildStream::null_device, platform::ChildStream::pipe,
      platform::ChildStream::pipe, hooks.set_env});
  if (!started) return std::unexpected(start_failed(fmt::format("{}: {}", launch.program, std::strerror(started.error()))));
  platform::Child& child = *started;
  if (hooks.on_started) hooks.on_started(child.pid());

  Capture captures[2] = {{child.output_fd(), false, {}}, {child.error_fd(), true, {}}};
  std::string_view unwritten = input ? std::string_view(*input) : std::string_view();
  if (input && unwritten.empty()) child.close_input();
  std::vector<char> block(kReadBlock);
  ToolOutcome outcome;
  std::optional<platform::ChildEnd> end;
  Clock::time_point term_sent, grace_from;
  bool kill_sent = false;
  bool may_have_ended = child.exit_fd() < 0;

  for (;;) {
    const auto now = Clock::now();
    if (!outcome.killed && (cancel.load(std::memory_order_relaxed) || (hooks.stop_past_output_limit && captures[0].cut))) {
      (void)child.signal_group(SIGTERM);
      child.close_input();
      outcome.killed = true;
      term_sent = now;
      grace_from = std::max(grace_from, now);
    }
    if (outcome.killed && !kill_sent && now - term_sent >= kKillAfter) {
      if (platform::process_group_alive(child.pid())) (void)child.signal_group(SIGKILL);
      kill_sent = true;
    }
    if (!end && may_have_ended) {
      auto reaped = child.try_reap();
      if (!reaped) return std::unexpected(start_failed(std::strerror(reaped.error())));
      if (*reaped) {
        end = **reaped;
        grace_from = std::max(grace_from, now);
      }
    }
    const bool outputs_open = captures[0].fd >= 0 || captures[1].fd >= 0;
    if (end && (!outputs_open || (outcome.killed && now - grace_from >= kPipeGrace))) break;

    pollfd fds[4];
    nfds_t count = 0;
    const bool reading = !hooks.hold_output || !hooks.hold_output();
    if (child.input_fd() >= 0) fds[count++] = {child.input_fd(), POLLOUT, 0};
    for (const Capture& c : captures)
      if (reading && c.fd >= 0) fds[count++] = {c.fd, POLLIN, 0};
    if (!end && child.exit_fd() >= 0) fds[count++] = {child.exit_fd(), POLLIN, 0};
    may_have_ended = child.exit_fd() < 0;
    if (::poll(fds, count, static_cast<int>(kPollInterval.count())) <= 0) {
      may_have_ended = true;
      continue;
    }

    for (nfds_t k = 0; k < count; ++k) {
      if (fds[k].revents == 0) continue;
      if (fds[k].fd == child.exit_fd()) {
        may_have_ended = true;
        continue;
      }
      if (fds[k].fd == child.input_fd()) {
        while (!unwritten.empty()) {
          const ssize_t n = ::write(child.input_fd(), unwritten.data(), std::min(unwritten.size(), kReadBlock));
          if (n > 0) unwritten.remove_prefix(static_cast<std::size_t>(n));
          else if (errno == EAGAIN) break;
          else if (errno != EINTR) {
            // The tool stopped reading (EPIPE) or the pipe failed: its input ends here, quietly.
            if (errno == EPIPE) pipe_signal.note_raised();
            unwritten = {};
          }
        }
        if (unwritten.empty()) child.close_input();
        continue;
      }
      for (Capture& c : captures) {
        if (fds[k].fd != c.fd) continue;
        for (int reads = 0; reads < kReadsPerWake; ++reads) {
          const ssize_t n = c.read_some(block, hooks.output_limit);
          // A short read has most likely emptied the pipe: poll rather than read EAGAIN.
          if (n == static_cast<ssize_t>(kReadBlock)) continue;
          if (n > 0) break;
          if (n < 0 && errno == EINTR) continue;
          if (n == 0 || errno != EAGAIN) {
            if (c.to_stderr) child.close_error();
            else child.close_output();
            c.fd = -1;
          }
          break;
        }
        c.deliver(on_output, false);
      }
    }
  }

  // The leader's end is not the group's: a member that outlives it (deaf to SIGTERM, or still on its way
  // out) has the rest of the grace, then SIGKILL, and the run ends once the group has gone.
  if (outcome.killed) {
    const auto alive = [&] { return platform::process_group_alive(child.pid()); };
    while (alive() && Clock::now() - term_sent < kKillAfter) std::this_thread::sleep_for(5ms);
    if (alive()) (void)child.signal_group(SIGKILL);
    const auto deadline = Clock::now() + kKillAfter;
    while (alive() && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
  }
  for (Capture& c : captures) c.deliver(on_output, true);
  outcome.stdout_cut = captures[0].cut;
  outcome.stderr_cut = captures[1].cut;
  outcome.stdout_text = hooks.keep_stdout_bytes ? std::move(captures[0].bytes) : std::move(captures[0]).text();
  outcome.stderr_text = std::move(captures[1]).text();
  outcome.exit_code = end->exit_status;
  outcome.signal = end->signal;
  return outcome;
}

}  // namespace penwright::automation
