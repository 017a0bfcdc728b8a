// Test support: a backend over a real local folder, which stands for the server's "/", with a log
// of its calls, a choice of rename behaviour, a refusal to set modes, and a failure on any call.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <penwright-remote/backend.hpp>

namespace penwright::remote::testing {

struct FolderBackendOptions {
  bool rename_replaces = true;  // false: rename onto an existing name fails, as over SFTP
  bool refuse_set_mode = false;  // as anonymous FTP does
  bool hide_link_targets = false;  // as a listing that shows a link without its target
  // The call, counted from 1 over the calls that can fail, that fails with Protocol "injected"; its
  // line in calls() ends in " (failed)".
  std::optional<int> fail_call;
};

class FolderBackend final : public RemoteBackend {
public:
  explicit FolderBackend(std::filesystem::path root, FolderBackendOptions options = {});
  ~FolderBackend() override;

  // One line per call: "stat /a", "write_file /.a.penwright-upload 0600" (with the mode the file
  // had once opened, before any byte), "set_mode /a 0755", "rename /x /y", "rename_replaces".
  const std::vector<std::string>& calls() const { return calls_; }

  RemoteResult<std::string> current_dir() override;
  RemoteResult<void> change_dir(std::string_view path) override;
  RemoteResult<std::vector<RemoteEntry>> list_dir(std::string_view path) override;
  RemoteResult<RemoteStat> stat(std::string_view path) override;
  RemoteResult<std::string> read_file(std::string_view path, const ProgressCallback& progress,
                                      const CancelFlag& cancel) override;
  RemoteResult<void> write_file(std::string_view path, std::string_view bytes, const ProgressCallback& progress,
                                const CancelFlag& cancel, std::optional<std::uint32_t> create_mode) override;
  RemoteResult<void> rename(std::string_view from, std::string_view to) override;
  RemoteResult<void> delete_file(std::string_view path) override;
  RemoteResult<void> make_dir(std::string_view path) override;
  RemoteResult<void> remove_dir(std::string_view path) override;
  Encryption encryption() const override { return {}; }
  bool rename_replaces() const override;
  void close() override;
  RemoteResult<void> keep_alive() override { return {}; }
  RemoteResult<FileFacts> file_facts(std::string_view path) override;
  RemoteResult<void> set_mode(std::string_view path, std::uint32_t mode) override;

private:
  // Logs the call; the injected failure when it is the one to fail.
  RemoteResult<void> enter(std::string line);
  std::filesystem::path local(std::string_view path) const;

  std::filesystem::path root_;
  FolderBackendOptions options_;
  std::string cwd_ = "/";
  int fallible_calls_ = 0;
  mutable std::vector<std::string> calls_;
  bool closed_ = false;
};

}  // namespace penwright::remote::testing
