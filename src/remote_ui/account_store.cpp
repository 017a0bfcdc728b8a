// Reading and writing remote-accounts.json, and keeping a file that failed to load.
#include "remote_ui/account_store.hpp"

#include <filesystem>
#include <system_error>

#include <brisa-atomic-write/atomic_write.hpp>
#include <fmt/format.h>
#include <platform/fs.hpp>
#include <platform/user_dirs.hpp>

#include "app/app.hpp"
#include "app/app_ops.hpp"
#include "remote_ui/remote_state.hpp"
#include "settings/store.hpp"

namespace penwright::remote_ui {

namespace {

// Thousands of accounts fit many times over; a larger file is not the editor's.
constexpr std::uint64_t max_account_file_bytes = std::uint64_t{16} << 20;

constexpr const char* read_problem = "The remote accounts file could not be read: {}";
constexpr const char* save_problem = "Could not save the remote accounts: {}";

}  // namespace

void load_remote_accounts(app::App& app) {
  RemoteUiState& remote = *app.remote;
  if (remote.accounts_loaded) return;
  remote.accounts_loaded = true;
  const auto& folder = settings::settings_folder(*app.settings);
  if (!folder) return;
  auto bytes = platform::read_file(*folder / account_store_file_name, max_account_file_bytes);
  if (!bytes) {
    if (bytes.error().kind == platform::ErrorKind::NotFound) return;
    remote.accounts_file_damaged = true;
    app::problem(app, fmt::format(read_problem, bytes.error().text));
    return;
  }
  auto file = read_account_file(*bytes);
  if (!file) {
    remote.accounts_file_damaged = true;
    app::problem(app, fmt::format(read_problem, file.error().text()));
    return;
  }
  remote.account_file = std::move(*file);
}

void save_remote_accounts(app::App& app) {
  RemoteUiState& remote = *app.remote;
  const auto& folder = settings::settings_folder(*app.settings);
  if (!folder) return;
  remote.account_file.version = 1;
  auto text = account_file_text(remote.account_file);
  if (!text) {
    app::problem(app, fmt::format(save_problem, text.error()));
    return;
  }
  // The settings folder, made as the store makes it.
  if (auto created = platform::make_private_folders(*folder); !created) {
    app::problem(app, fmt::format(save_problem, created.error().text));
    return;
  }
  const std::filesystem::path path = *folder / account_store_file_name;
  if (remote.accounts_file_damaged) {
    // Every account of a file that could not be read would be lost by writing over it.
    std::filesystem::path kept = path;
    kept += ".damaged";
    if (auto moved = platform::rename(path, kept); !moved && moved.error().kind != platform::ErrorKind::NotFound) {
      app::problem(app, fmt::format(save_problem, moved.error().text));
      return;
    }
    remote.accounts_file_damaged = false;
    app::problem(app, fmt::format("{} could not be read; it was kept as {}.damaged", account_store_file_name,
                                  account_store_file_name));
  }
  if (auto written = brisa::atomic_write::atomic_write(path, *text); !written)
    app::problem(app, fmt::format(save_problem, written.error().text));
}

}  // namespace penwright::remote_ui
