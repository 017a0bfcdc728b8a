// The folder walk against a Python os.scandir walk by the same rules, on trees that hold every
// skipped kind, a chain deeper than the limit and more files than the limit.
#include "extras/collect_files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <platform/testing/support.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace penwright::extras {
namespace {

namespace fs = std::filesystem;
using platform::testing::TempDir;

// The expected list is left in os.scandir order, unsorted. The limits are tested on entering a
// folder, so a folder begun below 30000 files is still listed to its end. Paths are written as raw
// bytes, which lets names that are not UTF-8 through.
constexpr const char* kOracle = R"(
import os, sys
out = []
def walk(folder, depth):
    if depth > 12 or len(out) >= 30000:
        return
    try:
        entries = os.scandir(folder)
    except OSError:
        return
    with entries:
        for e in entries:
            if e.name.startswith('.') or e.name in ('node_modules', 'target') or e.is_symlink():
                continue
            if e.is_dir(follow_symlinks=False):
                walk(e.path, depth + 1)
            else:
                out.append(e.path)
walk(sys.argv[1], 0)
sys.stdout.buffer.write(b''.join(os.fsencode(p) + b'\n' for p in out))
)";

// The script is written into dir itself while the callers pass a folder below it as root, so
// oracle.py does not turn up in the listing. Paths are split at newlines, so no name in a test
// tree may contain one.
std::vector<fs::path> python_walk(const TempDir& dir, const fs::path& root) {
  dir.write("oracle.py", kOracle);
  const std::string line = std::string(PENWRIGHT_SYSTEM_PYTHON) + " '" + (dir / "oracle.py").string() + "' '" + root.string() + "'";
  std::FILE* pipe = ::popen(line.c_str(), "r");
  std::string out;
  char buffer[65536];
  // The pipe is read to its end before pclose waits for Python, which could otherwise block on a
  // full pipe.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0);
  std::vector<fs::path> paths;
  for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) paths.emplace_back(out.substr(at, end - at));
  return paths;
}

// O_CREAT without O_TRUNC makes an empty file, or leaves the content of an existing one alone.
void touch(const fs::path& p) { ::close(::open(p.c_str(), O_WRONLY | O_CREAT, 0644)); }

TEST(CollectFiles, SkipsWhatTheRulesSkipInListingOrder) {
  TempDir dir;
  const fs::path root = dir / "tree";
  for (const char* folder : {"src/deep", ".git/objects", "node_modules/pkg", "target/debug", "sub/target", "caf\xC3\xA9", "bad\xFF"})
    fs::create_directories(root / folder);
  for (const char* file : {"a.txt", "src/main.cpp", "src/deep/x.h", ".git/HEAD", "node_modules/pkg/index.js",
                           "target/debug/app", "sub/target/f", "sub/b", ".hidden", "caf\xC3\xA9/\xE2\x82\xAC.txt", "bad\xFF/f\xFE"})
    touch(root / file);
  // This file lies beside the tree, within reach only through up-link. Following that link would
  // also lead back into the tree.
  touch(dir / "outside");
  fs::create_symlink(root / "a.txt", root / "file-link");
  fs::create_directory_symlink(root / "src", root / "folder-link");
  fs::create_directory_symlink(dir.path(), root / "up-link");
  ::mkfifo((root / "fifo").c_str(), 0644);
  // A folder nobody may read is passed over without a word (root reads it anyway).
  fs::create_directories(root / "closed");
  touch(root / "closed" / "c");
  fs::permissions(root / "closed", fs::perms::none);

  std::vector<fs::path> files;
  collect_files(root, files, 0);
  fs::permissions(root / "closed", fs::perms::owner_all);
  EXPECT_EQ(files, python_walk(dir, root));
  // Substrings are enough here: "target" also covers the nested sub/target, and "link" covers all
  // three symbolic links by their names.
  for (const fs::path& f : files) {
    const std::string s = f.string();
    EXPECT_EQ(s.find(".git"), std::string::npos) << s;
    EXPECT_EQ(s.find("node_modules"), std::string::npos) << s;
    EXPECT_EQ(s.find("target"), std::string::npos) << s;
    EXPECT_EQ(s.find("link"), std::string::npos) << s;
  }
  // Whatever is neither a folder nor a link is listed, so the fifo appears although it is no
  // regular file.
  EXPECT_NE(std::ranges::find(files, root / "fifo"), files.end());
  // Bytes that are not valid UTF-8 must come back unchanged in folder and file names alike.
  EXPECT_NE(std::ranges::find(files, root / "bad\xFF" / "f\xFE"), files.end());

  std::vector<fs::path> none;
  // A root that does not exist adds nothing to the list.
  collect_files(dir / "missing", none, 0);
  EXPECT_TRUE(none.empty());
}

TEST(CollectFiles, StopsBelowTwelveLevelsAndOnceThirtyThousandFilesAreListed) {
  TempDir dir;
  fs::path deep = dir / "deep";
  // Fifteen nested folders get one file apiece, at depths 0 to 14. The files at depths 13 and 14
  // lie below the limit, which leaves 13.
  for (int level = 0; level <= 14; ++level, deep /= "d") {
    fs::create_directories(deep);
    touch(deep / "f");
  }
  std::vector<fs::path> chain;
  EXPECT_TRUE(collect_files(dir / "deep", chain, 0));  // only the file limit counts as stopping
  EXPECT_EQ(chain.size(), 13u);  // depths 0 to 12
  EXPECT_EQ(chain, python_walk(dir, dir / "deep"));

  const fs::path wide = dir / "wide";
  // Two large folders make exactly 30000 files, so the third is refused on entry. The small folder
  // adds its 3 files if it is listed before the limit is reached, hence the upper bound of 30003.
  for (const auto& [folder, count] : {std::pair{"a", 15000}, {"b", 15000}, {"c", 15000}, {"d", 3}}) {
    fs::create_directories(wide / folder);
    for (int i = 0; i < count; ++i) touch(wide / folder / std::to_string(i));
  }
  std::vector<fs::path> many;
  EXPECT_FALSE(collect_files(wide, many, 0));  // the caller says that more files are there
  // The order of the folders is up to the file system, but both walks read the same one, so they
  // must stop at the same place.
  EXPECT_EQ(many, python_walk(dir, wide));
  EXPECT_GE(many.size(), collect_max_files);
  EXPECT_LE(many.size(), 30'003u);  // whichever two large folders come first, the third is not read

  // A list already at the limit reads nothing more.
  std::vector<fs::path> full(collect_max_files);
  EXPECT_FALSE(collect_files(wide / "c", full, 0));
  EXPECT_EQ(full.size(), collect_max_files);
}

}  // namespace
}  // namespace penwright::extras
