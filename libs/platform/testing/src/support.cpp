// Scratch folders and the setpriv runner for tests.
#include "platform/testing/support.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

// Gives tests scratch folders, whole-file reads and writes, hex conversion and child processes
// with captured output. A setup step that fails in a way no test could recover from mostly ends
// the process through die, while the plain readers return something empty. NobodyRunner keeps a
// copy of a helper program in its own scratch folder, builds cases beside it and runs it as
// another user. That path and run_self_under_terminal meet in run_program, which passes this
// environment on to the child.
extern char** environ;

namespace platform::testing {

namespace {

fs::path temp_root() {
  // A TMPDIR that is set but empty counts as unset.
  const char* tmp = std::getenv("TMPDIR");
  return (tmp && *tmp) ? fs::path(tmp) : fs::path("/tmp");
}

// An empty path means none of the places holds an executable setpriv; NobodyRunner::run checks for
// it.
fs::path find_setpriv() {
  for (const char* candidate : {"/usr/bin/setpriv", "/bin/setpriv", "/usr/sbin/setpriv"})
    if (::access(candidate, X_OK) == 0) return candidate;
  return {};
}

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "test support: %s\n", what.c_str());
  std::abort();
}

// Runs argv[0] with its standard input on /dev/null; its exit status and standard output.
RunResult run_program(const std::vector<std::string>& args, const fs::path& folder) {
  // posix_spawn takes non-const char pointers, so they point into this copy, which must stay
  // unchanged until the spawn.
  std::vector<std::string> argv = args;
  std::vector<char*> cargv;
  for (auto& arg : argv) cargv.push_back(arg.data());
  cargv.push_back(nullptr);

  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) die("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  // Standard output is already duplicated at this point, so the child can drop both original pipe
  // ends.
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  // Changes the folder in the child alone; the test process keeps its own.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (rc != 0) die("cannot start " + args[0]);

  RunResult result;
  char buffer[4096];
  // The read returns 0 once no write end is open, which is why the parent closed its own after
  // spawning. Draining the pipe before waitpid matters as well: a child with more output than the
  // pipe holds would block and not exit.
  for (;;) {
    ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal leaves exit_status at its initial value.
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  return result;
}

}  // namespace

TempDir::TempDir() {
  // mkdtemp replaces the X letters in place, so the buffer must be writable and path_ is set after
  // the call.
  std::string pattern = (temp_root() / "penwright-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) die("mkdtemp failed in " + temp_root().string());
  path_ = pattern;
}

TempDir::~TempDir() {
  // Errors go into ec because a throw from a destructor would end the process. Links are skipped
  // below since fs::permissions follows them and would change a target that may lie elsewhere.
  std::error_code ec;
  // Cases leave folders without write or search bits behind; give them back before removing.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

// The name may hold a subfolder, as in "a/note.txt", but that folder must exist already.
fs::path TempDir::write(std::string_view name, std::string_view bytes) const {
  fs::path file = path_ / name;
  write_text(file, bytes);
  return file;
}

void write_text(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) die("cannot write " + path.string());
}

// A missing file reads as empty, which lets tests poll for a file that another process is still to
// write.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Runs the command through the shell and keeps its standard output alone; the exit status is
// dropped, and a failed popen gives an empty string.
std::string command_output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[4096];
  while (const std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  ::pclose(pipe);
  return out;
}

std::vector<std::string> list_dir(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    names.push_back(it->path().filename().string());
  // The folder iterator has no fixed order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out(bytes.size() * 2, '\0');
  char* o = out.data();  // a plain pointer: a hundred thousand inputs pass here, unoptimised too
  for (const char byte : bytes) {
    // A plain char may be negative and would then index outside the table. As unsigned, the byte
    // 0xE9 gives 14 and 9, written "e9".
    const auto c = static_cast<unsigned char>(byte);
    *o++ = digits[c >> 4];
    *o++ = digits[c & 15];
  }
  return out;
}

std::string unhex(std::string_view text) {
  std::string out;
  // Takes two digits at a time and drops an odd one at the end: "abc" gives the single byte 0xAB.
  // stoi throws on a pair that does not start as a number.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2)
    out += static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
  return out;
}

// An empty result means the cases can run; other text is the reason to hand to GTEST_SKIP.
std::string NobodyRunner::unavailable_reason() {
  if (::geteuid() != 0) return "the permission cases switch to an unprivileged user, which needs root";
  return {};
}

NobodyRunner::NobodyRunner(const fs::path& helper) {
  // mkdtemp makes the folder with mode 0700, which would keep nobody out of it.
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  // Every folder above must be searchable for nobody too; $TMPDIR and /tmp are.
  helper_ = dir_.path() / "helper";
  // The helper's own folder may be closed to nobody, so a copy is run from the scratch folder.
  fs::copy_file(helper, helper_);
  fs::permissions(helper_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
}

fs::path NobodyRunner::make_case(const std::string& name, mode_t folder_mode, mode_t file_mode,
                                 std::string_view content) const {
  fs::path folder = dir_.path() / name;
  fs::create_directory(folder);
  write_text(folder / "f", content);
  // chmod sets the exact modes whatever the umask was. The file comes first, as a folder mode
  // without the search bit could close the way to it.
  if (::chmod((folder / "f").c_str(), file_mode) != 0 || ::chmod(folder.c_str(), folder_mode) != 0)
    die("chmod failed in " + folder.string());
  return folder;
}

RunResult NobodyRunner::run(const std::vector<std::string>& args) const {
  fs::path setpriv = find_setpriv();
  if (setpriv.empty()) die("setpriv is missing (package util-linux); the permission cases cannot run");
  // Dropping the extra groups matters: those inherited from root could still grant access that a
  // case expects to be refused.
  std::vector<std::string> argv = {setpriv.string(), "--reuid=" + std::to_string(nobody_uid),
                                   "--regid=" + std::to_string(nobody_gid), "--clear-groups", helper_.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, dir_.path());
}

bool has_controlling_terminal() {
  // Opening /dev/tty fails for a process without a controlling terminal, so the open itself is the
  // test.
  const int fd = ::open("/dev/tty", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

RunResult run_self_under_terminal(const std::string& test_filter) {
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string quoted = "'";
  // script hands the command to a shell, so the path goes in single quotes and a quote inside it
  // becomes '\'': /a'b turns into '/a'\''b'.
  for (char c : self) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  // With -e, script returns the exit status of the test run, and the typescript goes to /dev/null.
  return run_program({"/usr/bin/script", "-qec", quoted + " --gtest_color=no --gtest_filter=" + test_filter, "/dev/null"},
                     fs::current_path());
}

}  // namespace platform::testing
