// One way to start a child: posix_spawnp with an argv, a working folder, pipes or /dev/null for its
// standard streams and a session (so a process group) of its own; then signals to the group and reaping.
#include <platform/process.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <thread>

extern char** environ;

namespace platform {

namespace {

// Frees the spawn attributes and file actions on every path out of start_child.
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

// Both ends of the pipes made for one start, closed on the way out unless handed to the Child.
struct Pipes {
  int ends[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
  ~Pipes() {
    for (auto& pair : ends)
      for (int fd : pair)
        if (fd >= 0) ::close(fd);
  }
};

std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& set_env) {
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const bool replaced = std::any_of(set_env.begin(), set_env.end(), [&](const auto& kv) {
      return entry.size() > kv.first.size() && entry.starts_with(kv.first) && entry[kv.first.size()] == '=';
    });
    if (!replaced) out.emplace_back(entry);
  }
  for (const auto& [name, value] : set_env) out.push_back(name + "=" + value);
  return out;
}

ChildEnd end_of(int status) {
  ChildEnd end;
  if (WIFEXITED(status)) end.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  return end;
}

}  // namespace

Child::Child(Child&& other) noexcept { *this = std::move(other); }

Child& Child::operator=(Child&& other) noexcept {
  if (this == &other) return *this;
  for (int i = 0; i < 3; ++i) close_fd(i);
  if (exit_fd_ >= 0) ::close(exit_fd_);
  pid_ = std::exchange(other.pid_, -1);
  for (int i = 0; i < 3; ++i) fds_[i] = std::exchange(other.fds_[i], -1);
  exit_fd_ = std::exchange(other.exit_fd_, -1);
  reaped_ = std::exchange(other.reaped_, false);
  return *this;
}

Child::~Child() {
  for (int i = 0; i < 3; ++i) close_fd(i);
  if (exit_fd_ >= 0) ::close(exit_fd_);
}

void Child::close_fd(int stream) {
  if (fds_[stream] >= 0) ::close(fds_[stream]);
  fds_[stream] = -1;
}

bool Child::signal_group(int sig) const { return pid_ > 0 && ::kill(-pid_, sig) == 0; }

std::expected<std::optional<ChildEnd>, int> Child::try_reap() {
  if (reaped_) return std::unexpected(ECHILD);
  int status = 0;
  for (;;) {
    const pid_t got = ::waitpid(pid_, &status, WNOHANG);
    if (got == 0) return std::optional<ChildEnd>();
    if (got == pid_) break;
    if (errno != EINTR) return std::unexpected(errno);
  }
  reaped_ = true;
  return std::optional<ChildEnd>(end_of(status));
}

std::expected<ChildEnd, int> Child::wait() {
  if (reaped_) return std::unexpected(ECHILD);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0)
    if (errno != EINTR) return std::unexpected(errno);
  reaped_ = true;
  return end_of(status);
}

void Child::reap_later() && {
  for (int i = 0; i < 3; ++i) close_fd(i);
  if (reaped_ || pid_ <= 0) return;
  std::thread([pid = std::exchange(pid_, -1)] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

std::expected<Child, int> start_child(const ChildSpec& spec) {
  const ChildStream streams[3] = {spec.input, spec.output, spec.error};
  Pipes pipes;
  for (int i = 0; i < 3; ++i) {
    if (streams[i] != ChildStream::pipe) continue;
    if (::pipe2(pipes.ends[i], O_CLOEXEC) != 0) return std::unexpected(errno);
    // Our end is the write end for standard input, the read end for the others.
    const int ours = pipes.ends[i][i == 0 ? 1 : 0];
    ::fcntl(ours, F_SETFL, ::fcntl(ours, F_GETFL) | O_NONBLOCK);
    // A roomier pipe lets a fast writer run on while we are busy; a refusal only costs speed.
    if (i != 0) ::fcntl(ours, F_SETPIPE_SZ, 1 << 20);
  }

  SpawnSetup setup;
  for (int i = 0; i < 3; ++i) {
    switch (streams[i]) {
      case ChildStream::null_device:
        posix_spawn_file_actions_addopen(&setup.actions, i, "/dev/null", i == 0 ? O_RDONLY : O_WRONLY, 0);
        break;
      case ChildStream::pipe:
        posix_spawn_file_actions_adddup2(&setup.actions, pipes.ends[i][i == 0 ? 0 : 1], i);
        break;
      case ChildStream::inherit: break;
    }
  }
  if (spec.working_dir) posix_spawn_file_actions_addchdir_np(&setup.actions, spec.working_dir->c_str());
  // The editor ignores SIGPIPE; the child gets the default handling and an empty signal mask back.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigset_t empty;
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  posix_spawnattr_setsigmask(&setup.attr, &empty);
  // A session of its own makes the child lead its group without a controlling terminal: in the
  // editor's session, a child of a terminal-started editor that reads /dev/tty would stop for good.
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> argv_text;
  argv_text.push_back(spec.program);
  argv_text.insert(argv_text.end(), spec.args.begin(), spec.args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = child_environment(spec.set_env);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, spec.program.c_str(), &setup.actions, &setup.attr, argv.data(), envp.data());
  if (rc != 0) return std::unexpected(rc);

  Child child;
  child.pid_ = pid;
  for (int i = 0; i < 3; ++i) {
    if (streams[i] != ChildStream::pipe) continue;
    const int ours = i == 0 ? 1 : 0;
    child.fds_[i] = std::exchange(pipes.ends[i][ours], -1);
  }
  // pidfds are close-on-exec.
  child.exit_fd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  return child;
}

void end_process_groups(std::span<const int> groups, std::chrono::milliseconds grace) {
  for (int group : groups)
    if (group > 0) ::kill(-group, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + grace;
  const auto any_alive = [&] { return std::any_of(groups.begin(), groups.end(), process_group_alive); };
  while (any_alive() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  for (int group : groups)
    if (process_group_alive(group)) ::kill(-group, SIGKILL);
}

}  // namespace platform
