// Test support: a private scratch folder, and running a helper program as the unprivileged user.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace platform::testing {

namespace fs = std::filesystem;

// A fresh folder under $TMPDIR (else /tmp), removed with everything in it when the object goes away.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const fs::path& path() const { return path_; }
  fs::path operator/(std::string_view name) const { return path_ / name; }
  // Writes `bytes` to the file `name` in the folder, replacing it; its path.
  fs::path write(std::string_view name, std::string_view bytes) const;

 private:
  fs::path path_;
};

void write_text(const fs::path& path, std::string_view bytes);
std::string read_text(const fs::path& path);  // "" when the file cannot be read
// What a shell command writes to its standard output ("" when it cannot run).
std::string command_output(const std::string& command);
// The names in a folder, sorted.
std::vector<std::string> list_dir(const fs::path& folder);

// Bytes as lower-case hexadecimal and back, to hand any bytes to a helper script one line each.
std::string hex(std::string_view bytes);
std::string unhex(std::string_view text);

// The user and group the permission cases run as: root ignores mode bits, so they drop to nobody.
inline constexpr uid_t nobody_uid = 65534;
inline constexpr gid_t nobody_gid = 65534;

struct RunResult {
  int exit_status = -1;  // -1 when the program did not exit normally
  std::string output;    // its standard output
};

// Runs a helper program as nobody through `setpriv --reuid --regid --clear-groups`. The helper is
// copied into a folder nobody can reach, since the build folder may not be.
class NobodyRunner {
 public:
  // Empty when the cases can run here; otherwise why not (only root can switch users).
  static std::string unavailable_reason();

  explicit NobodyRunner(const fs::path& helper);

  // A folder for the case's files, traversable by nobody; root owns it unless told otherwise.
  const fs::path& root() const { return dir_.path(); }
  // A folder `name` in root() with `folder_mode`, holding a file "f" with `content` and `file_mode`.
  fs::path make_case(const std::string& name, mode_t folder_mode, mode_t file_mode, std::string_view content) const;
  RunResult run(const std::vector<std::string>& args) const;

 private:
  TempDir dir_;
  fs::path helper_;
};

// True when this process has a controlling terminal.
bool has_controlling_terminal();
// Runs this test program again under `script` (so with a controlling terminal) for the tests that
// `test_filter` selects; the run's exit status and what it printed.
RunResult run_self_under_terminal(const std::string& test_filter);

}  // namespace platform::testing
