// The Replace in Files worker: files one after another, each staged beside its target, the staged
// ones committed together every few hundred files by a second thread.
#include "find/replace_in_files_job.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "files/file_load.hpp"
#include "platform/fs.hpp"

namespace penwright::find {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A file's new bytes and the count of replacements; no bytes when nothing matched.
struct ReplacedFile {
  std::vector<std::uint8_t> encoded;
  std::size_t count = 0;
  std::string_view bytes() const { return {reinterpret_cast<const char*>(encoded.data()), encoded.size()}; }
};

std::expected<ReplacedFile, std::string> replaced_file(const fs::path& path, const search::CompiledSearch& search,
                                                       const search::ParsedReplacement& replacement,
                                                       const io::EncodingDef& fallback) {
  const auto fail = [&](const std::string& why) { return std::unexpected(fmt::format("{}: {}", path.string(), why)); };
  // A file that turned into a pipe since the search is refused rather than waited on.
  auto bytes = platform::read_file(path, files::max_in_memory_bytes);
  if (!bytes) return fail(bytes.error().text);
  const io::Bytes data(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
  if (io::looks_binary(data)) return fail("it is a binary file; it was not changed");
  const io::Decoded decoded = io::detect_encoding(data, fallback);
  const search::ReplacedText replaced =
      search::replace_all_in_range(search, replacement, decoded.text, 0, decoded.text.size());
  if (replaced.count == 0) return ReplacedFile{};
  // Writing the U+FFFD of undecodable bytes back would destroy them.
  if (decoded.lossy) return fail(fmt::format("it has bytes that are not valid {}; it was not changed", decoded.encoding->name));
  auto encoded = io::encode_checked(replaced.text, *decoded.encoding, decoded.bom);
  if (!encoded) return fail(io::display_text(encoded.error()));
  return ReplacedFile{std::move(*encoded), replaced.count};
}

std::string failed_save(const fs::path& path, const files::SaveError& error) {
  return fmt::format("{}: {}", path.string(), files::save_error_text(error));
}

// Staged writes on their way to the committer, with the paths they were staged for.
struct CommitOrder {
  brisa::atomic_write::StagedWrites writes;
  std::vector<fs::path> paths;
};

// Each staged file holds a descriptor until the commit.
constexpr std::size_t max_staged_files = 256;

// Commits what it is handed, in order, on its own thread: the flushes of one batch wait while the
// next batch is being replaced and staged.
class Committer {
 public:
  Committer() {
    auto [sender, receiver] = platform::make_channel<CommitOrder>();
    sender_.emplace(std::move(sender));
    thread_ = std::thread([this, receiver = std::move(receiver)]() mutable {
      while (auto order = receiver.receive()) commit(*order);
    });
  }
  Committer(const Committer&) = delete;
  Committer& operator=(const Committer&) = delete;
  ~Committer() { finish(); }

  void hand_over(CommitOrder order) { sender_->send(std::move(order)); }

  // Waits for every order handed over; then the counts are final.
  void finish() {
    sender_.reset();
    if (thread_.joinable()) thread_.join();
  }

  std::size_t written = 0;
  std::vector<std::string> failures;

 private:
  void commit(CommitOrder& order) {
    const auto results = order.writes.commit();
    for (std::size_t i = 0; i < results.size(); ++i) {
      if (results[i])
        ++written;
      else
        failures.push_back(failed_save(order.paths[i], files::SaveError{files::SaveErrorKind::Save, order.paths[i], results[i].error()}));
    }
  }

  std::optional<platform::Sender<CommitOrder>> sender_;
  std::thread thread_;
};

struct Staging {
  brisa::atomic_write::FsOps ops;
  brisa::atomic_write::WriteBatch batch{ops};
  std::vector<fs::path> paths;
  Committer committer;

  void hand_over() {
    if (paths.empty()) return;
    committer.hand_over(CommitOrder{batch.take_staged(), std::move(paths)});
    paths.clear();
  }
};

void replace_in_file(const fs::path& path, const DiskReplaceInput& input, Staging& staging, ReplaceInFilesDone& done) {
  const auto replaced = replaced_file(path, input.search, input.replacement, *input.fallback);
  if (!replaced) {
    done.failures.push_back(replaced.error());
    return;
  }
  if (replaced->count == 0) return;
  const auto saved = files::stage_save_with_backup(staging.batch, path, replaced->bytes(), input.backups);
  if (!saved) {
    done.failures.push_back(failed_save(path, saved.error()));
  } else if (saved->staged) {
    staging.paths.push_back(path);
    if (staging.paths.size() == max_staged_files) staging.hand_over();
  } else {
    ++done.written;
  }
}

void run_replace_in_files(DiskReplaceInput input, platform::Sender<ReplaceInFilesMessage> sender,
                          std::shared_ptr<std::atomic<bool>> stop, std::function<void()> repaint) {
  const auto send = [&](ReplaceInFilesMessage message) {
    sender.send(std::move(message));
    if (repaint) repaint();
  };
  ReplaceInFilesDone done;
  {
    Staging staging;
    Clock::time_point last_sent = Clock::now();
    const std::size_t total = input.paths.size();
    for (std::size_t i = 0; i < total; ++i) {
      // Files staged but not handed over are dropped with the batch: their targets stay as they
      // were. What was handed over is whole and is committed.
      if (stop->load(std::memory_order_relaxed)) {
        done.stopped = true;
        break;
      }
      if (Clock::now() - last_sent >= std::chrono::milliseconds(50)) {
        send(ReplaceInFilesProgress{i, total});
        last_sent = Clock::now();
      }
      replace_in_file(input.paths[i], input, staging, done);
    }
    if (!done.stopped) staging.hand_over();
    staging.committer.finish();
    done.written += staging.committer.written;
    done.failures.insert(done.failures.end(), std::make_move_iterator(staging.committer.failures.begin()),
                         std::make_move_iterator(staging.committer.failures.end()));
  }
  send(std::move(done));
}

}  // namespace

ReplaceInFilesJob start_replace_in_files_job(DiskReplaceInput input, std::size_t documents,
                                             std::function<void()> repaint) {
  auto [sender, receiver] = platform::make_channel<ReplaceInFilesMessage>();
  ReplaceInFilesJob job{std::move(receiver), std::make_shared<std::atomic<bool>>(false), documents,
                        ReplaceInFilesProgress{0, input.paths.size()}};
  try {
    std::thread(run_replace_in_files, std::move(input), std::move(sender), job.stop_flag, std::move(repaint)).detach();
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
  return job;
}

std::optional<ReplaceInFilesDone> poll_replace_in_files_job(ReplaceInFilesJob& job) {
  while (auto message = job.receiver.try_receive()) {
    if (auto* progress = std::get_if<ReplaceInFilesProgress>(&*message)) {
      job.progress = *progress;
      continue;
    }
    return std::move(std::get<ReplaceInFilesDone>(*message));
  }
  if (job.receiver.senders_gone()) return ReplaceInFilesDone{0, {}, true};
  return std::nullopt;
}

std::expected<std::size_t, std::string> replace_in_file_on_disk(const fs::path& path, const search::CompiledSearch& search,
                                                                const search::ParsedReplacement& replacement,
                                                                const io::EncodingDef& fallback,
                                                                const std::optional<files::BackupOptions>& backups) {
  auto replaced = replaced_file(path, search, replacement, fallback);
  if (!replaced) return std::unexpected(replaced.error());
  if (replaced->count == 0) return 0;
  if (auto saved = files::save_with_backup(path, replaced->bytes(), backups); !saved) return std::unexpected(failed_save(path, saved.error()));
  return replaced->count;
}

}  // namespace penwright::find
