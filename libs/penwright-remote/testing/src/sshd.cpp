// Test support: sshd, its user, key pairs and an agent.
#include "penwright-remote/testing/sshd.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include <platform/random.hpp>

namespace penwright::remote::testing {

namespace {

using namespace std::chrono_literals;

constexpr const char* system_user = "penwright-ssh";
// Root-only: the password of the system user, with the boot it was set in.
constexpr const char* secret_dir = "/run/penwright-ssh";

// Stops at the end of input or at the first read error, without telling them apart, and gives an
// empty string for a negative fd. The descriptor must block: on a non-blocking one, a moment
// without data would look like the end.
std::string read_all(int fd) {
  std::string out;
  std::array<char, 4096> buffer;
  for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer.data(), buffer.size())) > 0;)
    out.append(buffer.data(), static_cast<std::size_t>(n));
  return out;
}

std::string boot_id() {
  std::string id = platform::testing::read_text("/proc/sys/kernel/random/boot_id");
  while (!id.empty() && id.back() == '\n') id.pop_back();
  return id;
}

// 18 random bytes become 36 hex digits. Hex also keeps ':' and line breaks out, which have a
// meaning in the line chpasswd reads.
std::expected<std::string, std::string> random_password() {
  std::array<std::byte, 18> bytes;
  if (auto made = platform::random_bytes(bytes); !made) return std::unexpected(made.error());
  std::string password;
  for (const std::byte b : bytes) password += fmt::format("{:02x}", static_cast<unsigned>(b));
  return password;
}

// Makes the user and its password once per boot; a lock keeps parallel test programs apart.
std::expected<SshUser, std::string> root_test_user() {
  ::mkdir(secret_dir, 0700);
  // The lock is bound to the open file, so O_CLOEXEC matters: a program started below that
  // inherited the descriptor could hold the lock after this function returns.
  const int lock = ::open(fmt::format("{}/lock", secret_dir).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0 || ::flock(lock, LOCK_EX) != 0) return std::unexpected(fmt::format("{}: {}", secret_dir, std::strerror(errno)));
  struct Unlock {
    int fd;
    ~Unlock() { ::close(fd); }
  } unlock{lock};
  const fs::path file = fs::path(secret_dir) / "password";
  const std::string boot = boot_id();
  const bool exists = ::getpwnam(system_user) != nullptr;
  const std::string kept = platform::testing::read_text(file);
  // The file holds the boot id, a newline and the password: with boot id "ab12" and content
  // "ab12\nff00", substr(5) gives "ff00". A missing user or another boot's id means the password
  // is set anew.
  if (exists && kept.starts_with(boot + "\n")) return SshUser{system_user, kept.substr(boot.size() + 1)};
  if (!exists) {
    auto made = run_program("/usr/sbin/useradd", {"--system", "--shell", "/bin/sh", "--no-create-home", "--home-dir",
                                                  "/nonexistent", system_user});
    if (!made) return std::unexpected(made.error());
  }
  auto password = random_password();
  if (!password) return std::unexpected(password.error());
  // chpasswd takes "user:password" on standard input, which keeps the password out of the process
  // list.
  auto spec = platform::ChildSpec{"/usr/sbin/chpasswd", {}, std::nullopt, platform::ChildStream::pipe,
                                  platform::ChildStream::null_device, platform::ChildStream::pipe, {}};
  auto child = platform::start_child(spec);
  if (!child) return std::unexpected(fmt::format("chpasswd: {}", std::strerror(child.error())));
  const std::string line = fmt::format("{}:{}\n", system_user, *password);
  (void)::write(child->input_fd(), line.data(), line.size());
  // chpasswd reads until its input ends; with the pipe left open, the wait below would not return.
  child->close_input();
  const auto end = child->wait();
  if (!end || end->exit_status != 0) return std::unexpected(std::string("chpasswd failed"));
  // Written only after chpasswd succeeded, so the file doesn't name a password that was never set.
  const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const std::string text = boot + "\n" + *password;
  if (out < 0 || ::write(out, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    return std::unexpected(fmt::format("{}: {}", file.string(), std::strerror(errno)));
  ::close(out);
  return SshUser{system_user, *password};
}

}  // namespace

// Standard input is the null device, so a program that wants to read an answer from it meets the
// end of input. Gives standard output untouched on exit status 0; otherwise the error carries both
// streams.
std::expected<std::string, std::string> run_program(const std::string& program, std::vector<std::string> args,
                                                    std::vector<std::pair<std::string, std::string>> env) {
  auto child = platform::start_child(platform::ChildSpec{program, std::move(args), std::nullopt,
                                                         platform::ChildStream::null_device, platform::ChildStream::pipe,
                                                         platform::ChildStream::pipe, std::move(env)});
  if (!child) return std::unexpected(fmt::format("{}: {}", program, std::strerror(child.error())));
  // Small outputs only: both pipes fit their buffers, so reading one after the other cannot block.
  const int out_fd = child->output_fd(), err_fd = child->error_fd();
  ::fcntl(out_fd, F_SETFL, 0);
  ::fcntl(err_fd, F_SETFL, 0);
  std::string out = read_all(out_fd);
  const std::string err = read_all(err_fd);
  const auto end = child->wait();
  if (!end || end->exit_status != 0) return std::unexpected(fmt::format("{} failed: {}{}", program, out, err));
  return out;
}

// An sshd without root rights can only log in the user it runs as, so the current user is given,
// with no password since none is known. Root gets a separate user, as the config forbids root
// logins.
std::expected<SshUser, std::string> ssh_test_user() {
  if (running_as_root()) return root_test_user();
  const passwd* entry = ::getpwuid(::geteuid());
  if (!entry) return std::unexpected(std::string("the current user has no name"));
  return SshUser{entry->pw_name, std::nullopt};
}

std::expected<fs::path, std::string> make_key_pair(const fs::path& folder, const std::string& name, const std::string& type,
                                                   const std::string& passphrase) {
  const fs::path key = folder / name;
  std::vector<std::string> args{"-q", "-t", type, "-N", passphrase, "-C", name, "-f", key.string()};
  if (type == "rsa") args.insert(args.end(), {"-b", "2048"});
  if (auto made = run_program("/usr/bin/ssh-keygen", std::move(args)); !made) return std::unexpected(made.error());
  return key;
}

std::expected<LoopbackServer, std::string> start_sshd(const SshdOptions& options) {
  auto user = ssh_test_user();
  if (!user) return std::unexpected(user.error());
  auto dir = server_folder();
  const std::uint16_t port = options.port.value_or(free_port(sshd_address));
  // StrictModes is off because sshd would otherwise check who owns and may write the key file and
  // its folders, and could refuse it in a test folder. MaxAuthTries is raised since each key
  // offered counts as an attempt.
  std::string config = fmt::format(
      "ListenAddress {}:{}\nPidFile none\nAuthorizedKeysFile {}\nStrictModes no\nUsePAM {}\nPasswordAuthentication yes\n"
      "KbdInteractiveAuthentication yes\nPubkeyAuthentication yes\nPermitRootLogin no\nAllowUsers {}\nLogLevel VERBOSE\n"
      "MaxAuthTries 10\n",
      sshd_address, port, (dir->path() / "authorized_keys").string(), running_as_root() ? "yes" : "no", user->name);
  if (options.sftp_subsystem) config += fmt::format("Subsystem sftp {}\n", *options.sftp_subsystem);
  for (const auto& type : options.host_key_types) {
    // The name is relied on elsewhere: the serve-sshd subcommand prints the path of
    // ssh_host_ed25519_key.pub in this folder.
    auto key = make_key_pair(dir->path(), fmt::format("ssh_host_{}_key", type), type);
    if (!key) return std::unexpected(key.error());
    config += fmt::format("HostKey {}\n", key->string());
  }
  // sshd reads this file with the rights of the user logging in, who may not be its owner, hence
  // the mode below.
  platform::testing::write_text(dir->path() / "authorized_keys", options.authorized_keys);
  ::chmod((dir->path() / "authorized_keys").c_str(), 0644);
  platform::testing::write_text(dir->path() / "sshd_config", config);
  // Privilege separation needs its empty folder.
  if (running_as_root()) ::mkdir("/run/sshd", 0755);
  std::vector<std::string> args{"-D", "-f", (dir->path() / "sshd_config").string(), "-E", (dir->path() / "sshd.log").string()};
  // For a keyword that takes one value sshd keeps the first it sees, and it reads -o before the
  // file, so these win over the config above.
  for (const auto& option : options.options) args.insert(args.end(), {"-o", option});
  return LoopbackServer::start(std::move(dir), "/usr/sbin/sshd", std::move(args), sshd_address, port);
}

// -D keeps the agent from forking away, so child_ is the agent itself. On a timeout, the
// destructor of the local agent ends the process.
std::expected<SshAgent, std::string> SshAgent::start() {
  SshAgent agent;
  agent.dir_ = std::make_unique<platform::testing::TempDir>();
  agent.socket_ = agent.dir_->path() / "agent.sock";
  auto child = platform::start_child(platform::ChildSpec{"/usr/bin/ssh-agent", {"-D", "-a", agent.socket_.string()},
                                                         std::nullopt, platform::ChildStream::null_device,
                                                         platform::ChildStream::null_device,
                                                         platform::ChildStream::null_device, {}});
  if (!child) return std::unexpected(fmt::format("ssh-agent: {}", std::strerror(child.error())));
  agent.child_ = std::move(*child);
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!fs::exists(agent.socket_)) {
    if (std::chrono::steady_clock::now() > deadline) return std::unexpected(std::string("ssh-agent made no socket"));
    // Nothing tells when the socket appears: look again shortly.
    std::this_thread::sleep_for(2ms);
  }
  return agent;
}

// The socket goes into ssh-add's environment only, so the agents of parallel tests and the user's
// own stay untouched.
std::expected<void, std::string> SshAgent::add(const fs::path& key) const {
  auto added = run_program("/usr/bin/ssh-add", {"-q", key.string()}, {{"SSH_AUTH_SOCK", socket_.string()}});
  if (!added) return std::unexpected(added.error());
  return {};
}

SshAgent::~SshAgent() {
  // The pid doubles as the process group below, so a value of 0 or less must not get through: to
  // kill, group 0 is the caller's own.
  if (!child_ || child_->pid() <= 0 || child_->reaped()) return;  // moved from, or ended
  const int group = child_->pid();
  platform::end_process_groups(std::span<const int>(&group, 1), 2000ms);
  (void)child_->wait();
}

}  // namespace penwright::remote::testing
