// Projects: the file list of a 100,000-file tree beside find and sort, loading and writing a project
// of 10,000 members beside Python's json module, tree frames over the same tree, and frames of the
// Backup Project, Project Settings and Restore Project Backup windows, and reopening a session of
// 10,000 and 100,000 files of that tree.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <brisa-ui/headless.hpp>
#include <fmt/format.h>
#include <imgui.h>

#include "app/app_ops.hpp"
#include "bench_app.hpp"
#include "python_peer.hpp"
#include "sort_text.hpp"
#include "workspace/project.hpp"
#include "workspace/project_files.hpp"
#include "workspace/project_dialogs.hpp"
#include "workspace/project_tree.hpp"
#include "workspace/open_close.hpp"
#include "workspace/session_reopen.hpp"
#include "workspace/workspace_state.hpp"

namespace {

using namespace penwright;
using workspace::Member;
using workspace::Project;
namespace fs = std::filesystem;

// A folder made for this run and removed at its end.
struct MadeFolder {
  fs::path path;
  // An empty path means that nothing was made: walk_tree and project_file leave it empty when the
  // environment names a tree or file, so one supplied that way is not removed. A copy of this
  // object would remove the same folder again, so keep it in place.
  ~MadeFolder() {
    if (!path.empty()) fs::remove_all(path);
  }
};

// $PENWRIGHT_BENCH_WALK_TREE, else 10 × 100 folders × 100 files made once per run.
const fs::path& walk_tree() {
  // This comes before tree because the initialiser of tree fills it in. As a function static it
  // lasts until the program exits, and so does the folder.
  static MadeFolder made;
  static const fs::path tree = [] {
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv("PENWRIGHT_BENCH_WALK_TREE"); env && *env) return fs::path(env);
    made.path = fs::temp_directory_path() / fmt::format("penwright-bench-projects-{}", getpid());
    for (int a = 0; a < 10; ++a)
      for (int b = 0; b < 100; ++b) {
        // The files run from t0/d00/f00.txt to t9/d99/f99.txt, all of them empty.
        const fs::path folder = made.path / fmt::format("t{}/d{:02}", a, b);
        fs::create_directories(folder);
        for (int c = 0; c < 100; ++c) bench::write_file(folder / fmt::format("f{:02}.txt", c), "");
      }
    return made.path;
  }();
  return tree;
}

Project tree_project() {
  Project p;
  p.project_folder = walk_tree();
  // The path is just a value in memory here; this function writes no project file.
  p.file_path = p.project_folder / "bench.zevararuzovar";
  // The folder "." stands for project_folder, so this one member covers the whole tree.
  // tree_frames relies on it being the first member.
  p.members.push_back(Member{Member::Folder{".", std::nullopt, true}});
  return p;
}

void BM_ProjectFiles100k(benchmark::State& state) {
  const Project p = tree_project();
  std::size_t listed = workspace::project_files(p).size();  // warm the folder caches
  double best = 1e9;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    listed = workspace::project_files(p).size();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
  }
  // LC_ALL=C makes sort compare bytes, without the cost of a locale's collation rules.
  const std::string peer_command = "find '" + walk_tree().string() + "' -type f | LC_ALL=C sort > /dev/null";
  double peer = 1e9;
  // Taking the smallest of five also keeps a failure: a run that gave zero or less stays the
  // minimum and is caught by the test below.
  for (int run = 0; run < 5; ++run) peer = std::min(peer, bench::seconds_of(peer_command));
  if (peer <= 0) state.SkipWithError("find or sort failed");
  state.counters["files"] = static_cast<double>(listed);
  state.counters["best_s"] = best;
  state.counters["find_sort_s"] = peer;
  state.counters["time_over_find_sort"] = best / peer;  // best against best
}
BENCHMARK(BM_ProjectFiles100k)->Unit(benchmark::kMillisecond);

// $PENWRIGHT_BENCH_PROJECT_FILE, else 10,000 members written once per run, a third inside groups.
const fs::path& project_file() {
  static MadeFolder made;
  static const fs::path file = [] {
    if (const char* env = std::getenv("PENWRIGHT_BENCH_PROJECT_FILE"); env && *env) return fs::path(env);
    made.path = fs::temp_directory_path() / fmt::format("penwright-bench-project-{}", getpid());
    fs::create_directories(made.path);
    Project p;
    p.name = "bench";
    p.file_path = made.path / "bench.zevararuzovar";
    // Odd numbers make files and even ones folders. Folder 2 has patterns and a true flag, folder
    // 4 has no patterns, and folder 6 has patterns and a false flag, since 6 divides by 3. The
    // accented letter puts non-ASCII text into the file names.
    const auto leaf = [](int i) {
      if (i % 2) return Member{Member::File{fmt::format("src/module{}/file{} \u00e9.cpp", i / 100, i)}};
      return Member{Member::Folder{fmt::format("lib/part{}", i), i % 4 ? std::optional<std::string>("*.h;*.c") : std::nullopt,
                                   i % 3 != 0}};
    };
    int leaf_index = 0;
    // Each round uses 10 leaves inside its group and 20 beside it, so 333 rounds use 9,990 and the
    // loop after them adds the last 10.
    for (int g = 0; g < 333; ++g) {
      Member::Group group{fmt::format("group {}", g), {}};
      for (int k = 0; k < 10; ++k) group.members.push_back(leaf(leaf_index++));
      p.members.push_back(Member{std::move(group)});
      for (int k = 0; k < 20; ++k) p.members.push_back(leaf(leaf_index++));
    }
    while (leaf_index < 10'000) p.members.push_back(leaf(leaf_index++));
    p.session.open = {"src/a.cpp", "src/b.cpp"};
    (void)workspace::save_project(p);
    return p.file_path;
  }();
  return file;
}

std::size_t member_count(const std::vector<Member>& members) {
  std::size_t n = 0;
  for (const Member& m : members) {
    // A group counts as well as what it holds, so the generated project gives 10,333: 10,000
    // leaves and 333 groups.
    ++n;
    if (const auto* g = std::get_if<Member::Group>(&m.kind)) n += member_count(g->members);
  }
  return n;
}

// Ours beside Python, best time against best time (timeit's way of timing).
void report_python(benchmark::State& state, double best_ms, const std::optional<double>& python) {
  if (!python) return state.SkipWithError("python3 failed");
  state.counters["best_ms"] = best_ms;
  state.counters["python_ms"] = *python;
  // Both times are in milliseconds, so the ratio needs no conversion; below 1 means ours was
  // faster.
  state.counters["time_over_python"] = best_ms / *python;
}

void BM_ProjectLoad10k(benchmark::State& state) {
  const fs::path& file = project_file();
  double best = 1e9;
  std::size_t members = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    auto loaded = workspace::load_project(file);
    // The clock stops before the error test and the member count, so neither adds to the best
    // time.
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    if (!loaded) return state.SkipWithError(loaded.error().c_str());
    members = member_count(loaded->members);
  }
  state.counters["members"] = static_cast<double>(members);
  // The setup only names the file; opening and reading it belong to the timed statement because
  // load_project starts from the file too.
  report_python(state, best,
                bench::python_ms(fmt::format("f = '{}'", file.string()), "json.loads(open(f, 'rb').read())"));
}
BENCHMARK(BM_ProjectLoad10k)->Unit(benchmark::kMillisecond);

void BM_ProjectSerialize10k(benchmark::State& state) {
  const auto loaded = workspace::load_project(project_file());
  if (!loaded) return state.SkipWithError(loaded.error().c_str());
  double best = 1e9;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    const auto text = workspace::serialize_project(*loaded);
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    bytes = text->size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  // Here the file is read in the setup, so only json.dumps is timed, against serialize_project on
  // a project already loaded. ensure_ascii=False keeps accented letters as they are instead of
  // writing escapes.
  report_python(state, best,
                bench::python_ms(fmt::format("p = json.loads(open('{}', 'rb').read())", project_file().string()),
                                 "json.dumps(p, indent=2, ensure_ascii=False)"));
}
BENCHMARK(BM_ProjectSerialize10k)->Unit(benchmark::kMillisecond);

// Frames of the tree with the "." node of the walk tree open, once its listing has arrived;
// `filters` are taken in turn, one a frame.
void tree_frames(benchmark::State& state, std::vector<std::string> filters) {
  brisa::ui::HeadlessDriver driver(600, 800);
  workspace::ProjectTreeCache cache;
  const Project p = tree_project();
  std::optional<fs::path> open;
  std::size_t turn = 0;
  const auto frame = [&] {
    // The turn counts the warm-up frames too. With two different filters, consecutive frames get
    // different text; with one, each frame repeats it. The list must not be empty, as its size is
    // the divisor.
    const std::string& filter = filters[turn++ % filters.size()];
    driver.frame({}, [&](brisa::ui::Ui& ui) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(600, 800));
      ImGui::Begin("tree", nullptr, ImGuiWindowFlags_NoDecoration);
      workspace::show_member_tree(ui, p, p.members.front(), filter, open, 0, cache);
      ImGui::End();
    });
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The listing arrives between frames, so the loop keeps drawing, with a millisecond's sleep each
  // time, until it is there or a minute has passed.
  while ((cache.nodes.empty() || !cache.nodes.begin()->second.listing) && std::chrono::steady_clock::now() < deadline) {
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The loop above ends on either condition, so this test tells a timeout from an arrived listing.
  if (cache.nodes.empty() || !cache.nodes.begin()->second.listing) return state.SkipWithError("no listing arrived");
  // These frames are not measured; they let the window settle with the listing in place.
  for (int i = 0; i < 3; ++i) frame();
  for (auto _ : state) frame();
  state.counters["rows"] = static_cast<double>(cache.nodes.begin()->second.listing->rows.size());
}

void BM_ProjectTreeFrame100k(benchmark::State& state) { tree_frames(state, {""}); }
BENCHMARK(BM_ProjectTreeFrame100k)->Unit(benchmark::kMicrosecond);

void BM_ProjectTreeFilterFrame100k(benchmark::State& state) { tree_frames(state, {"7", "d1"}); }
BENCHMARK(BM_ProjectTreeFilterFrame100k)->Unit(benchmark::kMicrosecond);

// Frames of the workspace windows of `app` after three to settle.
void window_frames(benchmark::State& state, app::App& app, brisa::ui::HeadlessDriver& driver) {
  const auto frame = [&] { driver.frame({}, [&](brisa::ui::Ui& ui) { workspace::show_workspace_dialogs(app, ui); }); };
  for (int i = 0; i < 3; ++i) frame();
  for (auto _ : state) frame();
}

// Backup Project over the walk tree, its listing arrived and every file ticked.
void BM_BackupWindowFrame100k(benchmark::State& state) {
  brisa::ui::HeadlessDriver driver(1000, 800);
  app::App app = bench::in_memory_app();
  workspace::WorkspaceState& w = *app.workspace;
  w.project = tree_project();
  w.backup_open = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The window is created while frames are drawn, so it may be missing at first. Here a set
  // listing means that the work is still going on, the reverse of the tree cache, where a set
  // listing is the result.
  while ((!w.backup_window || w.backup_window->listing) && std::chrono::steady_clock::now() < deadline) {
    driver.frame({}, [&](brisa::ui::Ui& ui) { workspace::show_workspace_dialogs(app, ui); });
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!w.backup_window || w.backup_window->listing) return state.SkipWithError("no listing arrived");
  for (const std::string& label : w.backup_window->labels) {
    // The project's list takes the label itself and the window's set takes its key. Both are
    // filled so that the project and the window agree on what is ticked.
    w.project->backup_include.emplace_back(label);
    w.backup_window->ticked.insert(workspace::path_component_key(label));
  }
  window_frames(state, app, driver);
  state.counters["files"] = static_cast<double>(w.backup_window->labels.size());
}
BENCHMARK(BM_BackupWindowFrame100k)->Unit(benchmark::kMicrosecond);

// Project Settings with 10,000 top-level members, files and folders in turn.
void BM_ProjectSettingsFrame10k(benchmark::State& state) {
  brisa::ui::HeadlessDriver driver(1000, 800);
  app::App app = bench::in_memory_app();
  workspace::WorkspaceState& w = *app.workspace;
  Project p = workspace::default_project();
  // Adds 5,000 files and 5,000 folders to whatever default_project sets up; the counter at the end
  // reports just these.
  for (int i = 0; i < 10'000; ++i) {
    if (i % 2) p.members.push_back(Member{Member::File{fmt::format("src/file{}.txt", i)}});
    else p.members.push_back(Member{Member::Folder{fmt::format("dir{}", i), std::nullopt, true}});
  }
  w.project = std::move(p);
  w.project_settings_open = true;
  window_frames(state, app, driver);
  state.counters["members"] = 10'000;
}
BENCHMARK(BM_ProjectSettingsFrame10k)->Unit(benchmark::kMicrosecond);

// Restore Project Backup listing 100,000 entries, every tenth refused.
void BM_RestoreWindowFrame100k(benchmark::State& state) {
  brisa::ui::HeadlessDriver driver(1000, 800);
  app::App app = bench::in_memory_app();
  workspace::RestoreForm form;
  form.bytes = std::make_shared<const std::string>();
  // Entry 12,345 becomes t1/d23/f45.txt: 12345 / 10000 is 1, 12345 / 100 % 100 is 23 and 12345 %
  // 100 is 45. Entry 12,340 is among the refused ones, as it divides by 10.
  for (std::uint64_t i = 0; i < 100'000; ++i)
    form.entries.push_back({fmt::format("t{}/d{:02}/f{:02}.txt", i / 10'000, i / 100 % 100, i % 100), i, i % 10 == 0, i % 2 == 0});
  form.target = "/tmp/restore";
  // The form goes straight into the workspace, so no backup has to be picked or read before the
  // window is drawn.
  app.workspace->restore = std::move(form);
  window_frames(state, app, driver);
  state.counters["entries"] = 100'000;
}
BENCHMARK(BM_RestoreWindowFrame100k)->Unit(benchmark::kMicrosecond);

// The first `count` text files of the walk tree, fewer when it has fewer.
std::vector<fs::path> walk_tree_files(std::size_t count) {
  std::vector<fs::path> files;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(walk_tree())) {
    // Tested before a file is added, so the list stops at exactly count. The order of the walk is
    // unspecified, so which files are taken can differ between file systems.
    if (files.size() == count) break;
    if (e.is_regular_file() && e.path().extension() == ".txt") files.push_back(e.path());
  }
  return files;
}

// Opening a project whose session lists that many files of the walk tree, through the real path,
// frame slice by frame slice until every file is open; a slice is what a frame waits for.
void BM_ProjectSessionReopen(benchmark::State& state) {
  const std::size_t count = static_cast<std::size_t>(state.range(0));
  // Made before the checks below, so that the folder is removed on their early returns too.
  MadeFolder folder{fs::temp_directory_path() / fmt::format("penwright-bench-session-{}", getpid())};
  fs::create_directories(folder.path);
  Project project = workspace::default_project();
  project.name = "session";
  project.project_folder = walk_tree();
  project.file_path = folder.path / "session.zevararuzovar";
  project.session.open = walk_tree_files(count);
  if (project.session.open.size() < count) return state.SkipWithError("the walk tree has too few files");
  // With 10,000 files this is index 5,000, so the active file lies in the middle of the list and
  // not at either end.
  project.session.active_open = count / 2;
  if (auto saved = workspace::save_project(project); !saved) return state.SkipWithError(saved.error().c_str());
  double longest_ms = 0, first_ms = 0, slices = 0, tabs = 0;
  for (auto _ : state) {
    // Building the app is no part of opening a project, so the clock is paused for it.
    state.PauseTiming();
    app::App app = bench::in_memory_app();
    state.ResumeTiming();
    const auto timed = [&](auto step) {
      const auto start = std::chrono::steady_clock::now();
      step();
      return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    // The first slice also reads the project file and looks at the open tabs.
    first_ms = timed([&] { workspace::open_project(app, project.file_path); });
    // Counting starts at 1 because open_project has already done the first slice, and it ends once
    // session_reopen is empty. If the first slice opens everything, slices stays at 1 and the
    // longest later slice at 0.
    for (slices = 1; app.workspace->session_reopen; ++slices)
      longest_ms = std::max(longest_ms, timed([&] { workspace::continue_session_reopen(app); }));
    tabs = static_cast<double>(app.tabs->size());
    // The app is moved into a block of its own so that closing its many tabs happens while the
    // clock is paused. What is left to destroy after timing resumes is only the moved-from object.
    state.PauseTiming();
    { app::App gone = std::move(app); }
    state.ResumeTiming();
  }
  state.counters["tabs"] = tabs;
  state.counters["slices"] = slices;
  state.counters["first_slice_ms"] = first_ms;
  state.counters["longest_later_slice_ms"] = longest_ms;
}
// One iteration each, as a single pass already opens the full number of files. The larger count
// needs every file of the generated tree.
BENCHMARK(BM_ProjectSessionReopen)->Arg(10'000)->Arg(100'000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The start reopening that many files of the walk tree left open by the last session, through the
// settings file and new_app as the program starts; the window shows nothing until it is done.
void BM_StartupReopen(benchmark::State& state) {
  const std::size_t count = static_cast<std::size_t>(state.range(0));
  MadeFolder folder{fs::temp_directory_path() / fmt::format("penwright-bench-startup-{}", getpid())};
  fs::create_directories(folder.path);
  const std::vector<fs::path> files = walk_tree_files(count);
  if (files.size() < count) return state.SkipWithError("the walk tree has too few files");
  std::string listed;
  // The first path gets no comma in front, so two files give "a.txt", "b.txt" between the
  // brackets.
  for (const fs::path& f : files) listed += fmt::format("{}\"{}\"", listed.empty() ? "" : ", ", f.string());
  // This has to be written, and the variable below pointed at its folder, before new_app runs;
  // otherwise the start would not find this list of files.
  bench::write_file(folder.path / "config.toml",
                    "schema_version = 1\n[session]\nrestore_open_files = true\nopen_files = [" + listed + "]\n");
  ::setenv("PENWRIGHT_CONFIG_DIR", folder.path.c_str(), 1);
  double tabs = 0;
  for (auto _ : state) {
    // Building the app is inside the timing here, unlike in BM_ProjectSessionReopen, because
    // new_app itself reopens the files.
    app::App app = app::new_app({}, std::nullopt);
    tabs = static_cast<double>(app.tabs->size());
    state.PauseTiming();
    { app::App gone = std::move(app); }
    state.ResumeTiming();
  }
  ::unsetenv("PENWRIGHT_CONFIG_DIR");
  state.counters["tabs"] = tabs;
}
BENCHMARK(BM_StartupReopen)->Arg(10'000)->Arg(100'000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
