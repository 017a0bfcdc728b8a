// Process and git jobs, the tag index and the File View's Explorer: git status as a job beside git
// run directly, the tag file read beside readtags, a stop and a terminal reader to Finished, and
// Explorer frames over a 100,000-file folder with a filter typed; the git toolbar's frames in a
// repository, frames while Commit All asks git in a 10,000-file one, and Find Symbol's frames over
// 100,000 symbols with the query changing every frame, and Find Symbol opened on 1,000,000.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include <brisa-ui/headless.hpp>
#include <fmt/format.h>
#include <imgui.h>
#include <platform/fs.hpp>
#include <platform/process.hpp>

#include "bench_app.hpp"
#include "sort_text.hpp"
#include "workspace/file_view.hpp"
#include "workspace/file_view_ui.hpp"
#include "workspace/git_menu_commands.hpp"
#include "workspace/git_toolbar.hpp"
#include "workspace/project_dialogs.hpp"
#include "workspace/symbol_picker.hpp"
#include "commands/toolbars.hpp"
#include "app/app_ops.hpp"
#include "workspace/process_job.hpp"
#include "workspace/project.hpp"
#include "workspace/tag_index.hpp"
#include "workspace/workspace_state.hpp"

namespace {

using namespace penwright;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Owns a scratch folder and deletes it with everything in it on destruction. An empty path means
// nothing was made, which is how a folder named by an environment variable escapes deletion. The
// users below hold it as a function static, so the folder lasts until the program exits.
struct MadeFolder {
  fs::path path;
  ~MadeFolder() {
    if (!path.empty()) fs::remove_all(path);
  }
};

// The process id in the name keeps two benchmark runs at the same time out of each other's
// folders. The path is stored in `made`, which then owns the folder.
fs::path made_folder(MadeFolder& made, std::string_view what) {
  made.path = fs::temp_directory_path() / fmt::format("penwright-bench-{}-{}", what, getpid());
  fs::create_directories(made.path);
  return made.path;
}

// Continues a running CRC-32: feeding "a" and then "\n" gives the same value as feeding "a\n" at
// once. One text must fit zlib's uInt length.
unsigned long crc_of(unsigned long crc, std::string_view text) {
  return crc32(crc, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
}

// $PENWRIGHT_BENCH_REPO, else 10,000 committed files with 300 changed and 300 new, made once.
const fs::path& status_repo() {
  static MadeFolder made;
  static const fs::path repo = [] {
    // Returning here leaves made.path empty, so the given repository is not deleted at exit.
    if (const char* env = std::getenv("PENWRIGHT_BENCH_REPO"); env && *env) return fs::path(env);
    const fs::path root = made_folder(made, "git-status");
    for (int i = 0; i < 10'000; ++i) {
      // One hundred files go to each folder: file 1234 is d12/f1234.txt.
      const fs::path folder = root / fmt::format("d{:02}", i / 100);
      fs::create_directories(folder);
      bench::write_file(folder / fmt::format("f{:04}.txt", i), fmt::format("file {}\n", i));
    }
    // The single quotes let the path hold blanks, though not a single quote. The commit below
    // brings its own user name and email, so it does not depend on the machine's git settings.
    const std::string git = "git -C '" + root.string() + "' ";
    (void)std::system((git + "init -q && " + git + "add -A && " + git +
                       "-c user.name=B -c user.email=b@example.org commit -qm files").c_str());
    for (int i = 0; i < 300; ++i) {
      bench::write_file(root / fmt::format("d{:02}", i) / fmt::format("f{:04}.txt", i * 100 % 10'000), "changed\n");
      // The new files are spread three to a folder: d00 gets new000, new100 and new200. They are
      // written after the commit, so git sees them as untracked.
      bench::write_file(root / fmt::format("d{:02}", i % 100) / fmt::format("new{:03}.txt", i), "new\n");
    }
    return root;
  }();
  return repo;
}

// Runs the job to its Finished; the CRC-32 of its output lines (each with LF) and the last text.
std::pair<unsigned long, std::string> run_job_to_end(workspace::ProcessJob& job) {
  // zlib returns its starting value when the buffer is null.
  unsigned long crc = crc32(0, nullptr, 0);
  for (;;) {
    auto event = job.events.receive();
    // When the events end without a Finished, this text stands in for the closing one, so a caller
    // that expects an exact closing text reports it as an error.
    if (!event) return {crc, "no Finished"};
    if (event->kind == workspace::ProcessEvent::Kind::Finished) return {crc, event->text};
    // The LF keeps line borders in the sum: "ab", "c" and "a", "bc" give different values. Events
    // of other kinds are received and passed over.
    if (event->kind == workspace::ProcessEvent::Kind::OutputLine) crc = crc_of(crc_of(crc, event->text), "\n");
  }
}

// Times a job from its spawn until its Finished has been received, so the cost of delivering each
// output line is included. The same git command is then run through the shell as the yardstick.
void BM_GitStatusJob10k(benchmark::State& state) {
  const fs::path& repo = status_repo();
  const std::vector<std::string> args = {"status", "--porcelain=v1"};
  unsigned long crc = 0;
  // Starts above any real time, so the first run replaces it.
  double best = 1e9;
  for (auto _ : state) {
    const auto begin = Clock::now();
    workspace::ProcessJob job = workspace::spawn_process_job("git", args, repo, {});
    const auto [lines_crc, closing] = run_job_to_end(job);
    best = std::min(best, std::chrono::duration<double>(Clock::now() - begin).count());
    crc = lines_crc;
    // Any other ending, such as a failing exit status, would make the time meaningless, so its
    // text becomes the benchmark's error.
    if (closing != "Finished (exit status 0)") state.SkipWithError(closing.c_str());
  }
  const std::string peer_command = "git -C '" + repo.string() + "' status --porcelain=v1 > /dev/null";
  double peer = 1e9;
  // Five runs, as many as the benchmark's iterations, so both sides take their best from equally
  // many tries.
  for (int run = 0; run < 5; ++run) peer = std::min(peer, bench::seconds_of(peer_command));
  if (peer <= 0) state.SkipWithError("git status failed");
  state.counters["lines_crc32"] = static_cast<double>(crc);
  state.counters["git_s"] = peer;
  // Above 1 the job is slower than plain git: 0.030 s against 0.020 s gives 1.5.
  state.counters["time_over_git"] = best / peer;  // best against best
}
BENCHMARK(BM_GitStatusJob10k)->Unit(benchmark::kMillisecond)->Iterations(5);

// `env` when set, else the tags universal ctags writes for `count` generated variables named `name`_{i}.
fs::path generated_tags(MadeFolder& made, const char* env, std::string_view what, int count, std::string_view name) {
  // As in status_repo, a given file leaves `made` empty and so is not deleted.
  if (const char* given = std::getenv(env); given && *given) return fs::path(given);
  const fs::path root = made_folder(made, what);
  std::string source;
  for (int i = 0; i < count; ++i) source += fmt::format("int {}_{} = {}; /* a/b \\ ;\" $ */\n", name, i, i);
  bench::write_file(root / "gen.c", source);
  (void)std::system(("cd '" + root.string() + "' && ctags --fields=+n -f tags gen.c").c_str());
  // The path is returned whether or not ctags succeeded; a missing file shows up only when the
  // caller opens it. ctags ran inside the folder, so the file names in the tags are relative to
  // it, and callers pass the tag file's parent folder along.
  return root / "tags";
}

// The tags of the variables file, for Find Symbol's frames.
const fs::path& tag_file() {
  // Static like the path below, since the folder must outlive this first call.
  static MadeFolder made;
  static const fs::path tags = generated_tags(made, "PENWRIGHT_BENCH_TAGS", "tags", 100'000, "var");
  return tags;
}

// Function `i` of file `file`: a definition on one line, or over several with the name starting
// a line of its own. Every kind of line holds ;" , backslashes, slashes and a final $, as code
// does in strings and comments; the last kind is longer than ctags keeps of a line.
std::string function_lines(int file, int i) {
  // The function number comes before the file number, so in name order fn_007_03 is followed by
  // fn_007_04 from another file. The pair keeps names unique over all files.
  const std::string name = fmt::format("fn_{:03}_{:02}", i, file);
  // The five kinds take turns, so 1,000 functions hold 200 of each.
  switch (i % 5) {
    case 0: return fmt::format("int {}(int a) {{ return a / 2; }} // ;\" a\\b c/d $\n", name);
    case 1: return fmt::format("static const char *{}(void) {{ return \"a\\\\b/c;\\\"d$\"; }} // $\n", name);
    case 2:
      // The name stands on the second line, so the tag's line number and pattern must be those of
      // that line and not of the one with the return type.
      return fmt::format("unsigned long // a/b \\ ;\" $\n{}(const char *s, int n) /* ;\" \\\\ / */ // $\n{{\n"
                         "  return s[n] == '\\\\' || s[n] == '/'; /* ;\" */ // $\n}}\n", name);
    case 3: return fmt::format("char {}(char c) {{ return c == '\\\\' ? '/' : ';'; }} /* \"; ;\" */ // $\n", name);
    default:
      // The line is longer than 96 characters, so its pattern is cut inside the remark, which
      // exercises the prefix comparison in check_against_sources.
      return fmt::format("double {}(double x) {{ return x / 3.0; }} /* ;\" a\\b c/d, a long remark that runs on "
                         "past the pattern length ctags keeps, before it ends */ // $\n", name);
  }
}

// $PENWRIGHT_BENCH_TAGS when set, else the tags the project's own tag command writes over 100
// generated C files of 1,000 functions each.
const fs::path& project_tag_file() {
  static MadeFolder made;
  static const fs::path tags = [] {
    if (const char* given = std::getenv("PENWRIGHT_BENCH_TAGS"); given && *given) return fs::path(given);
    const fs::path root = made_folder(made, "project-tags");
    for (int file = 0; file < 100; ++file) {
      // Ten files share a folder: file 37 is d3/f37.c.
      const fs::path folder = root / fmt::format("d{}", file / 10);
      fs::create_directories(folder);
      std::string source = "#include <stddef.h>\n\n";
      for (int i = 0; i < 1'000; ++i) source += function_lines(file, i);
      bench::write_file(folder / fmt::format("f{:02}.c", file), source);
    }
    // A default-constructed Project supplies the command, its arguments and the output name, so
    // the benchmark follows the defaults when they change.
    const workspace::TagOptions options = workspace::Project{}.tags;
    (void)std::system(fmt::format("cd '{}' && {} {} -f {}", root.string(), options.command, options.args,
                                  options.output).c_str());
    return root / options.output;
  }();
  return tags;
}

// check_against_sources accepts a pattern that is only the start of its line when the line is
// longer than this. It must match the limit ctags ran with.
constexpr std::size_t ctags_pattern_limit = 96;  // --pattern-length-limit by default

// Each entry's line of its source file, which must hold its name and be its pattern, or begin with
// it when ctags cut the line; an empty text when all agree, else what the first wrong one is.
std::string check_against_sources(const workspace::TagIndex& index) {
  // Keeps the lines of each source file once read. Entries may jump from file to file, and without
  // this a file would be read again for each of its entries.
  std::map<fs::path, std::vector<std::string>> sources;
  for (std::size_t i = 0; i < index.size(); ++i) {
    // try_emplace adds an empty list on the first sight of a path and `fresh` says so. A file that
    // cannot be opened keeps an empty list and fails as "no line" below.
    auto [at, fresh] = sources.try_emplace(index.path(i));
    if (fresh) {
      std::ifstream in(index.path(i));
      for (std::string line; std::getline(in, line);) at->second.push_back(line);
    }
    const std::vector<std::string>& lines = at->second;
    // Lines count from 1, so 0 can stand for an entry without a line number and is refused
    // together with numbers past the end.
    const std::uint64_t line = index.line(i).value_or(0);
    if (line == 0 || line > lines.size()) return fmt::format("{}: no line {}", index.name(i), line);
    const std::string& text = lines[line - 1];
    // A short pattern passes as cut only for a line over the limit; for a shorter line the texts
    // must be equal.
    const bool cut = text.size() > ctags_pattern_limit && text.starts_with(index.pattern(i));
    if ((text != index.pattern(i) && !cut) || text.find(index.name(i)) == std::string::npos)
      return fmt::format("{}: line {} of {} is not '{}'", index.name(i), line, index.path(i).string(), index.pattern(i));
  }
  return {};
}

// The read alone is timed; the entries are checked outside it.
void BM_TagIndexRead100k(benchmark::State& state) {
  const fs::path& tags = project_tag_file();
  // The count of 100,000 is demanded only of the generated tags; a file given by the environment
  // may hold any number. An empty variable counts as unset, as in project_tag_file.
  const bool generated = !std::getenv("PENWRIGHT_BENCH_TAGS") || !*std::getenv("PENWRIGHT_BENCH_TAGS");
  std::size_t entries = 0;
  unsigned long patterns = 0, lines = 0;
  double best = 1e9;
  for (auto _ : state) {
    const auto begin = Clock::now();
    const auto read = workspace::read_tag_index(tags, tags.parent_path());
    best = std::min(best, std::chrono::duration<double>(Clock::now() - begin).count());
    // The checks and checksums below take time of their own, so the library's clock stops here as
    // well; `best` has already been taken.
    state.PauseTiming();
    if (!read) {
      state.SkipWithError(read.error().c_str());
      return;
    }
    // `entries` is still 0 in the first iteration, so the costly comparison with the sources is
    // not repeated once a read has given entries.
    if (entries == 0) {
      std::string wrong = check_against_sources(*read);
      if (wrong.empty() && generated && read->size() != 100'000) wrong = "not 100,000 entries";
      if (!wrong.empty()) {
        state.SkipWithError(wrong.c_str());
        return;
      }
    }
    entries = read->size();
    // Restarted for each read, so the counters describe one pass over the index and do not depend
    // on the number of iterations.
    patterns = lines = crc32(0, nullptr, 0);
    for (std::size_t i = 0; i < read->size(); ++i) {
      patterns = crc_of(crc_of(patterns, read->pattern(i)), "\n");
      // An entry without a line number adds "0", which keeps it visible in the sum.
      lines = crc_of(lines, fmt::format("{}\n", read->line(i).value_or(0)));
    }
    state.ResumeTiming();
  }
  // -l makes readtags list all tags, so it too has to go through the whole file.
  const std::string peer_command = "readtags -t '" + tags.string() + "' -l > /dev/null";
  double peer = 1e9;
  for (int run = 0; run < 5; ++run) peer = std::min(peer, bench::seconds_of(peer_command));
  if (peer <= 0) state.SkipWithError("readtags failed");
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["patterns_crc32"] = static_cast<double>(patterns);
  state.counters["lines_crc32"] = static_cast<double>(lines);
  state.counters["read_s"] = best;
  state.counters["readtags_s"] = peer;
  state.counters["time_over_readtags"] = best / peer;
}
BENCHMARK(BM_TagIndexRead100k)->Unit(benchmark::kMillisecond)->Iterations(5);

// Takes a copy, so the caller's order survives the sort. The list must not be empty. Nine values
// give the fifth smallest; an even count gives the upper of the two middle ones, index 2 of 4.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The shell leaves one sleep in the background and waits for another, so stopping must reach the
// whole process group and not the shell alone. The time runs from stop() to the received Finished.
void BM_ProcessJobStop(benchmark::State& state) {
  std::vector<double> took;
  int left = 0;
  for (auto _ : state) {
    workspace::ProcessJob job =
        workspace::spawn_process_job("sh", {"-c", "sleep 1000 & sleep 1000"}, fs::current_path(), {});
    // The group reads as 0 until the process has started. The number is kept in a local because it
    // is needed after the job has ended.
    int group = 0;
    while ((group = job.handle.group()) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // both sleeps started
    const auto begin = Clock::now();
    job.handle.stop();
    const auto [crc, closing] = run_job_to_end(job);
    took.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
    if (closing != "Stopped") state.SkipWithError(closing.c_str());
    // Asked after Finished: counts the runs in which some process of the group was still alive, so
    // 0 means nothing was left behind.
    left += platform::process_group_alive(group) ? 1 : 0;
  }
  state.counters["median_ms"] = median(took);
  state.counters["left"] = left;
}
BENCHMARK(BM_ProcessJobStop)->Unit(benchmark::kMillisecond)->Iterations(9);

// The shell tries to read a line from the terminal. The job is expected to end by itself with a
// failure instead of waiting for someone to type.
void BM_ProcessJobNoTty(benchmark::State& state) {
  std::vector<double> took;
  for (auto _ : state) {
    const auto begin = Clock::now();
    workspace::ProcessJob job =
        workspace::spawn_process_job("sh", {"-c", "read x </dev/tty"}, fs::current_path(), {});
    const auto [crc, closing] = run_job_to_end(job);
    took.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
    // Exit status 0 would mean that the read got a line, and "Stopped" that the job did not end on
    // its own account.
    if (closing == "Finished (exit status 0)" || closing == "Stopped") state.SkipWithError("the terminal was read");
  }
  state.counters["median_ms"] = median(took);
}
BENCHMARK(BM_ProcessJobNoTty)->Unit(benchmark::kMillisecond)->Iterations(9);

const fs::path& explorer_folder() {
  static MadeFolder made;
  static const fs::path folder = [] {
    // Only the names matter, so the files are empty: "File 00000.txt" to "File 99999.txt". They
    // differ in case from the filter typed below.
    const fs::path root = made_folder(made, "explorer");
    for (int i = 0; i < 100'000; ++i) bench::write_file(root / fmt::format("File {:05}.txt", i), "");
    return root;
  }();
  return folder;
}

void BM_FileViewExplorerFrame100k(benchmark::State& state) {
  app::App app = bench::in_memory_app();
  workspace::WorkspaceState& w = *app.workspace;
  w.file_view_visible = true;
  w.file_view_tab = workspace::FileViewTab::Explorer;
  w.explorer_folder = explorer_folder();
  brisa::ui::HeadlessDriver driver(1120, 760);
  // show_file_view hands over a width and a body; this callback supplies the window around them,
  // fixed at the top left corner and 760 high, so every frame has the same layout.
  const auto frame = [&] {
    driver.frame({}, [&](brisa::ui::Ui& ui) {
      workspace::show_file_view(app, ui, [](float width, const std::function<void()>& body) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(width, 760));
        ImGui::Begin("file-view", nullptr, ImGuiWindowFlags_NoDecoration);
        body();
        ImGui::End();
      });
    });
  };
  // The listing job's first answer.
  while (!w.explorer_view.listing) {
    // Frames are drawn while waiting, outside the measurement, so the timed ones start with the
    // listing in place.
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::string typed = "file 0999";
  std::size_t n = 0;
  std::vector<double> typed_frames, still_frames;
  for (auto _ : state) {
    // A character typed every fourth frame, as fast as a typist: the filter changes, then stays.
    const bool typing = n % 4 == 0;
    // The filter grows by one character every four frames and starts over after nine: frame 0 has
    // "f", frame 4 "fi", frame 32 "file 0999" and frame 36 "f" again. The 400 iterations give 100
    // typed and 300 still frames.
    if (typing) w.view_filter = typed.substr(0, 1 + (n / 4) % typed.size());
    ++n;
    const auto begin = Clock::now();
    frame();
    (typing ? typed_frames : still_frames).push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
  }
  state.counters["typed_median_us"] = median(typed_frames);
  state.counters["still_median_us"] = median(still_frames);
  // The count after the last frame. Its filter was set at frame 396, where 99 % 9 is 0, so it is
  // "f".
  state.counters["rows_shown"] = static_cast<double>(w.explorer_view.shown.size());
  state.counters["entries"] = static_cast<double>(w.explorer_view.listing->entries.size());
  w.explorer_view = {};
}
BENCHMARK(BM_FileViewExplorerFrame100k)->Unit(benchmark::kMicrosecond)->Iterations(400);

// The microseconds each call of `body` took inside one headless frame.
template <class Body>
double timed_frame(brisa::ui::HeadlessDriver& driver, Body body) {
  // Set inside the callback, so the driver's own work before and after `body` is left out.
  double took = 0;
  driver.frame({}, [&](brisa::ui::Ui& ui) {
    const auto begin = Clock::now();
    body(ui);
    took = std::chrono::duration<double, std::micro>(Clock::now() - begin).count();
  });
  return took;
}

// Measures the toolbar once the branch is known. A file of the repository is opened first so that
// the app has a repository to ask about; one given by the environment therefore needs
// d00/f0000.txt too.
void BM_GitToolbarFrame(benchmark::State& state) {
  app::App app = bench::in_memory_app();
  if (!app::open_path(app, status_repo() / "d00" / "f0000.txt", std::nullopt, true)) state.SkipWithError("no file");
  brisa::ui::HeadlessDriver driver(1120, 760);
  const auto toolbar = [&](brisa::ui::Ui& ui) {
    // Asked anew in each frame and inside the timed part, as its cost is what the benchmark
    // compares with running git.
    const std::optional<std::string> branch = workspace::git_toolbar_branch(app);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1120, 30));
    ImGui::Begin("git-toolbar", nullptr, ImGuiWindowFlags_NoDecoration);
    (void)commands::show_git_toolbar_row(ui, app, branch);
    ImGui::End();
  };
  // The first answer arrives some frames later. Waiting for the repository's entry keeps those
  // frames out of the median.
  while (!app.workspace->toolbar_branch.texts.contains(status_repo())) {
    timed_frame(driver, toolbar);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::vector<double> frames;
  for (auto _ : state) frames.push_back(timed_frame(driver, toolbar));
  const std::string peer_command = "git -C '" + status_repo().string() + "' rev-parse --abbrev-ref HEAD > /dev/null";
  double peer = 1e9;
  for (int run = 0; run < 5; ++run) peer = std::min(peer, bench::seconds_of(peer_command));
  state.counters["median_us"] = median(frames);
  // seconds_of gives seconds, so 0.002 becomes 2000 beside the frames' microseconds.
  state.counters["git_rev_parse_us"] = peer * 1e6;  // what a frame cost when it ran git itself
}
BENCHMARK(BM_GitToolbarFrame)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// Runs Commit All and keeps drawing the dialogs until the answer has filled `commit`. The frames
// drawn meanwhile are the measurement: they show whether the query holds up the window.
void BM_CommitAllQueryFrame(benchmark::State& state) {
  app::App app = bench::in_memory_app();
  if (!app::open_path(app, status_repo() / "d00" / "f0000.txt", std::nullopt, true)) state.SkipWithError("no file");
  brisa::ui::HeadlessDriver driver(1120, 760);
  const auto dialogs = [&](brisa::ui::Ui& ui) { workspace::show_workspace_dialogs(app, ui); };
  std::vector<double> frames;
  double answered = 0;
  for (auto _ : state) {
    // The loop below ends when `commit` is set, so the previous iteration's answer has to go first
    // or no frame would be drawn.
    app.workspace->commit.reset();
    const auto begin = Clock::now();
    workspace::run_git_menu_command(app, "git.commit-all");
    while (!app.workspace->commit) {
      frames.push_back(timed_frame(driver, dialogs));
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // The slowest of the iterations, from the command to the answer, with the frames and the 500
    // µs pauses between them included.
    answered = std::max(answered, std::chrono::duration<double>(Clock::now() - begin).count());
  }
  const std::string peer_command = "git -C '" + status_repo().string() + "' status --short > /dev/null";
  double peer = 1e9;
  for (int run = 0; run < 5; ++run) peer = std::min(peer, bench::seconds_of(peer_command));
  state.counters["median_us"] = median(frames);
  state.counters["frames"] = static_cast<double>(frames.size());
  state.counters["answered_s"] = answered;
  state.counters["git_status_s"] = peer;  // what one frame was blocked for when git ran on the frame
}
BENCHMARK(BM_CommitAllQueryFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

// The index is read and built before the loop, so a frame's time covers the picker alone, with its
// query changed each time.
void BM_FindSymbolFrame100k(benchmark::State& state) {
  app::App app = bench::in_memory_app();
  const auto read = workspace::read_tag_index(tag_file(), tag_file().parent_path());
  if (!read) {
    state.SkipWithError(read.error().c_str());
    return;
  }
  const auto index = std::make_shared<const workspace::SymbolIndex>(workspace::make_symbol_index(std::move(*read)));
  // The picker shares the constant index; the local pointer remains for the symbol count at the
  // end.
  app.workspace->symbol_picker = workspace::SymbolPicker{index, "", std::nullopt, {}};
  brisa::ui::HeadlessDriver driver(1120, 760);
  const auto picker = [&](brisa::ui::Ui& ui) { workspace::show_symbol_picker(app, ui); };
  // Typed and erased again and again: "v", "va", …, "var_99999", then from the start.
  const std::string typed = "var_99999";
  std::vector<double> frames;
  std::size_t n = 0, matches = 0;
  for (auto _ : state) {
    // The length runs from 1 to 9 and starts over: iteration 0 gives "v", iteration 8 "var_99999",
    // iteration 9 "v". The 900 iterations make 100 full rounds.
    app.workspace->symbol_picker->query = typed.substr(0, 1 + n++ % typed.size());
    frames.push_back(timed_frame(driver, picker));
    // Added up over all frames, so it serves as a check value between runs with the same tags and
    // iterations, not as the size of one result.
    matches += app.workspace->symbol_picker->matches.size();
  }
  // -p asks for names that begin with the text and -i ignores case.
  const std::string peer_command = "readtags -t '" + tag_file().string() + "' -i -p var_9999 > /dev/null";
  double peer = 1e9;
  for (int run = 0; run < 5; ++run) peer = std::min(peer, bench::seconds_of(peer_command));
  state.counters["median_us"] = median(frames);
  state.counters["symbols"] = static_cast<double>(index->tags.size());
  state.counters["matches"] = static_cast<double>(matches);
  state.counters["readtags_prefix_us"] = peer * 1e6;
}
BENCHMARK(BM_FindSymbolFrame100k)->Unit(benchmark::kMicrosecond)->Iterations(900);

// Has its own variable and folder, so the large file can be given or made independently of the
// smaller one.
const fs::path& tag_file_1m() {
  static MadeFolder made;
  static const fs::path tags = generated_tags(made, "PENWRIGHT_BENCH_TAGS_1M", "tags-1m", 1'000'000, "variable_number");
  return tags;
}

// Resident memory now, in bytes.
double resident_bytes() {
  // The figure after "VmRSS:" is in kB, so 2048 becomes 2,097,152 bytes. Without such a line the
  // result is 0, and the differences taken from it are 0 too.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::atof(line.c_str() + 6) * 1024;
  return 0;
}

// Find Symbol from the command to the first frame with rows, the tag file read on its job while
// the window draws "Reading the tag index…"; the memory the index holds and what its drop leaves.
void BM_FindSymbolOpen1M(benchmark::State& state) {
  const fs::path& tags = tag_file_1m();
  std::error_code ec;
  // With the error code a missing file does not throw, so a ctags run that wrote nothing ends the
  // benchmark here with a message.
  const double file_bytes = static_cast<double>(fs::file_size(tags, ec));
  if (ec) {
    state.SkipWithError("no tag file");
    return;
  }
  app::App app = bench::in_memory_app();
  workspace::WorkspaceState& w = *app.workspace;
  workspace::Project project;
  project.project_folder = tags.parent_path();
  // The full path is set as the output, so the file may have any name, as when it comes from the
  // environment.
  project.tags.output = tags.string();
  w.project = project;
  brisa::ui::HeadlessDriver driver(1120, 760);
  const auto picker = [&](brisa::ui::Ui& ui) { workspace::show_symbol_picker(app, ui); };
  // The window's first frame with a row loads what the toolkit keeps for it (fonts among them).
  const auto one = std::make_shared<const workspace::SymbolIndex>(
      workspace::make_symbol_index(workspace::TagIndex("one\tone.c\t1\n", tags.parent_path())));
  w.symbol_picker = workspace::SymbolPicker{one, "", std::nullopt, {}};
  // Drawn once before any memory is sampled, so what the toolkit loads is not counted as growth of
  // the index.
  timed_frame(driver, picker);
  w.symbol_picker.reset();
  double best = 1e9, worst_frame = 0, grown = 0, left = 0, drop = 0;
  std::size_t frames = 0, symbols = 0;
  for (auto _ : state) {
    const double before = resident_bytes();
    const auto begin = Clock::now();
    (void)workspace::run_tag_index_command(app, "search.find-symbol");
    // The tests go from picker to index to matches because each one needs the one before it to
    // hold. The window counts as open only when there are rows to show.
    while (!w.symbol_picker || !w.symbol_picker->index || w.symbol_picker->matches.empty()) {
      // The command must have opened the picker by the time it returns. A picker gone before its
      // rows came means failure, and the status text, if there is one, tells why.
      if (!w.symbol_picker) {
        state.SkipWithError(app.status ? app.status->text.c_str() : "Find Symbol closed");
        return;
      }
      const auto frame_began = Clock::now();
      driver.frame({}, picker);
      // Takes the whole driver frame, unlike timed_frame, since any stall during the load counts
      // here.
      worst_frame = std::max(worst_frame, std::chrono::duration<double, std::milli>(Clock::now() - frame_began).count());
      ++frames;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    best = std::min(best, std::chrono::duration<double>(Clock::now() - begin).count());
    // Copied now, because the picker and its index are let go below.
    symbols = w.symbol_picker->index->tags.size();
    // Sampled while the index is still held; the largest growth of the iterations is kept.
    grown = std::max(grown, resident_bytes() - before);
    // As closing the project lets it go: the memory goes back off the frame.
    const auto dropping = Clock::now();
    w.symbol_picker.reset();
    // The picker went first; this lets go of what the load itself keeps. Both are timed together
    // as the drop.
    workspace::forget_symbol_index(w.symbol_load);
    drop = std::max(drop, std::chrono::duration<double, std::milli>(Clock::now() - dropping).count());
    // Waits at most 200 times 10 ms, two seconds, for the memory to return, and stops early once
    // the remainder is within a tenth of the file's size: under 10 MiB for a 100 MiB file.
    for (int wait = 0; wait < 200 && resident_bytes() - before > file_bytes / 10; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // `left` starts at 0, so an iteration that ends below its starting memory does not make it
    // negative.
    left = std::max(left, resident_bytes() - before);
  }
  // The pipe to wc makes readtags pass on every line it lists instead of writing to a null device.
  const std::string peer_command = "readtags -t '" + tags.string() + "' -l | wc -l > /dev/null";
  double peer = 1e9;
  for (int run = 0; run < 3; ++run) peer = std::min(peer, bench::seconds_of(peer_command));
  if (peer <= 0) state.SkipWithError("readtags failed");
  state.counters["symbols"] = static_cast<double>(symbols);
  state.counters["open_to_rows_s"] = best;
  state.counters["readtags_wc_s"] = peer;
  state.counters["time_over_readtags"] = best / peer;
  state.counters["worst_frame_ms"] = worst_frame;
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["tag_file_MiB"] = file_bytes / (1 << 20);
  // Bytes of memory per byte of tag file: 150 MiB of growth for a 100 MiB file gives 1.5.
  state.counters["memory_over_file"] = grown / file_bytes;
  state.counters["left_after_drop_MiB"] = left / (1 << 20);
  state.counters["drop_ms"] = drop;
}
BENCHMARK(BM_FindSymbolOpen1M)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
