// penwright-projects: the project code on files, for checks against other programs.
//   files PROJECT       the project's files, each path's bytes on a line
//   resave PROJECT OUT  loads the project and saves it as OUT
// A failure prints "error: {text}" on standard output and exits 1; a usage error exits 2.
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "workspace/project.hpp"
#include "workspace/project_files.hpp"

namespace {

using namespace penwright::workspace;

int fail(const std::string& text) {
  fmt::print("error: {}\n", text);
  return 1;
}

int run_files(const std::string& path) {
  const auto project = load_project(path);
  if (!project) return fail(project.error());
  std::string out;
  for (const std::string& file : project_files(*project)) {
    out += file;
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

int run_resave(const std::string& path, const std::string& target) {
  auto project = load_project(path);
  if (!project) return fail(project.error());
  project->file_path = target;
  if (auto saved = save_project(*project); !saved) return fail(saved.error());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "files") return run_files(args[1]);
  if (args.size() == 3 && args[0] == "resave") return run_resave(args[1], args[2]);
  std::fputs("usage: penwright-projects files PROJECT | resave PROJECT OUT\n", stderr);
  return 2;
}
