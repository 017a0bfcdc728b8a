// Listing a backup archive and restoring chosen entries below a target folder, never outside it.
// No toolkit.
//
// Runs on the caller's thread (the editor runs it off the UI thread). The archive bytes are the ones
// the user saw listed; they are only read. Errors are the texts the workspace shows behind its leads.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "workspace/backup.hpp"

namespace penwright::workspace {

struct BackupEntry {
  std::string name;        // as stored (decoded)
  std::uint64_t size = 0;  // declared; 0 when it cannot be read
  bool refused = false;    // a link, or not a plain relative path
  friend bool operator==(const BackupEntry&, const BackupEntry&) = default;
};

struct RestoreOutcome {
  std::vector<fs::path> restored;     // in the order of the chosen names
  std::vector<fs::path> kept;         // existing targets left alone
  std::vector<std::string> refused;   // chosen names not restored
};

// A restore that ended early: why, and the files renamed into place before it ended.
struct RestoreFailure {
  std::string text;
  std::vector<fs::path> restored;
};

inline constexpr std::uint64_t backup_entry_limit = 100'000;
inline constexpr std::uint64_t backup_budget = 4'294'967'296;

// The entries in archive order, folders left out. Two entries that name one path once decoded and
// normalised are refused as a repeated name.
std::expected<std::vector<BackupEntry>, std::string> read_backup_archive(std::shared_ptr<const std::string> bytes);

// Restores the chosen names below `target` (made when missing). When the declared sizes of the chosen
// entries do not fit the budget, nothing is written. Each file is written without a name and named
// when written, in batches; a file that replaces one only once its data is on the device, and the
// folders of replacements are flushed at the end (a new file's bytes are still in the archive, an
// original's are not). After an error or a stop, the files named before it stay and are listed.
std::expected<RestoreOutcome, RestoreFailure> restore_backup(std::shared_ptr<const std::string> bytes,
                                                          std::span<const std::string> names, const fs::path& target,
                                                          bool replace_existing, const JobControl& control = {});

}  // namespace penwright::workspace
