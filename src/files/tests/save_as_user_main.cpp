// Helper for the permission tests: one save, run as the unprivileged user, its outcome printed.
// Usage: save_as_user <path> <content> [keep]   (with keep: backups on, suffix ".bak"); a content of
// "@FILE" saves the bytes of FILE, for contents too long for an argument.
// Prints "ok replaced=<0|1> owner_kept=<0|1> backup=<0|1> waits=<n>" or "error: <text>".
#include <cstdio>
#include <string>

#include "files/save_with_backup.hpp"
#include "platform/fs.hpp"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 64;
  namespace files = penwright::files;
  std::optional<files::BackupOptions> options;
  if (argc == 4) options = files::BackupOptions{".bak", static_cast<std::uint32_t>(std::stoul(argv[3]))};
  int waits = 0;
  brisa::atomic_write::RetryPolicy retry;
  retry.sleep = [&](std::chrono::milliseconds) { ++waits; };
  std::string content = argv[2];
  if (content.starts_with('@')) content = platform::read_file(content.substr(1), std::uint64_t{4} << 30).value();
  auto saved = files::save_with_backup(argv[1], content, options, brisa::atomic_write::FsOps{}, retry);
  if (saved)
    std::printf("ok replaced=%d owner_kept=%d backup=%d waits=%d\n", saved->replaced ? 1 : 0, saved->owner_kept ? 1 : 0,
                saved->backup ? 1 : 0, waits);
  else
    std::printf("error: %s\n", files::save_error_text(saved.error()).c_str());
  return 0;
}
