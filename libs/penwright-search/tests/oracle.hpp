// Running the programs the tests compare against (pcre2test, Python, Perl) on files in a temporary folder.
#pragma once

#include <platform/testing/support.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace penwright::search::testing {

// The platform's scratch folder, with paths as the strings the shell commands take.
class TempDir {
public:
  std::string path(std::string_view name) const { return dir_.path().string() + "/" + std::string(name); }
  void write(std::string_view name, std::string_view content) const { platform::testing::write_text(path(name), content); }
  std::string read(std::string_view name) const { return platform::testing::read_text(path(name)); }

private:
  platform::testing::TempDir dir_;
};

bool have_program(std::string_view name);
// Runs `command` with /bin/sh; the exit status.
int run_shell(const std::string& command);

// Where pcre2test found a match, in bytes.
struct OracleMatch {
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const OracleMatch&) const = default;
};

// Matches of `pattern` (PCRE2 syntax) on `subject` as pcre2test's /g finds them, with the options
// the editor compiles with. `caseless`, `ucp` as asked.
std::vector<OracleMatch> pcre2test_matches(std::string_view pattern, std::string_view subject, bool caseless, bool ucp);

// pcre2test's compile error for `pattern`: "OFFSET MESSAGE", or "" when it compiles.
std::string pcre2test_compile_error(std::string_view pattern, bool ucp);

// A text as a pcre2test line: a subject with \x{...} for all but printable ASCII (so that blanks
// at either end survive), a pattern as it stands with "/" escaped.
std::string pcre2test_escape(std::string_view text, bool pattern);

}  // namespace penwright::search::testing
