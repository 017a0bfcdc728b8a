// The remote account store: saving and loading 1,000 accounts through the App, beside Python's
// json.dumps + write + fsync + os.replace and json.loads of the same bytes.
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <brisa-ui/headless.hpp>
#include <fmt/format.h>
#include <zlib.h>

#include "app/app.hpp"
#include "python_peer.hpp"
#include "remote_ui/account_manager.hpp"
#include "remote_ui/account_rules.hpp"
#include "remote_ui/account_store.hpp"
#include "remote_ui/remote_prompts.hpp"
#include "remote_ui/remote_state.hpp"
#include "remote_ui/tests/sample_store.hpp"
#include "settings/store.hpp"

namespace {

namespace fs = std::filesystem;
using namespace penwright;

// A fingerprint of the stored bytes for the counters: a changed value shows that the output
// changed. A double holds any 32-bit value exactly.
double crc(const std::string& s) {
  return static_cast<double>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// Gives an empty string when the file cannot be opened.
std::string read_all(const fs::path& path) {
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) out.append(buffer, n);
    std::fclose(f);
  }
  return out;
}

// An App whose settings folder is a fresh scratch folder.
struct ScratchApp {
  // The process id keeps parallel runs apart, and remove_all clears what an earlier process with
  // the same id left. The environment variable is set only around opening the store, which points
  // this App's settings at the folder.
  ScratchApp() : folder(fs::temp_directory_path() / fmt::format("bench-remote-accounts-{}", ::getpid())) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    ::setenv("PENWRIGHT_CONFIG_DIR", folder.c_str(), 1);
    *app.settings = settings::open_settings_store(
                        brisa::settings::settings_store_options(brisa::settings::SettingsLocationRequest::Automatic))
                        .store;
    ::unsetenv("PENWRIGHT_CONFIG_DIR");
  }
  ~ScratchApp() { fs::remove_all(folder); }
  fs::path file() const { return folder / remote_ui::account_store_file_name; }
  fs::path folder;
  app::App app;
};

// The setup gives the statement P, the path, B, the file's bytes, and V, the parsed value, so the
// store must have been saved before this call. If Python yields no time, the counter is left out.
void record_python(benchmark::State& state, const std::string& statement, const fs::path& file) {
  const std::string setup = fmt::format("import os\nP = '{}'\nB = open(P, 'rb').read()\nV = json.loads(B)", file.string());
  if (auto ms = penwright::bench::python_ms(setup, statement)) state.counters["python_ms"] = *ms;
}

void BM_AccountStoreSave1000(benchmark::State& state) {
  ScratchApp s;
  s.app.remote->account_file = remote_ui::testing::sample_store(1000);
  for (auto _ : state) remote_ui::save_remote_accounts(s.app);
  // Read before record_python, whose statement replaces this file with Python's own output.
  const std::string bytes = read_all(s.file());
  state.counters["bytes"] = static_cast<double>(bytes.size());
  state.counters["crc32"] = crc(bytes);
  // The tuple runs its calls in order: flush hands Python's buffer to the system before fsync
  // forces it to disk, and the replace comes last, when the file is complete.
  record_python(state,
                "(lambda f: (f.write(json.dumps(V, indent=2, ensure_ascii=False).encode()), f.flush(), "
                "os.fsync(f.fileno()), f.close(), os.replace(P + '.tmp', P)))(open(P + '.tmp', 'wb'))",
                s.file());
}
BENCHMARK(BM_AccountStoreSave1000)->Unit(benchmark::kMillisecond);

void BM_AccountStoreLoad1000(benchmark::State& state) {
  ScratchApp s;
  s.app.remote->account_file = remote_ui::testing::sample_store(1000);
  remote_ui::save_remote_accounts(s.app);
  for (auto _ : state) {
    // Both the flag and the accounts are reset, so each pass starts like an App that has loaded
    // nothing.
    s.app.remote->accounts_loaded = false;
    s.app.remote->account_file = {};
    remote_ui::load_remote_accounts(s.app);
  }
  if (s.app.remote->account_file.accounts.size() != 1000) state.SkipWithError("the store did not load");
  // Saving what was loaded makes the checksum cover the round trip; it can be held against the one
  // from BM_AccountStoreSave1000.
  remote_ui::save_remote_accounts(s.app);
  state.counters["crc32"] = crc(read_all(s.file()));
  record_python(state, "json.loads(B)", s.file());
}
BENCHMARK(BM_AccountStoreLoad1000)->Unit(benchmark::kMillisecond);

// The Account Manager over the 1,000 accounts, its form on an SFTP account with a proxy.
void BM_AccountManagerFrame1000(benchmark::State& state) {
  ScratchApp s;
  s.app.remote->account_file = remote_ui::testing::sample_store(1000);
  // The accounts were put in directly and the scratch folder has no saved store, so they are
  // marked as loaded.
  s.app.remote->accounts_loaded = true;
  remote_ui::StoredAccount sftp = s.app.remote->account_file.accounts[3];
  sftp.console.reset();
  sftp.account.proxy = remote::Proxy{remote::ProxyKind::HttpConnect, "proxy.example", 3128, "me", std::nullopt};
  // The changed copy keeps its id, by which the manager is then opened on it.
  remote_ui::upsert_stored_account(s.app.remote->account_file.accounts, sftp);
  remote_ui::open_account_manager(s.app, sftp.account.id);
  brisa::ui::HeadlessDriver driver{1120, 760};
  const auto frame = [&] { driver.frame({}, [&](brisa::ui::Ui& ui) { remote_ui::show_remote_windows(s.app, ui); }); };
  // One frame ahead of the loop keeps first-time setup out of the timing.
  frame();
  for (auto _ : state) frame();
  state.counters["vertices"] = driver.vertex_count();
}
BENCHMARK(BM_AccountManagerFrame1000)->Unit(benchmark::kMillisecond);

}  // namespace
