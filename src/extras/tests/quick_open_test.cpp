// Quick Open's scoring and candidates: the examples worked by hand, the top list against a full
// stable sort, and the listing job on a real tree against a Python oracle of the walk and the score.
#include "extras/quick_open.hpp"

#include <gtest/gtest.h>
#include <platform/testing/support.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include "extras/collect_files.hpp"

namespace penwright::extras {
namespace {

namespace fs = std::filesystem;
using platform::testing::TempDir;

// A lower score is better. It sums the characters skipped before each match, divides that by 4
// when the file name holds the whole query, and adds the text's bytes divided by 8. For "main" in
// "src/main.rs", 4 skipped become 1, and 11 / 8 adds 1, giving 2. For "abc" in "a/b/c.txt", the 2
// skipped stay, and 9 / 8 adds 1, giving 3. An empty query scores 0 whatever the length.
TEST(QuickOpenScore, WorkedExamples) {
  struct Case {
    const char* query;
    const char* text;
    FuzzyScore want;
  } cases[] = {
      {"abc", "a/b/c.txt", {true, 3}},
      {"main", "src/main.rs", {true, 2}},
      {"README", "docs/readme.md", {true, 2}},
      {"ba", "ab", {false, 0}},
      {"", "anything/at/all.txt", {true, 0}},
      {"x", "", {false, 0}},
      // Full lower-casing: U+0130 becomes i and a combining dot, so the query's i is found in it.
      {"i\xCC\x87x", "\xC4\xB0x", {true, 0}},
      {"STRA\xC3\x9F", "stra\xC3\x9F" "e.txt", {true, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(fuzzy_match_score(c.query, c.text), c.want) << c.query << " / " << c.text;
}

TEST(QuickOpenScore, DisplayTextsDropTheRootByComponents) {
  EXPECT_EQ(quick_open_display_text("/r/a/b.txt", "/r"), "a/b.txt");
  EXPECT_EQ(quick_open_display_text("/r/a/b.txt", "/r/"), "a/b.txt");
  // A plain prefix test would cut "/r" off "/rx". Comparing whole components leaves the path as it
  // is.
  EXPECT_EQ(quick_open_display_text("/rx/a.txt", "/r"), "/rx/a.txt");
  // A byte that is not valid UTF-8 is shown as U+FFFD, so the display text differs from the path's
  // own bytes.
  EXPECT_EQ(quick_open_display_text("/r/bad\xFF.txt", "/r"), "bad\xEF\xBF\xBD.txt");
  EXPECT_EQ(quick_open_display_text("/r/a.txt", ""), "/r/a.txt");
}

TEST(QuickOpenScore, TheTopListIsTheStableSortsFirstTwoHundred) {
  // The fixed seed gives the same paths on every run.
  std::mt19937 random(7);
  std::vector<fs::path> paths;
  const char* parts[] = {"src", "lib", "a", "ab", "main", "Main.rs", "test", "x.h", "docs", "readme.md"};
  for (int i = 0; i < 3000; ++i) {
    fs::path p = "/root";
    for (int depth = 0, n = 1 + static_cast<int>(random() % 4); depth < n; ++depth) p /= parts[random() % 10];
    // The running number as the last component makes each path unique, so the order by path has no
    // ties.
    paths.push_back(p / std::to_string(i));
  }
  const std::vector<QuickOpenCandidate> candidates = quick_open_candidates(paths, "/root");
  // Equal scores keep candidate order, so the expected lists below hold only if the candidates are
  // sorted by path.
  ASSERT_TRUE(std::ranges::is_sorted(candidates, {}, &QuickOpenCandidate::path));
  // The empty query matches everything with score 0 and yields the first paths in order. "zz"
  // matches nothing, and "b/x" has to match across a separator.
  for (const char* query : {"", "a", "ma", "srcmain", "1", "readme", "zz", "b/x"}) {
    std::vector<QuickOpenMatch> all;
    for (std::size_t i = 0; i < candidates.size(); ++i)
      if (const FuzzyScore s = fuzzy_match_score(query, candidates[i].display); s.matched) all.push_back({s.score, i});
    // The plain but slower way to the answer: score everything, sort stably by score alone, then
    // cut. The function under test must agree on the order of ties as well.
    std::ranges::stable_sort(all, {}, &QuickOpenMatch::score);
    if (all.size() > quick_open_shown) all.resize(quick_open_shown);
    EXPECT_EQ(collect_for_quick_open(candidates, query), all) << query;
  }
}

// The tree, the walk by the folder walk's rules, the path sort and the score with a stable sort.
constexpr const char* kRankOracle = R"(
import os, sys
root = sys.argv[1]
names = ['main.rs', 'README.md', 'abc.txt', 'Stra\u00dfe.c', '\u0130ndex.h', 'notes', 'a_b_c.py']
for f in range(12):
    folder = os.path.join(root, 'src' if f % 3 == 0 else 'lib', 'pkg%d' % f, *(['deep'] * (f % 4)))
    os.makedirs(folder, exist_ok=True)
    for i, n in enumerate(names):
        open(os.path.join(folder, '%d%s' % (i, n)), 'w').close()
for skipped in ('.git/abc.txt', 'node_modules/abc.txt', 'target/abc.txt'):
    os.makedirs(os.path.dirname(os.path.join(root, skipped)), exist_ok=True)
    open(os.path.join(root, skipped), 'w').close()
open(os.fsencode(os.path.join(root, 'bad')) + b'\xff.txt', 'w').close()
os.symlink(os.path.join(root, 'src'), os.path.join(root, 'link'))
out = []
def walk(folder, depth):
    if depth > 12 or len(out) >= 30000:
        return
    with os.scandir(folder) as entries:
        for e in entries:
            if e.name.startswith(b'.' if isinstance(e.name, bytes) else '.') or e.name in ('node_modules', 'target') or e.is_symlink():
                continue
            if e.is_dir(follow_symlinks=False):
                walk(e.path, depth + 1)
            else:
                out.append(e.path)
walk(root, 0)
out.sort(key=lambda p: [os.fsencode(c) for c in p.split('/') if c])
def display(p):
    return os.fsencode(os.path.relpath(p, root)).decode('utf-8', 'replace')
def score(query, text):
    if not query:
        return 0
    q, t = query.lower(), text.lower()
    p = g = 0
    for c in q:
        found = t.find(c, p)
        if found < 0:
            return None
        g += found - p
        p = found + 1
    name = text.replace('\\', '/').rsplit('/', 1)[-1]
    if q in name.lower():
        g //= 4
    return g + len(text.encode()) // 8
for query in sys.argv[2:]:
    scored = [(score(query, display(p)), display(p)) for p in out]
    hits = sorted([s for s in scored if s[0] is not None], key=lambda s: s[0])[:200]
    sys.stdout.buffer.write(b'\0'.join(('%d %s' % h).encode() for h in hits) + b'\n')
)";

TEST(QuickOpenListing, TheJobsCandidatesRankAsThePythonOracleRanksThem) {
  TempDir dir;
  const fs::path root = dir / "tree";
  fs::create_directories(root);
  // The script is written beside the tree, not in it, so it does not turn up among the listed
  // files.
  dir.write("oracle.py", kRankOracle);
  // Lower-casing is not case folding: "STRASSE" becomes "strasse" and does not match the sharp s,
  // while the query spelt with that letter does.
  const std::vector<std::string> queries = {"", "abc", "main", "srcmain", "\xC4\xB0", "STRASSE", "stra\xC3\x9F",
                                            "readme", "deepdeep", "zzz", "lib/pkg1"};
  std::string line = std::string(PENWRIGHT_SYSTEM_PYTHON) + " '" + (dir / "oracle.py").string() + "' '" + root.string() + "'";
  // The quotes keep the empty query as an argument of its own. A query holding a single quote
  // would break the shell line.
  for (const std::string& q : queries) line += " '" + q + "'";
  std::FILE* pipe = ::popen(line.c_str(), "r");
  std::string out;
  char buffer[65536];
  // Read by length, because the output holds NUL bytes, and to its end before pclose, so the
  // script cannot block on a full pipe.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  // The script also creates the tree, so it must have finished before the listing job below
  // starts.
  ASSERT_EQ(::pclose(pipe), 0);

  platform::Receiver<QuickOpenListing> receiver = spawn_quick_open_listing(
      [root] {
        // collect_files returns false when it stopped early, hence the negation.
        QuickOpenFiles files;
        files.stopped = !collect_files(root, files.paths, 0);
        return files;
      },
      root, {});
  std::optional<QuickOpenListing> listing;
  // The job answers from elsewhere, so this polls for about five seconds at most and then lets the
  // assertion fail instead of hanging.
  for (int i = 0; i < 1000 && !(listing = receiver.try_receive()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(listing);
  // The tree lists 85 files: 12 folders of 7 and one with a bad byte in its name. That is below
  // both the walk's limit and the 200 rows shown, so each query is compared on its full list of
  // hits.
  EXPECT_FALSE(listing->stopped);
  const std::vector<QuickOpenCandidate>* candidates = &listing->candidates;
  std::size_t at = 0;
  for (const std::string& query : queries) {
    // The script prints one line per query, in argument order. A query without hits still gets its
    // line, an empty one, which keeps the two sides in step.
    const std::size_t end = out.find('\n', at);
    ASSERT_NE(end, std::string::npos) << query;
    std::string want = out.substr(at, end - at);
    at = end + 1;
    std::string got;
    // Builds the script's form, "score text" joined by NUL. The separator needs std::string(1,
    // '\0'), since a "\0" literal would append nothing.
    for (const QuickOpenMatch& m : collect_for_quick_open(*candidates, query))
      got += (got.empty() ? "" : std::string(1, '\0')) + std::to_string(m.score) + " " + (*candidates)[m.candidate].display;
    EXPECT_EQ(got, want) << query;
  }
}

TEST(QuickOpenCountLine, SaysWhenTheWalkStoppedAtItsLimit) {
  QuickOpenState state;
  state.root = "/r";
  state.candidates.resize(30'211);
  state.matches.resize(200);
  EXPECT_EQ(quick_open_count_line(state), "200 of 30,211 files under /r");
  state.listing_stopped = true;
  EXPECT_EQ(quick_open_count_line(state), "200 of the first 30,211 files under /r; more are not listed");
  // An engaged receiver is what marks a listing as under way. It takes precedence over the counts
  // and the stopped flag, both still set here.
  state.listing = platform::make_channel<QuickOpenListing>().second;
  EXPECT_EQ(quick_open_count_line(state), "Listing files under /r\u2026");
}

}  // namespace
}  // namespace penwright::extras
