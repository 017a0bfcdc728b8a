// Timing Python beside our code: the best of five runs of one statement, in a python3 of its own.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <fmt/format.h>

namespace penwright::bench {

// Python's best time in milliseconds for `statement` after `setup`; absent without python3.
inline std::optional<double> python_ms(const std::string& setup, const std::string& statement) {
  const std::string script = fmt::format(
      "import json, timeit\n{}\nprint(min(timeit.repeat(lambda: {}, number=1, repeat=5)) * 1000)\n", setup, statement);
  char path[] = "/tmp/bench-python-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return std::nullopt;
  FILE* f = fdopen(fd, "w");
  std::fputs(script.c_str(), f);
  std::fclose(f);
  FILE* pipe = popen(fmt::format("python3 '{}'", path).c_str(), "r");
  char line[64] = {};
  const bool got = pipe && std::fgets(line, sizeof line, pipe);
  if (pipe) pclose(pipe);
  std::remove(path);
  if (!got) return std::nullopt;
  return std::atof(line);
}

}  // namespace penwright::bench
