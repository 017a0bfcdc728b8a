// FTP and FTPS transfer speed: an iteration connects, moves 100 MiB, and quits, as one curl run does.
// Opening a 100 MB remote file over SFTP into a tab, beside `sftp -b` fetching it and a local open.
// The server is the vsftpd of PENWRIGHT_BENCH_FTP or PENWRIGHT_BENCH_FTPS (host:port, anonymous,
// pub/100m.bin, uploads into pub/, the CA as a DER file in PENWRIGHT_BENCH_CA), else one started here
// on loopback.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <random>
#include <thread>
#include <vector>

#include <brisa-ui/headless.hpp>
#include <imgui.h>
#include <penwright-remote/ftp.hpp>
#include <penwright-remote/known_hosts.hpp>
#include <penwright-remote/testing/servers.hpp>
#include <platform/testing/support.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "bench_app.hpp"
#include "editor/tab.hpp"
#include "remote_ui/events.hpp"
#include "remote_ui/remote_documents.hpp"
#include "remote_ui/remote_listing.hpp"
#include "remote_ui/remote_panel_view.hpp"
#include "remote_ui/remote_pump.hpp"
#include "remote_ui/remote_state.hpp"
#include "remote_ui/session_worker.hpp"
#include "sftp_server.hpp"

namespace penwright::remote {
namespace {

namespace fs = std::filesystem;

// Exactly 104,857,600 bytes, used for the served file, the upload buffer and the reported rate. A
// server named in the environment must hold a pub/100m.bin of this length, because the download
// rate is worked out from this constant and not from the bytes read.
constexpr std::size_t file_size = 100u * 1024 * 1024;

// What ftp_connect needs to reach one server. For a plain FTP run trust normally keeps its
// default.
struct BenchServer {
  Account account;
  TlsTrust trust;
};

// The vsftpd started here: one for the plain runs and one with TLS, over one folder.
struct LocalServers {
  // Declared first and so destroyed last: the folder outlives the two servers that serve from it.
  std::unique_ptr<platform::testing::TempDir> root = testing::server_folder();
  std::optional<testing::TestCertificates> certificates;
  std::optional<testing::LoopbackServer> plain, tls;
  // Message of the first step that failed. The constructor stops there, so a failed plain start
  // leaves tls empty as well and this one text explains both. It is read only when the wanted
  // server is missing.
  std::string failure;

  LocalServers() {
    const fs::path pub = root->path() / "pub";
    // The chmod below sets the mode outright, since what create_directories gives is cut by the
    // umask and the anonymous login has to write into pub.
    fs::create_directories(pub);
    ::chmod(pub.c_str(), 0777);
    platform::testing::write_text(pub / "100m.bin", std::string(file_size, 'b'));
    // Kept apart from the TLS options so that both servers accept the same uploads. Every upload
    // iteration writes pub/up.bin again, so anonymous users need more than the right to create new
    // files.
    const std::vector<std::string> writes{"write_enable=YES", "anon_upload_enable=YES", "anon_other_write_enable=YES",
                                          "anon_umask=022"};
    auto started = testing::start_vsftpd({.anon_root = root->path(), .options = writes});
    if (!started) {
      failure = started.error();
      return;
    }
    plain.emplace(std::move(*started));
    auto made = testing::make_test_certificates();
    if (!made) {
      failure = made.error();
      return;
    }
    certificates.emplace(std::move(*made));
    auto options = testing::vsftpd_tls_options(certificates->server("ip"));
    options.insert(options.end(), writes.begin(), writes.end());
    // started was moved from above and is given a fresh result here. If this start fails, the
    // plain server stays usable and only the FTPS runs are skipped.
    started = testing::start_vsftpd({.anon_root = root->path(), .options = options});
    if (started) tls.emplace(std::move(*started));
    else failure = started.error();
  }
};

// The first call starts the servers and writes the 100 MiB file; later calls get the same object.
// A failed start is kept too and not tried again. With both environment variables set, nothing is
// started here.
LocalServers& local() {
  static LocalServers servers;
  return servers;
}

// host:port from the environment variable, else the local server.
std::optional<BenchServer> bench_server(bool secure, std::string& failure) {
  BenchServer server;
  server.account.connect_timeout_secs = 10;
  if (secure) server.account.protocol = Protocol::FtpsExplicit{true};
  if (const char* given = std::getenv(secure ? "PENWRIGHT_BENCH_FTPS" : "PENWRIGHT_BENCH_FTP")) {
    const std::string text = given;
    const std::size_t colon = text.rfind(':');
    server.account.host = text.substr(0, colon);
    if (colon != std::string::npos) server.account.port = static_cast<std::uint16_t>(std::stoi(text.substr(colon + 1)));
    if (const char* ca = std::getenv("PENWRIGHT_BENCH_CA")) {
      const std::string der = platform::testing::read_text(ca);
      // An empty read leaves the default trust in place instead of handing over an empty
      // certificate.
      if (!der.empty()) server.trust = {{der}, true};
    }
    return server;
  }
  LocalServers& servers = local();
  // A reference to the optional inside the static object, so the running server is neither copied
  // nor moved.
  const auto& started = secure ? servers.tls : servers.plain;
  if (!started) {
    failure = servers.failure;
    return std::nullopt;
  }
  server.account.host = started->address();
  server.account.port = started->port();
  if (secure) server.trust = {{servers.certificates->ca_der}, true};
  return server;
}

// Shared body of the four FTP benchmarks. The server and the upload buffer are prepared before the
// loop, so the timed part is connect, one whole transfer and close. Any failure marks the run as
// skipped with its message and returns, because the library requires leaving the loop after
// SkipWithError.
void transfer(benchmark::State& state, bool secure, bool upload) {
  std::string failure;
  const auto server = bench_server(secure, failure);
  if (!server) {
    state.SkipWithError(failure.c_str());
    return;
  }
  const std::string bytes = upload ? std::string(file_size, 'u') : std::string();
  // The transfer calls want a cancel flag; this one is const and false, so no transfer is
  // cancelled.
  const CancelFlag never{false};
  for (auto _ : state) {
    // Connecting inside the loop is deliberate: login, and for FTPS the TLS handshake, belong to
    // the measured time.
    auto session = ftp_connect(server->account, {}, server->trust);
    if (!session) {
      state.SkipWithError(format_remote_error(session.error()).c_str());
      return;
    }
    if (upload) {
      if (auto written = (*session)->write_file("pub/up.bin", bytes, {}, never, std::nullopt); !written) {
        state.SkipWithError(format_remote_error(written.error()).c_str());
        return;
      }
    } else {
      auto read = (*session)->read_file("pub/100m.bin", {}, never);
      if (!read) {
        state.SkipWithError(format_remote_error(read.error()).c_str());
        return;
      }
      // Keeps the compiler from treating the downloaded bytes as unused.
      benchmark::DoNotOptimize(read->data());
    }
    (*session)->close();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
}

void BM_FtpDownload100MB(benchmark::State& state) { transfer(state, false, false); }
void BM_FtpUpload100MB(benchmark::State& state) { transfer(state, false, true); }
void BM_FtpsDownload100MB(benchmark::State& state) { transfer(state, true, false); }
void BM_FtpsUpload100MB(benchmark::State& state) { transfer(state, true, true); }
// Wall time is what counts here: the thread spends much of a transfer waiting on the socket, which
// CPU time would leave out.
BENCHMARK(BM_FtpDownload100MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FtpUpload100MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FtpsDownload100MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FtpsUpload100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace penwright::remote

namespace penwright::remote_ui {
namespace {

namespace fs = std::filesystem;
using remote::sftp_bench::resident_mib;
using remote::sftp_bench::SftpServer;

constexpr std::size_t open_size = 100'000'000;  // BM_OpenUtf8_100MB's text

// A fresh Transfer connection per iteration: the App has no settings folder, so its known hosts
// are the private runtime folder's, where the server's key is learnt first.
void BM_RemoteOpen100MB(benchmark::State& state) {
  // Static, so that repetitions of the benchmark share one server and one generated text.
  static SftpServer server("open.txt", bench::sample_text(open_size));
  if (!server.server) return state.SkipWithError(server.failure.c_str());
  const auto known = known_hosts_path(std::nullopt);
  const auto key = remote::parse_public_key(platform::testing::read_text(server.server->folder() / "ssh_host_ed25519_key.pub"));
  // The tests run left to right, so known and key are dereferenced only once both hold a value.
  // The key comes from the server's own folder, which lets the connections below find it already
  // known.
  if (!known || !key || !remote::learn_host_key(remote::KnownHosts{*known}, server.server->address(), server.server->port(), *key))
    return state.SkipWithError("the host key could not be learned");
  StoredAccount account{server.account, std::nullopt};
  account.account.id = "bench";
  double took = 0, peak = 0;
  for (auto _ : state) {
    app::App app = bench::in_memory_app();
    // Writing 5 resets the kernel's peak resident size (VmHWM) to the current size, so each
    // iteration measures its own peak. The temporary stream is flushed and closed at the end of
    // this statement, before the next line reads memory.
    std::ofstream("/proc/self/clear_refs") << "5";
    const double before = resident_mib("VmRSS:");
    // took starts here, after the App is built, so the ratio below leaves that setup out, while
    // the library's own iteration time includes it.
    const auto begin = std::chrono::steady_clock::now();
    open_remote_file(app, account, "open.txt");
    // A frame a millisecond, as a window that waits for the worker's repaint would draw them.
    while (app.tabs->empty() && !app.remote->connections.empty()) {
      // The wait ends when a tab appears or when no connection is left. The second case keeps a
      // failed open from looping forever; the tab count after the loop tells the two apart.
      pump_remote_events(app);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    took += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    peak = std::max(peak, resident_mib("VmHWM:") - before);
    if (app.tabs->size() != 1) return state.SkipWithError(app.status ? app.status->text.c_str() : "the file did not open");
    state.PauseTiming();
    // Frees the 100 MB text while the clock is stopped.
    app.documents->clear();
    state.ResumeTiming();
  }
  // Drops the learnt key, so the file does not carry it over into later runs.
  fs::remove(*known);
  took /= static_cast<double>(state.iterations());
  // The peer: sftp fetching the file, then the App opening the local copy.
  const fs::path local = server.dir.path() / "open.txt";
  // A result of zero or less means that the batch failed.
  const double fetch = server.sftp_seconds(fmt::format("get open.txt '{}'\n", local.string()));
  if (fetch <= 0) return state.SkipWithError("sftp failed");
  app::App app = bench::in_memory_app();
  const auto begin = std::chrono::steady_clock::now();
  if (!app::open_path(app, local, std::nullopt, true)) return state.SkipWithError("the local open failed");
  for (int frame = 0; frame < 3; ++frame) app::run_pending_load(app);
  const double open = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  state.counters["sftp_get_s"] = fetch;
  state.counters["local_open_s"] = open;
  // Below 1 the App beats fetching and then opening. With took 1.5 s, a fetch of 0.8 s and an open
  // of 0.2 s, the value is 1.5.
  state.counters["time_over_peer"] = took / (fetch + open);
  // peak is growth in MiB over the size before the open: 200 MiB gives 209,715,200 / 100,000,000,
  // about 2.1 times the file.
  state.counters["peak_over_file"] = peak * 1024 * 1024 / static_cast<double>(open_size);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * open_size));
}
// With a fixed count the library need not call the function again to search for one, which would
// repeat the sftp fetch and the local open each time.
BENCHMARK(BM_RemoteOpen100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

constexpr std::size_t open50_size = 50'000'000;

// The mean of `gets` gets of `name` to tmpfs by one `sftp -b` session, each timed by the shell
// between them less what the shell takes between two stamps alone: sftp's connect, tens of
// milliseconds apart from run to run, is in none of them.
double sftp_get_seconds(const SftpServer& server, std::string_view name, int gets) {
  // The process id keeps two benchmark processes from writing the same file.
  const fs::path local = fs::path("/dev/shm") / fmt::format("penwright-{}-{}", name, ::getpid());
  const fs::path stamps = server.dir.path() / "stamps";
  // The stamps are appended, so lines left by an earlier call would spoil the count checked below.
  fs::remove(stamps);
  // In an sftp batch a leading ! runs the rest in the local shell; date then appends the time in
  // nanoseconds since the epoch.
  const std::string stamp = fmt::format("!date +%s%N >> '{}'\n", stamps.string());
  std::string batch = stamp;
  // The batch is one stamp, then a get and a stamp for each get, then the same number of bare
  // stamps. For 5 gets that makes 11 stamps: 0 to 5 enclose the gets and 5 to 10 only the
  // stamping.
  for (int i = 0; i < gets; ++i) batch += fmt::format("get {} '{}'\n", name, local.string()) + stamp;
  for (int i = 0; i < gets; ++i) batch += stamp;
  const bool ran = server.sftp_seconds(batch) > 0;
  fs::remove(local);
  if (!ran) return 0;
  std::vector<double> at;
  std::istringstream lines(platform::testing::read_text(stamps));
  // A double near 1.7e18 resolves steps of 256 ns, far below the milliseconds measured here.
  for (std::string line; std::getline(lines, line);) at.push_back(std::stod(line) / 1e9);
  // Guards the indexing below, whose highest index is 2 * gets. Zero is the failure value the
  // caller tests for.
  if (at.size() != static_cast<std::size_t>(2 * gets + 1)) return 0;
  // With 5 gets and stamps 0, 5 and 10 at 0 s, 2.00 s and 2.05 s, a get with its stamp takes 0.40
  // s, a stamp alone 0.01 s, and the result is 0.39 s.
  const double with_get = (at[gets] - at[0]) / gets;
  const double alone = (at[2 * gets] - at[gets]) / gets;
  return with_get - alone;
}

// A connected panel's open of a 50 MB file until its document is in a tab, beside sftp's get of it
// to tmpfs without sftp's own connect.
void BM_RemoteOpen50MB(benchmark::State& state) {
  static SftpServer server("open50.txt", bench::sample_text(open50_size));
  if (!server.server) return state.SkipWithError(server.failure.c_str());
  const auto known = known_hosts_path(std::nullopt);
  const auto key = remote::parse_public_key(platform::testing::read_text(server.server->folder() / "ssh_host_ed25519_key.pub"));
  if (!known || !key || !remote::learn_host_key(remote::KnownHosts{*known}, server.server->address(), server.server->port(), *key))
    return state.SkipWithError("the host key could not be learned");
  StoredAccount account{server.account, std::nullopt};
  account.account.id = "bench";
  app::App app = bench::in_memory_app();
  const auto id = connect_remote_browser(app, ConnectRequest{ConnectRequest::FileTransfer{account, {}, ConnectionKind::Browser}},
                                         std::nullopt);
  // Waits for the connection and also for the first listing, so neither runs into the first timed
  // open. Pumping events can remove the connection, so contains is asked again before each at.
  while (id && app.remote->connections.contains(*id) &&
         (!app.remote->connections.at(*id).connected || app.remote->listing_pending)) {
    pump_remote_events(app);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!id || !app.remote->connections.contains(*id)) return state.SkipWithError("the panel did not connect");
  double took = 0;
  // The App and its panel connection live through all iterations, unlike in BM_RemoteOpen100MB, so
  // setting them up is not in the times.
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    open_remote_file(app, account, "open50.txt");
    while (app.tabs->empty() && app.remote->connections.contains(*id)) {
      pump_remote_events(app);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    took += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (app.tabs->size() != 1) return state.SkipWithError(app.status ? app.status->text.c_str() : "the file did not open");
    state.PauseTiming();
    // The tabs must go before the next iteration: its wait loop runs only while there are none, so
    // a leftover tab would end it at once.
    app.tabs->clear();
    app.documents->clear();
    state.ResumeTiming();
  }
  disconnect_remote_browser(app);
  fs::remove(*known);
  took /= static_cast<double>(state.iterations());
  const double sftp = sftp_get_seconds(server, "open50.txt", 5);
  if (sftp <= 0) return state.SkipWithError("sftp failed");
  state.counters["sftp_s"] = sftp;
  state.counters["time_over_sftp"] = took / sftp;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * open50_size));
}
BENCHMARK(BM_RemoteOpen50MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// 100,000 entries: files, folders and links, a fifth of the names non-ASCII; listing order shuffled.
std::vector<remote::RemoteEntry> large_listing(unsigned seed) {
  // A fixed seed repeats the same listing from run to run.
  std::mt19937 random(seed);
  static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
  static const std::vector<std::string> wide{"\xC3\xA9", "\xC3\x9F", "\xCE\xA3", "\xD0\x96", "\xE6\x97\xA5", "\xC4\xB0"};
  static const std::vector<std::string> endings{".txt", ".log", ".cpp", ".md", ".TXT", ""};
  std::vector<remote::RemoteEntry> entries(100000);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    remote::RemoteEntry& e = entries[i];
    // Gives 6 to 25 letters.
    for (std::size_t n = 6 + random() % 20; n > 0; --n) e.name += letters[random() % letters.size()];
    // Every fifth entry, 20,000 in all, gets one multi-byte piece. The name is still pure ASCII at
    // this point, so no position can split a character.
    if (i % 5 == 0) e.name.insert(random() % e.name.size(), wide[random() % wide.size()]);
    // About a tenth become folders, a tenth links and the rest files. Only files get an ending and
    // a size; about half of the link targets end in a slash.
    const auto pick = random() % 10;
    if (pick == 0) {
      e.kind = remote::EntryKind::Folder;
    } else if (pick == 1) {
      e.kind = remote::EntryKind::Symlink;
      e.link_target = random() % 2 ? "/srv/" + e.name + "/" : "/srv/" + e.name;
    } else {
      e.name += endings[random() % endings.size()];
      e.size = random() % 10000000;
    }
  }
  return entries;
}

// Draws the remote panel from a hand-filled state, with no App, server or worker behind it. The
// connection number only makes the state look connected.
struct ListingBench {
  brisa::ui::HeadlessDriver driver{1120, 760};
  RemoteUiState remote;
  BrowserPanelIntents intents;
  ListingBench() {
    remote.current_folder = "/srv";
    remote.filter = "*.txt; log";
    remote.browser_connection = 1;
  }
  void frame() {
    // Nothing acts on the intents, so they are cleared to keep one frame's from reaching the next.
    intents = {};
    driver.frame({}, [&](brisa::ui::Ui& ui) {
      // 820 + 300 is the driver's width of 1120, so the panel fills the right edge at full height.
      ImGui::SetNextWindowPos(ImVec2(820, 0));
      ImGui::SetNextWindowSize(ImVec2(300, 760));
      ImGui::Begin("remote-browser");
      draw_remote_panel(ui, remote, PanelFrame{true, false, std::nullopt}, intents);
      ImGui::End();
    });
  }
};

void BM_RemoteListingFrame100k(benchmark::State& state) {
  ListingBench bench;
  replace_remote_entries(bench.remote, large_listing(1));
  // The step spreads ten selected rows over the listing; the last index is 9 * 9973 = 89,757,
  // within the 100,000 entries.
  for (std::size_t i = 0; i < 10; ++i) bench.remote.selection.insert(bench.remote.entries[i * 9973].name);
  // Work done only in the first frames after a new listing stays out of the timing.
  for (int i = 0; i < 3; ++i) bench.frame();
  for (auto _ : state) bench.frame();
}
BENCHMARK(BM_RemoteListingFrame100k)->Unit(benchmark::kMillisecond);

void BM_RemoteListingRebuild100k(benchmark::State& state) {
  ListingBench bench;
  // Two listings take turns, so each iteration replaces the entries with different ones.
  const std::vector<std::vector<remote::RemoteEntry>> listings{large_listing(1), large_listing(2)};
  std::size_t next = 0;
  bench.frame();
  for (auto _ : state) {
    state.PauseTiming();
    // The copy is made with the clock stopped and then moved in, so duplicating 100,000 entries is
    // not measured.
    auto entries = listings[next++ % listings.size()];
    state.ResumeTiming();
    replace_remote_entries(bench.remote, std::move(entries));
    // Drawn inside the timing, so work that the replacement leaves to the next frame is counted
    // too.
    bench.frame();
  }
}
BENCHMARK(BM_RemoteListingRebuild100k)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace penwright::remote_ui
