// penwright-projects: the project code on files, for checks against other programs.
//   files PROJECT       the project's files, each path's bytes on a line
//   resave PROJECT OUT  loads the project and saves it as OUT
//   backup PROJECT ARCHIVE                         writes the backup, prints the number of includes
//                                                  and "skipped {}: outside the project folder" lines
//   list ARCHIVE                                   "{name}\t{size}\t{0|1 refused}" per entry
//   restore ARCHIVE TARGET [--replace] [NAME...]   no NAME: every entry; "restored {}",
//                                                  "kept existing {}", "refused {}" lines
// A failure prints "error: {text}" on standard output and exits 1 (a restore that ends early prints
// the "restored {}" lines of the files it wrote first); a usage error exits 2.
#include <cstdio>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <platform/fs.hpp>

#include "workspace/backup.hpp"
#include "workspace/project.hpp"
#include "workspace/project_files.hpp"
#include "workspace/restore.hpp"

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

int run_backup(const std::string& path, const std::string& archive) {
  const auto project = load_project(path);
  if (!project) return fail(project.error());
  const auto outcome = backup_project(*project, archive);
  if (!outcome) return fail(outcome.error());
  fmt::print("{}\n", outcome->files);
  for (const std::string& name : outcome->skipped) fmt::print("skipped {}: outside the project folder\n", name);
  return 0;
}

std::expected<std::shared_ptr<const std::string>, std::string> read_archive(const std::string& path) {
  auto bytes = platform::read_file(path, std::uint64_t{4} << 30);
  if (!bytes) return std::unexpected(bytes.error().text);
  return std::make_shared<const std::string>(std::move(*bytes));
}

int run_list(const std::string& path) {
  const auto bytes = read_archive(path);
  if (!bytes) return fail(bytes.error());
  const auto entries = read_backup_archive(*bytes);
  if (!entries) return fail(entries.error());
  std::string out;
  for (const BackupEntry& e : *entries) out += fmt::format("{}\t{}\t{}\n", e.name, e.size, e.refused ? 1 : 0);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

int run_restore(const std::vector<std::string>& args) {
  const auto bytes = read_archive(args[1]);
  if (!bytes) return fail(bytes.error());
  const bool replace = args.size() > 3 && args[3] == "--replace";
  std::vector<std::string> names(args.begin() + (replace ? 4 : 3), args.end());
  if (names.empty()) {
    const auto entries = read_backup_archive(*bytes);
    if (!entries) return fail(entries.error());
    for (const BackupEntry& e : *entries) names.push_back(e.name);
  }
  const auto outcome = restore_backup(*bytes, names, args[2], replace);
  std::string out;
  if (!outcome) {
    for (const auto& p : outcome.error().restored) out += fmt::format("restored {}\n", p.string());
    std::fwrite(out.data(), 1, out.size(), stdout);
    return fail(outcome.error().text);
  }
  for (const auto& p : outcome->restored) out += fmt::format("restored {}\n", p.string());
  for (const auto& p : outcome->kept) out += fmt::format("kept existing {}\n", p.string());
  for (const auto& n : outcome->refused) out += fmt::format("refused {}\n", n);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "files") return run_files(args[1]);
  if (args.size() == 3 && args[0] == "resave") return run_resave(args[1], args[2]);
  if (args.size() == 3 && args[0] == "backup") return run_backup(args[1], args[2]);
  if (args.size() == 2 && args[0] == "list") return run_list(args[1]);
  if (args.size() >= 3 && args[0] == "restore") return run_restore(args);
  std::fputs("usage: penwright-projects files PROJECT | resave PROJECT OUT | backup PROJECT ARCHIVE | list ARCHIVE\n"
             "       | restore ARCHIVE TARGET [--replace] [NAME...]\n", stderr);
  return 2;
}
