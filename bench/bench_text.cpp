// Sorting 100 MB of generated words beside GNU sort, comparing 20 MB texts beside git, reflowing
// 48 MB beside fmt, and reading JSON and HTML references beside Python, each in the same run.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "beside_peer.hpp"
#include "penwright-text/diff.hpp"
#include "penwright-text/html.hpp"
#include "penwright-text/json_tree.hpp"
#include "penwright-text/paragraph.hpp"
#include "penwright-text/sort.hpp"
#include "sort_text.hpp"

namespace {

namespace fs = std::filesystem;
using namespace penwright::text;
using namespace penwright::bench;

// The text once per run, and the same bytes in a file for GNU sort.
struct Input {
  // Members are initialised in the order they are declared, and `valid` and the constructor both
  // read `text`, so `text` has to stay first.
  std::string text = build_text();
  bool valid = matches(text, text_size, text_crc);
  // The process id in the name keeps two benchmark processes running at the same time from
  // overwriting each other's file.
  fs::path file = fs::temp_directory_path() / ("penwright-bench-sort-" + std::to_string(getpid()) + ".txt");

  Input() { write_file(file, text); }
  ~Input() { fs::remove(file); }
};

// The static is built on the first call and shared by both sort benchmarks, so a filtered run that
// sorts nothing neither generates the text nor writes the file. Its destructor removes the file
// when the program exits normally.
const Input& input() {
  static const Input once;
  return once;
}

// Runs our sort as the benchmark's loop, then GNU sort once, and reports both and their ratio.
void sort_beside_gnu(benchmark::State& state, const SortOptions& options, const char* gnu_flags) {
  const Input& in = input();
  if (!in.valid) {
    state.SkipWithError("the generated text has the wrong size or CRC-32");
    return;
  }
  double ours = 0;
  for (auto _ : state) {
    // A clock of its own gives `ours` in plain seconds for the ratio. It stops before `sorted` is
    // destroyed, so freeing the result counts in the benchmark's time but not in `ours`.
    const auto start = std::chrono::steady_clock::now();
    auto sorted = sort_lines(in.text, options);
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Sorting only moves lines, so the output must have exactly the input's size. This catches
    // lost or added bytes, not a wrong order.
    if (!sorted || sorted->size() != in.text.size()) state.SkipWithError("the sort lost or added bytes");
    benchmark::DoNotOptimize(sorted);
  }
  ours /= static_cast<double>(state.iterations());
  // LC_ALL=C makes GNU sort compare plain bytes instead of using the locale's collation, and
  // --parallel=1 holds it to one thread. The flags must ask for the same order as `options`, or
  // the ratio compares two different jobs.
  const double gnu = seconds_of(std::string("LC_ALL=C sort --parallel=1 ") + gnu_flags + " '" + in.file.string() +
                                "' -o /dev/null");
  if (gnu <= 0) state.SkipWithError("GNU sort failed");
  state.counters["gnu_sort_s"] = gnu;
  state.counters["time_over_gnu"] = ours / gnu;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.text.size()));
}

void BM_SortLines100MB(benchmark::State& state) {
  sort_beside_gnu(state, {}, "");
  rusage usage{};
  // On Linux ru_maxrss is in kilobytes, hence the factor 1024. It is the peak of the whole process
  // so far and never falls, so benchmarks run earlier count too, as does the input text itself.
  // GNU sort is a child process and is not included. A ratio of 3 means the peak was three times
  // the text's size.
  getrusage(RUSAGE_SELF, &usage);
  // Run this benchmark alone (--benchmark_filter) for a figure of its own.
  state.counters["peak_rss_ratio"] = static_cast<double>(usage.ru_maxrss) * 1024.0 / static_cast<double>(text_size);
}
BENCHMARK(BM_SortLines100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SortLinesIgnoreCaseKey100MB(benchmark::State& state) {
  SortOptions options;
  options.ignore_case = true;
  KeySpec from_second;
  // A key from field 2 with ignore_case stands for GNU's -k2 and -f below, where -k2 runs from the
  // second field to the end of the line. Change the options and the flags together.
  from_second.first_field = 2;
  options.keys = {from_second};
  sort_beside_gnu(state, options, "-f -k2");
}
BENCHMARK(BM_SortLinesIgnoreCaseKey100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// The first 430,000 lines of the sort text, and a copy with lines removed, changed and added.
void BM_DiffTexts20MB(benchmark::State& state) {
  // The sizes and CRC-32 values below pin these exact bytes, so that figures from different runs
  // stay comparable. A change to either generator or to the line count needs new constants.
  const std::string left = build_text(430'000);
  const std::string right = changed_for_diff(left);
  if (!matches(left, 20'366'002, 0x31df96b9) || !matches(right, 20'346'371, 0x8a6e7a1d)) {
    state.SkipWithError("the generated texts have the wrong size or CRC-32");
    return;
  }
  double ours = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    const DiffResult result = diff_texts(left, right, {});
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    benchmark::DoNotOptimize(result.rows.data());
    state.counters["blocks"] = static_cast<double>(result.blocks.size());
    double removed = 0, added = 0;
    for (const DiffBlock& b : result.blocks) {
      // Each end lies one past the block's last line, so the difference is a line count:
      // left_first 10 and left_end 13 add 3 to `removed`. A pure insertion adds 0 there.
      removed += static_cast<double>(b.left_end - b.left_first);
      added += static_cast<double>(b.right_end - b.right_first);
    }
    state.counters["removed"] = removed;
    state.counters["added"] = added;
  }
  ours /= static_cast<double>(state.iterations());
  const fs::path dir = fs::temp_directory_path() / ("penwright-bench-diff-" + std::to_string(getpid()));
  fs::create_directories(dir);
  write_file(dir / "left", left);
  write_file(dir / "right", right);
  // --no-index lets git compare two plain files outside a repository. In that mode it exits with 1
  // when the files differ, as they do here, so 1 is the status to expect, not a failure.
  const double git = seconds_of("git diff --no-index --patience '" + (dir / "left").string() + "' '" +
                                (dir / "right").string() + "' > /dev/null", 1);
  fs::remove_all(dir);
  if (git <= 0) state.SkipWithError("git diff failed");
  state.counters["git_diff_s"] = git;
  state.counters["time_over_git"] = ours / git;
}
BENCHMARK(BM_DiffTexts20MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DiffLongLineChanged(benchmark::State& state) {
  std::string left(1'000'000, 'a'), right(1'000'000, 'a');
  // The two lines draw on separate ranges of splitmix64 inputs: i stays below 1,000,000, far less
  // than the 2^40 between the two offsets, so no input is used twice. The remainder picks the
  // letter, so 3 gives 'd'. No newline is ever written, which leaves one line on each side.
  for (std::size_t i = 0; i < left.size(); ++i) {
    left[i] = static_cast<char>('a' + splitmix64((std::uint64_t{1} << 40) + i) % 26);
    right[i] = static_cast<char>('a' + splitmix64((std::uint64_t{2} << 40) + i) % 26);
  }
  for (auto _ : state) {
    const DiffResult result = diff_texts(left, right, {});
    if (result.rows.size() != 1 || result.rows[0].kind != RowKind::Changed) state.SkipWithError("not one changed row");
    benchmark::DoNotOptimize(result.rows.data());
  }
}
BENCHMARK(BM_DiffLongLineChanged)->Unit(benchmark::kMillisecond)->Iterations(3);

// The sort text's first 1,000,000 lines with an empty line after every sixth, beside fmt -w 72.
void BM_ReformatParagraphs48MB(benchmark::State& state) {
  const std::string lines = build_text(1'000'000);
  std::string text;
  // One newline is added for every six lines, 166,666 in all. The lines take 47,346,907 bytes, so
  // a 200th of that reserves 236,734 more, enough to append without growing the buffer.
  text.reserve(lines.size() + lines.size() / 200);
  std::size_t start = 0;
  for (std::uint64_t i = 0; start < lines.size(); ++i) {
    // `end` is the position after the newline. The loop relies on the text ending with one: a
    // failed find returns npos, and npos + 1 wraps to 0, which would send `start` back to the
    // beginning.
    const std::size_t end = lines.find('\n', start) + 1;
    text.append(lines, start, end - start);
    if (i % 6 == 5) text += '\n';
    start = end;
  }
  if (!matches(text, 47'513'573, 0x6588093a)) {
    state.SkipWithError("the generated text has the wrong size or CRC-32");
    return;
  }
  ParagraphOptions options;
  // This has to equal the -w value given to fmt below, or the two reflow to different widths.
  options.wrap_width = 72;
  options.tab_width = 4;
  options.hyphen_breaks = true;
  double ours = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    const std::string out = reformat_paragraphs(text, options);
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    benchmark::DoNotOptimize(out.data());
  }
  ours /= static_cast<double>(state.iterations());
  const fs::path file = fs::temp_directory_path() / ("penwright-bench-fmt-" + std::to_string(getpid()) + ".txt");
  write_file(file, text);
  const double peer = seconds_of("fmt -w 72 '" + file.string() + "' > /dev/null");
  fs::remove(file);
  if (peer <= 0) state.SkipWithError("fmt failed");
  state.counters["fmt_s"] = peer;
  state.counters["time_over_fmt"] = ours / peer;
}
BENCHMARK(BM_ReformatParagraphs48MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// Seconds that Python's `code` reports for the file (its first argument); -1 when it failed.
double python_seconds(const std::string& code, const fs::path& file) {
  // The shell receives the code between single quotes, so neither the code nor the path may
  // contain one. That is why the Python text in beside_python uses escaped double quotes.
  const std::string command = "python3 -c '" + code + "' '" + file.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  double seconds = -1;
  if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1;
  // pclose waits for Python and returns its exit status, so a script that printed a number and
  // then failed still yields -1.
  return pclose(pipe) == 0 ? seconds : -1;
}

// Times `ours` beside Python's `call` (module.function) on the same text.
template <typename Ours>
void beside_python(benchmark::State& state, const std::string& text, std::size_t size, unsigned long crc,
                   const std::string& call, Ours ours) {
  std::string name = call;
  // The first dot becomes an underscore, so "json.loads" is passed on as "json_loads". `call` must
  // contain a dot, since this index and the module name below both come from its position.
  name[name.find('.')] = '_';
  const auto python = [&](const fs::path& file) {
    // Python starts its clock after the imports and the file read, so only the call itself is
    // timed, as on our side. For "json.loads" the script imports json.
    return python_seconds("import " + call.substr(0, call.find('.')) +
                              ", sys, time; s = open(sys.argv[1], encoding=\"utf-8\").read(); "
                              "t = time.perf_counter(); " + call + "(s); print(time.perf_counter() - t)",
                          file);
  };
  time_beside_peer(state, text, size, crc, name, "python3 failed", python, ours);
}

// json.dumps(items, indent=2, ensure_ascii=False) of 400,000 records of six members.
void BM_JsonTree61MB(benchmark::State& state) {
  const std::string text = json_records_text();
  // Starts at the expected count and keeps the lowest seen over the runs. A failed parse counts as
  // 0, so one bad run is enough to fail the check after the timing.
  std::size_t nodes = 400'000;
  beside_python(state, text, 61'200'008, 0xeeda1a70, "json.loads", [&] {
    auto root = parse_json_document(text);
    nodes = std::min(nodes, root ? root->children.size() : 0);
    return root;
  });
  if (nodes != 400'000) state.SkipWithError("the tree does not hold every record");
}
BENCHMARK(BM_JsonTree61MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// The sort text's first 250,000 lines, each even word followed by one of nine references.
void BM_EncodeOrDecodeHtml18MB(benchmark::State& state) {
  static constexpr std::array<std::string_view, 9> refs = {"&lt;",     "&gt;",   "&quot;",    "&nbsp;", "&eacute;",
                                                            "&#233;",   "&#x20AC;", "&hellip;", "&copy;"};
  const std::string lines = build_text(250'000);
  std::string text;
  text.reserve(lines.size() + lines.size() / 3);
  std::uint64_t line = 0, word = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const char c = lines[k];
    if (c == ' ' || c == '\n') {
      if (word % 2 == 0) text += refs[(line + word) % 9];
      ++word;
      if (c == '\n') {
        ++line;
        word = 0;
      }
    }
    text += c;
  }
  // Holds the largest output of the runs. Each reference is longer than the character it stands
  // for, so decoding must shrink the text, while encoding the ampersands would make it grow. An
  // output as long as the input therefore means the wrong direction was taken.
  std::size_t size = 0;
  beside_python(state, text, 17'868'969, 0x3ab6cf11, "html.unescape", [&] {
    std::string out = encode_or_decode_html(text);
    size = std::max(size, out.size());
    return out;
  });
  if (size >= text.size()) state.SkipWithError("the text was not decoded");
}
BENCHMARK(BM_EncodeOrDecodeHtml18MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// Many start tags without end tags before one complete element at the very end.
void BM_FindHtmlBlockUnclosed(benchmark::State& state) {
  std::string text;
  // Each piece is 8 bytes, so the end tag starts at 1,000,000 and ends at 1,000,004. The last
  // start tag lies 8 bytes before it, at 999,992, and that innermost pair is the block expected
  // below.
  for (int i = 0; i < 125'000; ++i) text += "<p>word ";
  text += "</p>";
  for (auto _ : state) {
    const auto block = find_html_block(text);
    if (!block || block->first != 999'992 || block->second != 1'000'004) state.SkipWithError("wrong block");
    benchmark::DoNotOptimize(block);
  }
}
BENCHMARK(BM_FindHtmlBlockUnclosed)->Unit(benchmark::kMillisecond);

}  // namespace
