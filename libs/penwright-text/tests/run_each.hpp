// The "each LIST" command of the test drivers: many runs of a driver from one start of it, since
// starting a program is what the checks against other tools spend their time on.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace penwright::text::testing {

// Runs every line of the file `list`, "OUT<TAB>word<TAB>word...", through `run` (given the words, it
// returns the exit code), with standard output going to OUT, error output to OUT.err and the exit
// code written to OUT.code. False, with a message on stderr, when a file cannot be read or written.
inline bool run_each(const std::string& list, const std::function<int(const std::vector<std::string>&)>& run) {
  std::ifstream in(list);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", list.c_str());
    return false;
  }
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> words;
    for (std::size_t start = 0;;) {
      const auto tab = line.find('\t', start);
      words.push_back(line.substr(start, tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    const std::string out = words.front();
    words.erase(words.begin());
    const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err_fd = ::open((out + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out_fd < 0 || err_fd < 0) {
      std::fprintf(stderr, "cannot write %s\n", out.c_str());
      return false;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const int saved_out = ::dup(STDOUT_FILENO), saved_err = ::dup(STDERR_FILENO);
    ::dup2(out_fd, STDOUT_FILENO);
    ::dup2(err_fd, STDERR_FILENO);
    ::close(out_fd);
    ::close(err_fd);
    const int code = run(words);
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(saved_out, STDOUT_FILENO);
    ::dup2(saved_err, STDERR_FILENO);
    ::close(saved_out);
    ::close(saved_err);
    std::ofstream(out + ".code") << code << "\n";
  }
  return true;
}

}  // namespace penwright::text::testing
