// The action's checks and its streamed file-to-file run.
#include "encryption/crypt_action.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/crypto.h>
#include <unistd.h>

#include <filesystem>

#include "brisa-atomic-write/atomic_write.hpp"
#include "encryption/container.hpp"
#include "lang/chars.hpp"
#include "platform/fs.hpp"

namespace penwright::encryption {

namespace {

namespace fs = std::filesystem;
namespace aw = brisa::atomic_write;

// The input file, read with pread at offsets; its size as it was when opened.
class FileSource final : public Source {
 public:
  FileSource(platform::File file, std::uint64_t size) : file_(std::move(file)), size_(size) {}
  std::uint64_t size() const override { return size_; }
  std::expected<void, platform::IoError> read_at(std::uint64_t offset, std::span<unsigned char> out) const override {
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = ::pread(file_.fd(), out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(platform::last_os_error());
      }
      if (n == 0)
        return std::unexpected(platform::io_error(platform::ErrorKind::UnexpectedEof, "the file became shorter"));
      done += static_cast<std::size_t>(n);
    }
    return {};
  }

 private:
  platform::File file_;
  std::uint64_t size_;
};

bool same_file(const fs::path& a, const fs::path& b) {
  if (a == b) return true;
  auto sa = platform::stat(a);
  auto sb = platform::stat(b);
  return sa && sb && sa->device == sb->device && sa->inode == sb->inode;
}

std::string path_error(std::string_view path, const platform::IoError& error) {
  return fmt::format("{}: {}", path, error.text);
}

// The writer's sentences name the path already: the system's error is said once, after the path.
std::string write_error(std::string_view output, const platform::IoError& error) {
  if (error.os_code != 0) return fmt::format("{}: {}", output, platform::os_error_text(error.os_code));
  return error.text;
}

// Starts the device writing each finished stretch of the output while the rest is made, so that the
// final flush waits for the last stretch only.
class WritebackOps final : public aw::FsOps {
 public:
  std::expected<std::size_t, platform::IoError> write(const platform::File& file,
                                                      std::string_view bytes) const override {
    auto written = aw::FsOps::write(file, bytes);
    if (!written) return written;
    const off_t end = ::lseek(file.fd(), 0, SEEK_CUR);
    const off_t done = end / stretch * stretch;
    const off_t start = static_cast<off_t>(end - static_cast<off_t>(*written)) / stretch * stretch;
    if (end > 0 && done > start) (void)::sync_file_range(file.fd(), start, done - start, SYNC_FILE_RANGE_WRITE);
    return written;
  }

 private:
  static constexpr off_t stretch = off_t{8} << 20;
};

// Removes what writers killed in the output's folder left, a decrypt's plaintext among them.
void sweep_output_folder(const aw::FsOps& ops, const std::string& output) {
  auto resolved = aw::resolve_target_path(output);
  if (!resolved) return;
  if (auto parts = aw::split_target_path(*resolved)) aw::remove_stale_temp_files_in(ops, parts->folder);
}

}  // namespace

void wipe(std::string& text) {
  OPENSSL_cleanse(text.data(), text.capacity());
  text.clear();
}

std::expected<CryptTask, std::string> check_crypt_request(const CryptRequest& request) {
  CryptTask task;
  task.input = std::string(lang::trim(request.input));
  task.output = std::string(lang::trim(request.output));
  if (request.passphrase.empty()) return std::unexpected("Enter a passphrase");
  if (!request.decrypt && request.passphrase != request.again) return std::unexpected("The two passphrases differ");
  if (task.input.empty() || task.output.empty() || same_file(task.input, task.output))
    return std::unexpected("Choose different input and output files");
  if (!request.replace_output && platform::stat(task.output))
    return std::unexpected("The output file exists; tick Replace to overwrite it");
  task.passphrase = request.passphrase;
  task.decrypt = request.decrypt;
  task.delete_input = request.delete_input;
  task.replace_output = request.replace_output;
  return task;
}

CryptOutcome run_crypt_task(const CryptTask& task, const std::atomic<bool>* stop) {
  auto input = platform::open_read(task.input);
  if (!input) return {false, path_error(task.input, input.error())};
  auto st = platform::fstat(*input);
  if (!st) return {false, path_error(task.input, st.error())};
  const FileSource source(std::move(*input), st->size);

  // A decrypt runs once, into a file without a name that gets one only after the tag checked out.
  // Where the folder has no such files, the tag is checked first, over a read of its own, so that a
  // damaged file or a wrong passphrase never leaves plaintext under any name.
  Verified verified;
  bool checked_first = false;
  std::optional<CryptError> crypt_failed;
  auto produce = [&](const aw::ChunkSink& sink) -> std::expected<void, platform::IoError> {
    auto done = !task.decrypt   ? encrypt_stream(source, sink, task.passphrase, task.iterations, stop)
                : checked_first ? decrypt_verified(source, verified, sink, stop)
                                : decrypt_stream(source, sink, task.passphrase, stop);
    if (done) return {};
    if (const auto* io = std::get_if<platform::IoError>(&done.error())) return std::unexpected(*io);
    crypt_failed = std::get<CryptError>(done.error());
    return std::unexpected(platform::io_error(platform::ErrorKind::InvalidInput, crypt_error_text(*crypt_failed)));
  };
  const WritebackOps ops;
  sweep_output_folder(ops, task.output);
  const auto existing = task.replace_output ? aw::Existing::replace : aw::Existing::keep;
  const auto write = [&](aw::TempName temp_name) {
    return aw::atomic_write_checked(ops, aw::RetryPolicy{}, task.output, produce, existing, 0600, temp_name);
  };
  auto written = write(task.decrypt ? aw::TempName::unnamed_only : aw::TempName::allowed);
  if (task.decrypt && !written && written.error().no_unnamed) {
    if (auto checked = verify_stream(source, task.passphrase, verified, stop); !checked) {
      if (const auto* io = std::get_if<platform::IoError>(&checked.error())) return {false, path_error(task.input, *io)};
      return {false, crypt_error_text(std::get<CryptError>(checked.error()))};
    }
    checked_first = true;
    written = write(aw::TempName::allowed);
  }
  if (!written) {
    if (crypt_failed) return {false, crypt_error_text(*crypt_failed)};
    if (written.error().from_producer) return {false, path_error(task.input, written.error().error)};
    return {false, write_error(task.output, written.error().error)};
  }
  if (task.delete_input) {
    if (auto removed = platform::remove_file(task.input); !removed)
      return {false, fmt::format("Wrote {} but could not delete the input: {}", task.output, removed.error().text)};
  }
  return {true, fmt::format("{} to {}", task.decrypt ? "Decrypted" : "Encrypted", task.output)};
}

}  // namespace penwright::encryption
