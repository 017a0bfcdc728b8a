// Crash-recovery snapshot files: names, JSON, the writing pass, reading at start, restore and delete.
#include "files/recovery.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

#include <brisa-atomic-write/atomic_write.hpp>
#include <fmt/format.h>
#include <brisa-json/reader.hpp>
#include <brisa-json/writer.hpp>
#include <platform/fs.hpp>
#include <platform/user_dirs.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace penwright::files {

namespace {

// The whole text must be digits after at most one leading "+", so "", "+", "-5" and "12a" all give
// nothing. So does a number too large for T: 4294967296 read as 32 bits is refused rather than
// wrapped.
template <class T>
std::optional<T> parse_decimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  T value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

void remove_quietly(const fs::path& path) { (void)platform::remove_file(path); }

// The snapshots hold unsaved text in the clear: the folder is made 0700, and one an earlier run made
// open to others is closed when it is a folder of ours (never through a link).
bool make_recovery_folder(const fs::path& folder) {
  if (!platform::make_private_folders(folder)) return false;
  struct stat st {};
  // Any group or other bit calls for the chmod: 0755 & 077 is 055, so the folder is closed, while
  // 0700 & 077 is 0 and it is left alone.
  if (lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) != 0)
    (void)chmod(folder.c_str(), 0700);
  return true;
}

// Every snapshot, also one rewritten over a file an earlier run left readable, is 0600.
bool write_snapshot(const fs::path& file, std::string_view json) {
  const brisa::atomic_write::Ownership mine{0600, geteuid(), getegid()};
  return brisa::atomic_write::atomic_write_bytes(true, brisa::atomic_write::FsOps{}, brisa::atomic_write::RetryPolicy{},
                                                 file, json, mine)
      .has_value();
}

}  // namespace

namespace {

// The table is built on the first call and shared by every later one. Each entry pairs a key with
// the function that reads its value into the record; the trailing true marks a key that must be
// present, which "path" lacks.
const brisa::json::RecordDescription<Recovery>& recovery_description() {
  using brisa::json::Reader;
  using brisa::json::ReadResult;
  // One reader serves the four string members. The inner lambda holds the member pointer by value
  // because the static table keeps it after this call has returned.
  const auto text_member = [](std::string Recovery::*member) {
    return [member](Reader& r, Recovery& record) -> ReadResult<void> {
      auto value = brisa::json::read_text(r);
      if (!value) return std::unexpected(std::move(value.error()));
      record.*member = std::move(*value);
      return {};
    };
  };
  static const brisa::json::RecordDescription<Recovery> description{
      "Recovery",
      {{"path",
        [](Reader& r, Recovery& record) -> ReadResult<void> {
          // A null leaves the path absent, the same state as a key that was left out.
          auto value = brisa::json::read_optional(r, brisa::json::read_path_text);
          if (!value) return std::unexpected(std::move(value.error()));
          record.path = std::move(*value);
          return {};
        }},
       {"text", text_member(&Recovery::text), true},
       {"encoding", text_member(&Recovery::encoding), true},
       {"bom",
        [](Reader& r, Recovery& record) -> ReadResult<void> {
          auto value = brisa::json::read_bool(r);
          if (!value) return std::unexpected(std::move(value.error()));
          record.bom = *value;
          return {};
        },
        true},
       {"eol", text_member(&Recovery::eol), true},
       {"language", text_member(&Recovery::language), true}},
      6,
      {}};
  return description;
}

}  // namespace

// The keys must stay the same as those in recovery_description: a required key renamed on one side
// only would make parse_recovery refuse every new snapshot.
std::expected<void, std::string> serialize_recovery(const Recovery& record, std::string& out) {
  return brisa::json::write_compact(out, [&](brisa::json::Writer& w) {
    w.open_object();
    brisa::json::compact_field_opt_path(w, "path", record.path);
    brisa::json::compact_field_string(w, "text", record.text);
    brisa::json::compact_field_string(w, "encoding", record.encoding);
    brisa::json::compact_field_bool(w, "bom", record.bom);
    brisa::json::compact_field_string(w, "eol", record.eol);
    brisa::json::compact_field_string(w, "language", record.language);
    w.close_object();
  });
}

std::expected<Recovery, std::string> parse_recovery(std::string_view text) {
  if (!brisa::json::is_utf8(text)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
  auto record = brisa::json::read_record_text(text, recovery_description());
  if (!record) return std::unexpected(record.error().text());
  return std::move(*record);
}

fs::path recovery_folder(const fs::path& settings_folder) { return settings_folder / "recovery"; }

std::string recovery_file_name(const platform::ProcessIdentity& writer, std::uint64_t document_id) {
  // Pid 812, document 3 and start 99041 give "812-3-99041.json". recovery_file_writer depends on
  // this order of the parts, so the two change together.
  return fmt::format("{}-{}-{}.json", writer.pid, document_id, writer.start);
}

// "812-3-99041.json" gives pid 812 and start 99041, "812-3.json" gives pid 812 alone, and
// "notes.json" gives nothing. Once the pid is read, a flaw further on only costs the start time.
std::optional<RecoveryFileWriter> recovery_file_writer(std::string_view name) {
  const std::size_t dash = name.find('-');
  const auto pid = parse_decimal<std::uint32_t>(name.substr(0, dash));
  if (!pid) return std::nullopt;
  RecoveryFileWriter writer{*pid, std::nullopt};
  if (dash == std::string_view::npos || !name.ends_with(".json")) return writer;
  // The 5 is the length of ".json". For "812-3-99041.json", 16 - 3 - 1 - 5 leaves the 7 characters
  // "3-99041". The suffix holds no dash, so the length cannot drop below zero.
  const std::string_view rest = name.substr(dash + 1, name.size() - dash - 1 - 5);  // "{doc}-{start}"
  const std::size_t second = rest.find('-');
  if (second == std::string_view::npos || !parse_decimal<std::uint64_t>(rest.substr(0, second))) return writer;
  writer.start = parse_decimal<std::uint64_t>(rest.substr(second + 1));
  return writer;
}

// The checks run from cheap to costly: the name, then the process, then the content, so a file of
// a running writer is not even opened.
std::vector<RecoveryFile> read_recovery_files(const fs::path& folder, const platform::ProcessIdentity& self,
                                              std::vector<std::string>* passed_over) {
  std::vector<RecoveryFile> found;
  std::error_code ec;
  // With the error code, a folder that does not exist yet gives an empty list instead of an
  // exception.
  fs::directory_iterator it(folder, ec);
  if (ec) return found;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // A listing that fails part way ends the loop, and the files found up to then are still
    // returned.
    if (ec) break;
    const fs::path& path = it->path();
    const auto writer = recovery_file_writer(path.filename().string());
    if (!writer) continue;
    if (writer->start) {
      const platform::ProcessIdentity identity{writer->pid, *writer->start};
      // Only the same pid with the same start time is this run or a writer that still runs.
      if (identity == self || platform::process_running(identity)) continue;
    } else if (writer->pid == self.pid || platform::process_start_time(writer->pid)) {
      continue;
    }
    const auto bytes = platform::read_file(path, max_recovery_file_bytes);
    if (!bytes) {
      const auto kind = bytes.error().kind;
      if (passed_over && (kind == platform::ErrorKind::NotRegularFile || kind == platform::ErrorKind::TooLarge))
        passed_over->push_back(fmt::format("{}: {}", path.string(), bytes.error().text));
      continue;
    }
    auto record = parse_recovery(*bytes);
    // The file stays on disk, since restore_recovery deletes only what this function returns.
    if (!record) continue;
    found.push_back(RecoveryFile{path, std::move(*record)});
  }
  // Directory order is unspecified; sorting makes the order of restoring repeatable. The
  // comparison is textual, so "10-1-5.json" comes before "9-1-5.json".
  std::stable_sort(found.begin(), found.end(), [](const RecoveryFile& a, const RecoveryFile& b) { return a.path < b.path; });
  return found;
}

void write_recovery_snapshots(RecoverySnapshots& state, const std::optional<fs::path>& settings_folder,
                              std::uint32_t recovery_secs, std::chrono::steady_clock::time_point now,
                              std::span<const SnapshotDocument> documents, const platform::ProcessIdentity& self) {
  // Zero turns off the deletions below as well as the writing.
  if (recovery_secs == 0) return;
  // A clock value before the last pass counts as no time gone by. Seconds are cut to whole ones:
  // with an interval of 30, 29.9 seconds count as 29 and the pass waits.
  const auto elapsed =
      now < state.last_pass ? 0 : std::chrono::duration_cast<std::chrono::seconds>(now - state.last_pass).count();
  if (elapsed < recovery_secs) return;
  // Set before the work, so a pass that fails also waits a full interval instead of trying again
  // on every frame.
  state.last_pass = now;
  if (!settings_folder) return;

  const fs::path folder = recovery_folder(*settings_folder);
  bool folder_ready = false;  // made (or found) once a pass has a file to write
  for (const SnapshotDocument& document : documents) {
    const fs::path file = folder / recovery_file_name(self, document.id);
    if (!document.eligible) {
      // Only a document with an entry in `written` has a file from this run, so the others cost no
      // disk access.
      if (state.written.erase(document.id) > 0) remove_quietly(file);
      continue;
    }
    const auto known = state.written.find(document.id);
    // Leaving here spares an unchanged document the copy of its text that record() makes.
    if (known != state.written.end() && known->second == document.revision) continue;
    // A folder that cannot be made skips this document but not the pass: later documents and the
    // loop below may still have files to delete.
    if (!folder_ready && !(folder_ready = make_recovery_folder(folder))) continue;
    std::string json;
    if (!serialize_recovery(document.record(), json)) continue;
    // The revision is noted only after a successful write. After a failure the old entry, or none,
    // remains, and the mismatch brings the document back at the next pass.
    if (write_snapshot(file, json)) state.written[document.id] = document.revision;
  }

  // Closed documents no longer appear in `documents`, so the loop above cannot see them; they are
  // found from the entries they left in `written`.
  for (auto it = state.written.begin(); it != state.written.end();) {
    const bool open = std::any_of(documents.begin(), documents.end(),
                                  [&](const SnapshotDocument& d) { return d.id == it->first; });
    if (open) {
      ++it;
      continue;
    }
    // The name is built from the entry's id, so the file goes before the entry is erased.
    remove_quietly(folder / recovery_file_name(self, it->first));
    it = state.written.erase(it);
  }
}

// File names come from `written`, not from a folder listing, so snapshots of earlier runs and of
// other running processes are left alone.
void delete_recovery_files(RecoverySnapshots& state, const std::optional<fs::path>& settings_folder,
                           const platform::ProcessIdentity& self) {
  if (settings_folder) {
    const fs::path folder = recovery_folder(*settings_folder);
    for (const auto& [id, revision] : state.written) remove_quietly(folder / recovery_file_name(self, id));
  }
  state.written.clear();
}

std::optional<RestoreCount> restore_recovery(const std::optional<fs::path>& settings_folder, bool restore,
                                             const std::function<bool(const Recovery&)>& restore_one,
                                             const platform::ProcessIdentity& self) {
  if (!settings_folder) return std::nullopt;
  RestoreCount count;
  for (const RecoveryFile& file : read_recovery_files(recovery_folder(*settings_folder), self)) {
    // When discarding, restore_one is not called and neither count rises, yet the file is still
    // deleted below.
    if (restore && !restore_one(file.record)) {
      ++count.kept;
      continue;
    }
    if (restore) ++count.restored;
    remove_quietly(file.path);
  }
  return count;
}

std::string restored_status(std::size_t restored) {
  return fmt::format("Restored {} unsaved document(s); they are marked modified until you save", restored);
}

}  // namespace penwright::files
