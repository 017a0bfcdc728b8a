// Find in files on real folder trees: patterns against Python's fnmatch, the walk against a sorted
// Python walk, hits against GNU grep, and the special files a walk meets (pipes, sparse and huge files).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "oracle.hpp"
#include "penwright-search/files.hpp"

namespace penwright::search {
namespace {

using testing::run_shell;
using testing::TempDir;

// Checks the file walk, the file-name patterns and the text search against answers worked out
// independently. A test builds files in a temporary folder, makes a request for it and has the
// pattern compiled here, where a compile error fails the test but still hands back an empty
// search. The request then goes through the walk alone or through the full search, which yields a
// result and a stream of hits. Expected values are written out by hand or come from Python or grep
// run in a shell. The grep tests share one copied tree, made once before them.
CompiledSearch compile_pattern(std::string pattern, bool match_case = true, Dialect dialect = Dialect::Literal) {
  SearchQuery q;
  q.pattern = std::move(pattern);
  q.match_case = match_case;
  q.dialect = dialect;
  auto compiled = compile_query(q, SearchContext{"", "", "\n"});
  if (!compiled) ADD_FAILURE() << search_error_text(compiled.error());
  return compiled ? *compiled : CompiledSearch{};
}

// Valid UTF-8 as it is; anything else with U+FFFD for each stray byte, so line numbers stay.
std::optional<std::string> decode_utf8ish(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::uint8_t b = bytes[i];
    // The lead byte's top bits give the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4 is 14, so
    // three; 0xF0 >> 3 is 30, so four. A lone continuation byte such as 0x82 fits no case and gets
    // 0.
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    // The length test comes first and the loop below stops on a false ok, so bytes past the end
    // are not read when a character is cut by the end of the input.
    bool ok = n > 0 && i + n <= bytes.size();
    for (std::size_t k = 1; ok && k < n; ++k) ok = (bytes[i + k] & 0xC0) == 0x80;
    if (!ok) {
      out += "\uFFFD";
      // Moves on by one byte, not by n, so the next byte is tried as a lead of its own. E2 82
      // before a space gives two U+FFFD and then the space, and a newline after a cut character
      // survives.
      ++i;
      continue;
    }
    out.append(reinterpret_cast<const char*>(bytes.data() + i), n);
    i += n;
  }
  return out;
}

// Holds the hits twice, as returned at the end and as passed to the callback during the search, so
// that a test can compare the two.
struct Searched {
  SearchFilesResult result;
  std::vector<FileHit> streamed;
};

// The stop flag stays false here, so a search through this helper can be cut short by the
// request's own limits but not by the caller.
Searched run(const FindInFilesRequest& request, const CompiledSearch& search) {
  Searched r;
  const std::atomic<bool> stop{false};
  r.result = collect_search_files(request, search, decode_utf8ish, stop, [&](const FileHit& h) { r.streamed.push_back(h); });
  return r;
}

// Runs the walk without reading file contents. Problems go to the caller's list if one is given,
// otherwise into a local list that is dropped, so a test that cares about them must pass its own.
std::vector<std::string> visited_paths(const FindInFilesRequest& request, std::vector<FileProblem>* problems = nullptr) {
  std::vector<std::string> out;
  std::vector<FileProblem> own;
  const std::atomic<bool> stop{false};
  walk_search_files(request, stop, problems ? *problems : own, [&](const fs::path& p) {
    out.push_back(p.string());
    return true;
  });
  return out;
}

// Leaves all but the folder at the defaults. The tests rely on those defaults to enter subfolders,
// include hidden files and not follow folder links.
FindInFilesRequest request_for(const std::string& folder) {
  FindInFilesRequest r = default_request();
  r.folder = folder;
  return r;
}

// Returns what a command prints, by way of a file at the top of the temporary folder. The braces
// make the redirection cover the whole command list, not just its last part. Trees that are
// compared with the output of a command should lie in a subfolder, or the walk would meet this
// file too. A nonzero exit status fails the test.
std::string shell_output(const TempDir& dir, const std::string& command) {
  const std::string out = dir.path("oracle-out.txt");
  EXPECT_EQ(run_shell("{ " + command + "; } > '" + out + "'"), 0) << command;
  std::ifstream in(out);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// The newline that ends the last line adds no empty piece: "a\nb\n" gives two lines and an empty
// text gives none.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Python must first confirm the expected value, and only then does the matcher's answer mean
// anything; a wrong entry in the table thus shows up as a "python:" failure.
TEST(FilePatterns, AgreeWithPythonFnmatch) {
  struct Case {
    std::string_view pattern, name;
    bool expected;
  };
  // Among the rules covered: an unclosed "[" is an ordinary character, "]" right after "[" or "[!"
  // belongs to the set, and a "-" at the end stands for itself. Ranges compare code points, not
  // bytes: é is U+00E9, between à (U+00E0) and ï (U+00EF).
  const Case cases[] = {
      {"*.rs", "main.rs", true},      {"*.rs", "main.RS", false},      {"[!a-c]*", "b.txt", false},
      {"[!a-c]*", "d.txt", true},     {"[abc", "[abc", true},          {"[abc", "a", false},
      {"file?.txt", "file1.txt", true}, {"file?.txt", "file.txt", false}, {"file?.txt", "file10.txt", false},
      {"[]]x", "]x", true},           {"[!]]x", "ax", true},           {"[!]]x", "]x", false},
      {"[a-]", "-", true},            {"[a-]", "b", false},            {"*a*b*c", "xaybzc", true},
      {"*a*b*c", "xaybz", false},     {"", "", true},                  {"**", "", true},
      {"?", "", false},            {"é?", "éa", true},
      {"[à-ï]", "é", true},           {"*.tar.gz", "x.tar.gz", true},  {"*[0-9]", "v9", true},
  };
  // One case per line, pattern and name parted by a tab, so neither may hold a tab or a newline.
  // The script strips only the newline: the case with both sides empty is a bare tab, which a full
  // strip would lose.
  std::string table;
  for (const Case& c : cases) table += fmt::format("{}\t{}\n", c.pattern, c.name);
  TempDir dir;
  dir.write("cases.txt", table);
  dir.write("fn.py",
            "import fnmatch, sys\n"
            "for line in open(sys.argv[1], encoding='utf-8'):\n"
            "    p, n = line.rstrip('\\n').split('\\t')\n"
            "    print(1 if fnmatch.fnmatchcase(n, p) else 0)\n");
  const auto python = lines_of(shell_output(dir, "python3 '" + dir.path("fn.py") + "' '" + dir.path("cases.txt") + "'"));
  // Must be fatal, because the loop below indexes python by case number.
  ASSERT_EQ(python.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(python[i] == "1", c.expected) << "python: " << c.pattern << " vs " << c.name;
    EXPECT_EQ(match_file_pattern(c.pattern, c.name), c.expected) << c.pattern << " vs " << c.name;
  }
}

TEST(FilePatterns, SplitTrimsAndDropsEmptyPieces) {
  // U+3000 is the ideographic space, so trimming has to go beyond ASCII blanks.
  EXPECT_EQ(split_file_patterns("  *.rs ;; \u3000*.toml\t"), (std::vector<std::string>{"*.rs", "*.toml"}));
  EXPECT_TRUE(split_file_patterns(" ; ;  ").empty());
  EXPECT_TRUE(split_file_patterns("").empty());
}

TEST(FileWalk, DepthFirstByteOrderWithHiddenAndPatterns) {
  TempDir dir;
  for (const char* d : {"a", "a/deep", "B", ".git"}) fs::create_directory(dir.path(d));
  for (const char* f : {"b.txt", "c.txt", "a/z.txt", "a/deep/y.txt", "B/x.rs", ".git/config", ".env", "Z.TXT"})
    dir.write(f, "x\n");
  auto r = request_for(dir.path(""));
  // Drops the separator at the end of the path, so that root + "/b.txt" has a single slash and
  // equals the path the walk builds.
  r.folder = dir.path("").substr(0, dir.path("").size() - 1);
  const std::string root = r.folder.string();
  // A folder's files come before its subfolders, and both go by byte value: "." (2E), then "B" and
  // "Z" (42, 5A), then small letters (61 and up). Hence Z.TXT before b.txt, and .git, B, a.
  EXPECT_EQ(visited_paths(r), (std::vector<std::string>{root + "/.env", root + "/Z.TXT", root + "/b.txt",
                                                        root + "/c.txt", root + "/.git/config", root + "/B/x.rs",
                                                        root + "/a/z.txt", root + "/a/deep/y.txt"}));
  r.skip_hidden = true;
  // Patterns choose files, not folders: a and a/deep do not match "*.txt" but are still entered.
  // Z.TXT drops out because case counts.
  r.patterns = {"*.txt"};
  EXPECT_EQ(visited_paths(r), (std::vector<std::string>{root + "/b.txt", root + "/c.txt", root + "/a/z.txt",
                                                        root + "/a/deep/y.txt"}));
  r.recursive = false;
  // c.txt fits both lists, so this shows that an exclusion beats a match. The request keeps its
  // earlier settings from step to step, and the last check below depends on that.
  r.exclude_patterns = {"c*"};
  EXPECT_EQ(visited_paths(r), (std::vector<std::string>{root + "/b.txt"}));
  // A file named directly is searched whatever the patterns and the hidden rule say.
  r.folder = root + "/.env";
  EXPECT_EQ(visited_paths(r), (std::vector<std::string>{root + "/.env"}));
}

TEST(FileWalk, MatchesSortedPythonWalkOnSystemHeaders) {
  TempDir dir;
  const std::string tree = dir.path("inc");
  ASSERT_EQ(run_shell("cp -r /usr/include/linux '" + tree + "'"), 0);
  // Prints a folder's files first and enters its subfolders afterwards, sorted by their raw bytes.
  // Links to folders are passed over, and isfile drops broken links and special files.
  const std::string script =
      "import os, sys\n"
      "def walk(d):\n"
      "    names = sorted(os.listdir(d), key=os.fsencode)\n"
      "    subs = []\n"
      "    for n in names:\n"
      "        p = os.path.join(d, n)\n"
      "        if os.path.isdir(p):\n"
      "            if not os.path.islink(p): subs.append(p)\n"
      "        elif os.path.isfile(p): print(p)\n"
      "    for s in subs: walk(s)\n"
      "walk(sys.argv[1])\n";
  dir.write("walk.py", script);
  const auto python = lines_of(shell_output(dir, "python3 '" + dir.path("walk.py") + "' '" + tree + "'"));
  // Two empty lists would compare equal, so the tree must be shown to hold a fair number of files
  // first.
  ASSERT_GT(python.size(), 100u);
  EXPECT_EQ(visited_paths(request_for(tree)), python);
}

TEST(FileWalk, LinksLoopsAndBrokenTargets) {
  TempDir dir;
  const std::string root = dir.path("t");
  fs::create_directories(root + "/sub");
  dir.write("t/sub/f.txt", "x\n");
  fs::create_directory_symlink(root, root + "/sub/up");  // an ancestor
  fs::create_symlink(root + "/sub/f.txt", root + "/file-link");
  fs::create_symlink(root + "/gone", root + "/broken");
  auto r = request_for(root);
  std::vector<FileProblem> problems;
  EXPECT_EQ(visited_paths(r, &problems), (std::vector<std::string>{root + "/file-link", root + "/sub/f.txt"}));
  // Only the broken link counts as a problem; the folder link that is not followed is passed over
  // silently.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].path, root + "/broken");
  EXPECT_EQ(problems[0].message, "broken link: No such file or directory");
  // Following sub/up leads back to the root, and without a loop check the walk would go on through
  // sub/up/sub/up. The expected list is the same as before because that folder is already being
  // walked.
  r.follow_links = true;
  EXPECT_EQ(visited_paths(r), (std::vector<std::string>{root + "/file-link", root + "/sub/f.txt"}));
}

// The walk names every path of a linked file; the search reads the file once, under the first, so
// that its counts name files and a replace changes each file once.
TEST(FileSearch, AFileUnderTwoPathsIsSearchedOnce) {
  TempDir dir;
  const std::string root = dir.path("t");
  fs::create_directories(root + "/sub");
  dir.write("t/sub/f.txt", "needle needle\n");
  dir.write("t/sub/g.txt", "needle\n");
  fs::create_symlink(root + "/sub/f.txt", root + "/a-link");
  // A hard link has no target path to resolve, so g.txt and h.txt can be recognised as one file
  // only by the identity the file system gives them.
  fs::create_hard_link(root + "/sub/g.txt", root + "/sub/h.txt");
  const Searched found = run(request_for(root), compile_pattern("needle"));
  // a-link wins over sub/f.txt because the root's files come before its subfolders; g.txt comes
  // before h.txt by name. The hits are two from f.txt's content and one from g.txt's.
  EXPECT_EQ(found.result.files_with_matches, (std::vector<fs::path>{root + "/a-link", root + "/sub/g.txt"}));
  EXPECT_EQ(found.result.files_searched, 2u);
  EXPECT_EQ(found.result.hits.size(), 3u);
  EXPECT_TRUE(found.result.problems.empty());
}

TEST(FileWalk, SpecialFilesNeverBlockOrGetReadWhole) {
  TempDir dir;
  const std::string root = dir.path("t");
  fs::create_directory(root);
  // Opening a pipe for reading normally waits for a writer, and there is none here, so a search
  // that opened it plainly would hang the test.
  ASSERT_EQ(::mkfifo((root + "/pipe").c_str(), 0600), 0);
  dir.write("t/text.txt", "needle\n");
  // A 3 GiB hole is binary from its first bytes; a 300 MiB text is over the size limit. Both sparse.
  dir.write("t/sparse.bin", "");
  // The shift is done in 64 bits because 3 << 30 does not fit in a 32-bit int.
  ASSERT_EQ(::truncate(dir.path("t/sparse.bin").c_str(), std::int64_t{3} << 30), 0);
  // The text is 10007 bytes long before truncate extends it with zeros, so the first 8192 bytes
  // hold no zero and the file passes the binary test.
  dir.write("t/huge.txt", std::string(10000, 'a') + "needle\n");
  ASSERT_EQ(::truncate(dir.path("t/huge.txt").c_str(), std::int64_t{300} << 20), 0);
  {
    // The zeros after 8192 bytes do not make it binary: the size rule must refuse it.
    auto r = request_for(root);
    const Searched found = run(r, compile_pattern("needle"));
    EXPECT_EQ(found.result.files_searched, 1u);
    EXPECT_EQ(found.result.hits.size(), 1u);
    EXPECT_EQ(found.result.binary_files, (std::vector<fs::path>{root + "/sparse.bin"}));
    // The pipe is reported, after the problems of reading files.
    EXPECT_EQ(found.result.problems,
              (std::vector<FileProblem>{{root + "/huge.txt", "the file is larger than 256 MiB"},
                                        {root + "/pipe", "not a regular file"}}));
  }
  auto at_pipe = request_for(root + "/pipe");
  const Searched piped = run(at_pipe, compile_pattern("needle"));
  ASSERT_EQ(piped.result.problems.size(), 1u);
  EXPECT_EQ(piped.result.problems[0].message, "not a regular file");
  // An empty folder is reported as a problem of the search, not as a stop and not as a search of
  // the current folder.
  auto empty = request_for("");
  const Searched none = run(empty, compile_pattern("needle"));
  ASSERT_EQ(none.result.problems.size(), 1u);
  EXPECT_EQ(none.result.problems[0].message, "No such file or directory");
  EXPECT_FALSE(none.result.stopped);
}

TEST(FileSearch, BinaryRuleLooksAtMarksAndTheFirst8192Bytes) {
  struct Case {
    std::string bytes;
    bool binary;
  };
  // Lengths are given because the literals hold zero bytes, where the plain constructor would end.
  // "\xFF\xFE" is kept apart from "ab" because a hex escape would swallow those letters as digits.
  // A zero at offset 8191 is the last one that counts; one at 8192 is past the tested range. Byte
  // order marks of UTF-16 and UTF-32 excuse the zeros.
  const Case cases[] = {
      {std::string("ab\0cd", 5), true},
      {std::string("\xFF\xFE" "ab\0cd", 7), false},
      {std::string("\xFE\xFF" "\0a", 4), false},
      {std::string("\0\0\xFE\xFF", 4), false},
      {std::string(8192, 'a') + std::string(1, '\0'), false},
      {std::string(8191, 'a') + std::string(1, '\0'), true},
      {std::string(1, '\0'), true},
  };
  TempDir dir;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    dir.write("f", cases[i].bytes);
    // No case contains "zzz", so only the sorting into binary and searched files is tested.
    const Searched r = run(request_for(dir.path("f")), compile_pattern("zzz"));
    EXPECT_EQ(r.result.binary_files.size(), cases[i].binary ? 1u : 0u) << i;
    EXPECT_EQ(r.result.files_searched, cases[i].binary ? 0u : 1u) << i;
  }
}

// Files are read and their UTF-8 checked in pieces; a character cut by a piece's end, a stray byte
// far into the file and a character cut by the file's end must all be judged as for the whole.
TEST(FileSearch, UTF8IsJudgedWholeAcrossReadPieces) {
  struct Case {
    std::string tail;  // its first character straddles the end of a piece
    bool plain;
  };
  const Case cases[] = {
      {"\xC3\xA9 needle", true},
      {"\xE2\x82\xAC needle", true},
      {"\xF0\x9F\x98\x80 needle", true},
      {"\xF0\x9F\x98\x80 needle" + std::string(300000, 'x') + "\xC3\xA9", true},
      {"a needle" + std::string(300000, 'x') + "\xFF", false},
      {"\xE2\x82 needle", false},
      {"needle \xE2\x82", false},
      {"needle \x80\x80\x80\x80", false},
      {std::string(5u << 20, 'x') + "\xC3\xA9 needle", true},  // a buffer of its own pages
  };
  TempDir dir;
  const CompiledSearch search = compile_pattern("needle");
  // The first piece is the 8192 bytes of the binary test, the next ones 128 KiB each.
  for (const std::size_t prefix : {8191u, 8192u + 131072u - 1u}) {
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      dir.write("f", std::string(prefix, 'a') + cases[i].tail);
      int decoded = 0;
      const DecodeFn decode = [&](std::span<const std::uint8_t> bytes) {
        ++decoded;
        return decode_utf8ish(bytes);
      };
      const std::atomic<bool> stop{false};
      const SearchFilesResult r = collect_search_files(request_for(dir.path("f")), search, decode, stop, [](const FileHit&) {});
      // The decoder call is the sign of the verdict: valid UTF-8 must be searched without it, and
      // anything else must reach it exactly once.
      EXPECT_EQ(decoded, cases[i].plain ? 0 : 1) << prefix << " " << i;
      ASSERT_EQ(r.hits.size(), 1u) << prefix << " " << i;
      if (cases[i].plain) {
        // Offsets are checked only for plain files. Decoding swaps a stray byte for the three
        // bytes of U+FFFD, which can shift what follows. The 6 is the length of "needle".
        EXPECT_EQ(r.hits[0].end, prefix + cases[i].tail.find("needle") + 6) << prefix << " " << i;
      }
    }
  }
}

TEST(FileSearch, LinesColumnsAndCutLines) {
  struct Case {
    std::string text, pattern;
    bool without;
    std::vector<std::array<std::uint64_t, 4>> hits;  // line, column, start, end
  };
  const Case cases[] = {
      {"x\r\ny", "y", false, {{2, 1, 3, 4}}},
      {"ab\rcd", "c", false, {{2, 1, 3, 4}}},
      {"e\u0301x", "x", false, {{1, 2, 3, 4}}},
      {"\tx", "x", false, {{1, 2, 1, 2}}},
      {"a\nb\na\n", "a", true, {{2, 1, 2, 3}}},
      {"a\r\nb\r\nc", "b", true, {{1, 1, 0, 1}, {3, 1, 6, 7}}},
      {"", "a", true, {}},
      {"xx\nxx", "x", false, {{1, 1, 0, 1}, {1, 2, 1, 2}, {2, 1, 3, 4}, {2, 2, 4, 5}}},
      {"ab\u0301cd", "d", false, {{1, 4, 5, 6}}},  // a mark joins the ASCII before it
      {"\u0600xy", "y", false, {{1, 2, 3, 4}}},     // a prepended mark joins the ASCII after it
  };
  for (const Case& c : cases) {
    const auto hits = find_hits_in_text("p", c.text, compile_pattern(c.pattern), c.without);
    std::vector<std::array<std::uint64_t, 4>> got;
    for (const FileHit& h : hits) got.push_back({h.line, h.column, h.start, h.end});
    EXPECT_EQ(got, c.hits) << c.text;
  }
  const std::string line401 = std::string(400, 'a') + "b";
  // The match is the 401st character, beyond the cut, yet the hit must still be reported with the
  // shortened text.
  EXPECT_EQ(find_hits_in_text("p", line401, compile_pattern("b"), false)[0].line_text, std::string(400, 'a') + "\u2026");
  // 400 characters but 401 bytes, since é takes two: the limit counts characters, so this line
  // stays whole.
  const std::string line400 = std::string(399, 'a') + "\u00e9";
  EXPECT_EQ(find_hits_in_text("p", line400, compile_pattern("a"), false)[0].line_text, line400);
}

// Columns count extended grapheme clusters: each test line of Unicode's file, with "÷" marking the
// boundaries, gives the column of a match put after it.
TEST(FileSearch, ColumnsFollowGraphemeBreakTest) {
  std::ifstream in("/usr/share/unicode/auxiliary/GraphemeBreakTest.txt");
  ASSERT_TRUE(in) << "unicode-data is missing";
  std::size_t checked = 0;
  const auto search = compile_pattern("@");
  for (std::string line; std::getline(in, line);) {
    // Cuts off the remark after "#"; a line without one stays whole, because npos as a length
    // means up to the end.
    line = line.substr(0, line.find('#'));
    if (line.find("÷") == std::string::npos) continue;
    std::istringstream fields(line);
    std::string text;
    std::uint64_t breaks = 0;
    bool ok = true;
    for (std::string tok; fields >> tok;) {
      if (tok == "÷") {
        ++breaks;
      } else if (tok != "×") {
        const unsigned long cp = std::stoul(tok, nullptr, 16);
        // A line break would move the "@" to a later line, where columns start again, and an "@"
        // in the text would add a second hit, so such lines are skipped.
        if (cp == '\r' || cp == '\n' || cp == 0x0B || cp == 0x0C || cp == 0x85 || cp == '@') ok = false;
        char32_t c = static_cast<char32_t>(cp);
        std::string u;
        // Encodes the code point by hand: U+0301 becomes 0xC0 | 0x0C and 0x80 | 0x01, the bytes CC
        // 81.
        if (c < 0x80) u += static_cast<char>(c);
        else if (c < 0x800) u += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        else if (c < 0x10000)
          u += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                static_cast<char>(0x80 | (c & 0x3F))};
        else
          u += {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
        text += u;
      }
    }
    if (!ok) continue;
    // The leading and trailing "÷" are the text's ends; the clusters are breaks - 1.
    const auto hits = find_hits_in_text("p", text + "@", search, false);
    ASSERT_EQ(hits.size(), 1u) << line;
    // For "÷ 0061 ÷ 0062 ÷" there are three marks and two clusters, so the "@" put after them
    // stands in column 3, the number of marks.
    EXPECT_EQ(hits[0].column, breaks) << line;
    ++checked;
  }
  // Guards against a test file that is read but hardly understood, which would otherwise pass with
  // few or no lines checked.
  EXPECT_GT(checked, 400u);
}

// The tree is copied once for the suite and deleted after it, so its tests must only read it.
// Command output is written beside the tree, not in it, and so grep does not search its own
// results.
struct GrepCompare : ::testing::Test {
  static void SetUpTestSuite() {
    dir = new TempDir;
    tree = dir->path("inc");
    ASSERT_EQ(run_shell("mkdir '" + tree + "' && cp -r /usr/include/linux /usr/include/sound '" + tree + "/'"), 0);
  }
  static void TearDownTestSuite() { delete dir; }
  static std::string grep(const std::string& flags) {
    // The C locale makes sort go by bytes, as std::sort does on strings. The closing true gives
    // status 0 even if the pipeline does not, as shell_output expects.
    return shell_output(*dir, "export LC_ALL=C; cd '" + tree + "' && grep -r " + flags + " -F error . | sort; true");
  }
  static Searched search_tree(bool without) {
    // Searching "." from inside the tree gives paths that start with "./", the form grep prints.
    // The current folder belongs to the whole process, so it is put back after the run.
    auto r = request_for(".");
    r.lines_without_matches = without;
    const std::string cwd = fs::current_path();
    fs::current_path(tree);
    Searched found = run(r, compile_pattern("error"));
    fs::current_path(cwd);
    return found;
  }
  // Takes a copy, so the caller's order is kept, and ends each line with a newline so that the
  // text equals sorted command output.
  static std::string sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
  }
  static inline TempDir* dir = nullptr;
  static inline std::string tree;
};

TEST_F(GrepCompare, MatchesAndLinesWithoutMatches) {
  const Searched matches = search_tree(false);
  std::vector<std::string> got;
  // With -o grep prints one line per match, not per matching line, so two matches on a line appear
  // twice on both sides.
  for (const FileHit& h : matches.result.hits) got.push_back(fmt::format("{}:{}:error", h.path.string(), h.line));
  EXPECT_GT(got.size(), 500u);
  EXPECT_EQ(sorted(got), grep("-noI"));
  // The callback must have seen the same hits in the same order as the final list.
  EXPECT_EQ(matches.streamed, matches.result.hits);

  std::vector<std::string> files;
  for (const fs::path& p : matches.result.files_with_matches) files.push_back(p.string());
  EXPECT_EQ(sorted(files), grep("-lI"));
  files.clear();
  for (const fs::path& p : matches.result.files_without_matches) files.push_back(p.string());
  EXPECT_EQ(sorted(files), grep("-LI"));

  const Searched without = search_tree(true);
  got.clear();
  for (const FileHit& h : without.result.hits) got.push_back(fmt::format("{}:{}", h.path.string(), h.line));
  std::vector<std::string> expected;
  for (const std::string& l : lines_of(grep("-vnI"))) {
    // Keeps path and line number and drops the text, which may hold colons itself:
    // "./linux/a.h:12:x ? 1:2" becomes "./linux/a.h:12". This needs paths without colons.
    const auto first = l.find(':');
    expected.push_back(l.substr(0, l.find(':', first + 1)));
  }
  // The expected lines need sorting again once the text is cut: "a:10:" comes before "a:1:"
  // because "0" is less than ":", but "a:1" comes before "a:10".
  EXPECT_EQ(sorted(got), sorted(expected));
}

TEST(FileSearch, StopFlagFinishesTheFileAndHitLimitEndsTheWalk) {
  TempDir dir;
  for (int i = 0; i < 5; ++i) dir.write(fmt::format("f{}.txt", i), "hit hit hit\n");
  const auto search = compile_pattern("hit");
  std::atomic<bool> stop{false};
  std::size_t seen = 0;
  const auto result = collect_search_files(request_for(dir.path("")), search, decode_utf8ish, stop, [&](const FileHit&) {
    // The flag goes up during the first file's first hit, with two more hits in that file still to
    // come.
    if (++seen == 1) stop = true;
  });
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(result.hits.size(), 3u);  // the first file is finished, nothing after it is read
  EXPECT_EQ(result.files_searched, 1u);

  auto limited = request_for(dir.path(""));
  // Three hits per file make 3 + 3 + 1, so the limit falls inside the third file, which still
  // counts as searched. Reaching the limit is reported apart from being stopped.
  limited.max_hits = 7;
  const Searched r = run(limited, search);
  EXPECT_EQ(r.result.hits.size(), 7u);
  EXPECT_EQ(r.result.hit_limit, std::optional<std::uint64_t>(7));
  EXPECT_FALSE(r.result.stopped);
  EXPECT_EQ(r.result.files_searched, 3u);
  limited.max_hits = 15;  // exactly every hit: no limit reached
  EXPECT_FALSE(run(limited, search).result.hit_limit);
}

}  // namespace
}  // namespace penwright::search
