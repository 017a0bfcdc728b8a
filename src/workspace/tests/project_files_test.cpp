// Members as paths: filter pieces, path order and repeats, resolving and relative paths, added
// files, the repository root, and the member rules and walk limits on real folders. The walk
// itself is compared with Python's in project_files_walk.py.
#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include <gtest/gtest.h>
#include <platform/testing/support.hpp>

#include "members.hpp"
#include "workspace/project_files.hpp"

namespace penwright::workspace {
namespace {

using namespace testing;
using platform::testing::TempDir;

TEST(ProjectPaths, FiltersSplitAtEverySemicolonWithNothingTrimmed) {
  using Pieces = std::vector<std::string>;
  // There is one piece more than there are semicolons, so the empty filter is one empty piece and
  // not an empty list.
  EXPECT_EQ(split_to_strings("", ';'), Pieces{""});
  EXPECT_EQ(split_to_strings(";", ';'), (Pieces{"", ""}));
  EXPECT_EQ(split_to_strings("*.c;*.h", ';'), (Pieces{"*.c", "*.h"}));
  EXPECT_EQ(split_to_strings("; *.c", ';'), (Pieces{"", " *.c"}));
  EXPECT_EQ(split_to_strings("a;;b;", ';'), (Pieces{"a", "", "b", ""}));
}

TEST(ProjectPaths, PathsOrderByComponentsAndRepeatsGo) {
  // Sorted through the listing of File members, which are not looked at on disk.
  const Project p = in_folder("/p", {file("/p/b"), file("a-b"), file("/p/a.txt"), file("a/x"), file("/p//a/./x"),
                                     file("/"), file("/p/a"), file("rel/../x")});
  // Eight members give seven paths, because a/x and /p//a/./x are the same. A plain byte order
  // would put a-b and a.txt before a/x, since '-' and '.' sort before '/'; by components, a
  // folder's contents come straight after it. The ".." in rel/../x is a component like another and
  // is not resolved.
  const std::vector<std::string> want = {"/", "/p/a", "/p/a/x", "/p/a-b", "/p/a.txt", "/p/b", "/p/rel/../x"};
  EXPECT_EQ(project_files(p), want);
  std::vector<std::string> runs = {"a", "a", "./a", "a//", "b", "a"};
  // Only neighbours are compared. The first four spellings are one run and leave "a"; the last "a"
  // stays because "b" stands between, so a list must be sorted first to lose all its repeats.
  dedup_project_entries(runs);
  EXPECT_EQ(runs, (std::vector<std::string>{"a", "b", "a"}));
  // The keys order as the comparison does.
  const std::vector<std::string> order = {"/", "/a", "/a/x", "/a/x/y", "/a-b", "/ab", "a", "a/.."};
  // Absolute paths come before relative ones, and a path before those that continue it. Each pair
  // is compared in both directions, and the keys must agree as plain strings.
  for (std::size_t i = 0; i + 1 < order.size(); ++i) {
    EXPECT_LT(compare_path_components(order[i], order[i + 1]), 0) << order[i];
    EXPECT_GT(compare_path_components(order[i + 1], order[i]), 0) << order[i];
    EXPECT_LT(path_component_key(order[i]), path_component_key(order[i + 1])) << order[i];
  }
  // Doubled separators, "." and a trailing separator do not count.
  EXPECT_EQ(compare_path_components("/a//./b/", "/a/b"), 0);
  // The comparison, which starts where two paths part, agrees with the keys on paths made of
  // short names, separators and dots.
  std::mt19937 random(202);
  // Up to five pieces joined without a separator, so "a" then "b" gives the same name as "ab", and
  // no piece at all gives the empty path.
  const auto any_path = [&] {
    static const char* const pieces[] = {"a", "b", "ab", "/", "//", ".", "..", "-", "a.b"};
    std::string out;
    for (int n = static_cast<int>(random() % 6); n > 0; --n) out += pieces[random() % std::size(pieces)];
    return out;
  };
  for (int i = 0; i < 20'000; ++i) {
    const std::string x = any_path(), y = any_path();
    const int keys = path_component_key(x).compare(path_component_key(y));
    const int compared = compare_path_components(x, y);
    // The string comparison may return any number, so it is reduced to its sign. The path
    // comparison is not, and must return exactly -1, 0 or 1.
    ASSERT_EQ((keys > 0) - (keys < 0), compared) << x << " vs " << y;
  }
}

TEST(ProjectPaths, MemberPathsResolveAgainstTheProjectFolderAndBack) {
  const Project p = in_folder("/home/u/proj", {});
  // A relative member loses "." and doubled separators, but ".." stays, because behind a symbolic
  // link it can lead elsewhere than the text suggests. An absolute member comes back as it was
  // written. A backslash is an ordinary character, and the empty path is the project folder
  // itself.
  const std::pair<std::string, std::string> resolved[] = {
      {".", "/home/u/proj"},           {"a/./b//c", "/home/u/proj/a/b/c"}, {"../x", "/home/u/proj/../x"},
      {"/abs//y/.", "/abs//y/."},      {"a\\b", "/home/u/proj/a\\b"},      {"", "/home/u/proj"},
      {"./.hidden", "/home/u/proj/.hidden"}};
  for (const auto& [member, want] : resolved) EXPECT_EQ(resolve_member_path(p, member), want) << member;
  // Without a project folder the path stays relative and gets no leading separator.
  EXPECT_EQ(resolve_member_path(in_folder("", {}), "./a/./b"), "a/b");
  EXPECT_EQ(resolve_member_path(in_folder("/", {}), "a"), "/a");
  // The folder is matched by whole components and by case, so /home/u/project is not inside
  // /home/u/proj although the text begins alike. A path outside the folder comes back unchanged.
  const std::pair<std::string, std::string> relative[] = {
      {"/home/u/proj/a/b", "a/b"}, {"/home/u/proj", ""},           {"/home/u/proj//./a", "a"},
      {"/home/U/proj/a", "/home/U/proj/a"}, {"/home/u/project/a", "/home/u/project/a"}, {"rel", "rel"}};
  for (const auto& [path, want] : relative) EXPECT_EQ(project_relative_path(p, path), want) << path;
  EXPECT_EQ(collect_path_components("./a/../b/."), "a/../b");
}

TEST(ProjectPaths, AddedFilesAreRelativeInsideTheFolderAndNeverTwiceAtTheTop) {
  Project p = in_folder("/p", {folder("."), Member{Member::Group{"g", {file("a")}}}, file("b")});
  const std::vector<std::string> added = {"/p/a", "/elsewhere/c", "/p/a", "/p/./b", "/p//d/e", "/P/f"};
  add_files_to_project(p, added);
  // /p/a is added as "a" because only the group holds that file, not the top; its repeat is then
  // dropped. /p/./b is the "b" already there. The folder member "." covers these files on disk but
  // does not keep them from being added.
  const std::vector<Member> want = {folder("."), Member{Member::Group{"g", {file("a")}}}, file("b"), file("a"),
                                    file("/elsewhere/c"), file("d/e"), file("/P/f")};
  EXPECT_EQ(p.members, want);
  // Paths are compared by components, but the filter and the kind must be the same: no filter
  // differs from "*".
  EXPECT_TRUE(same_member(folder("d//", "*"), folder("./d", "*")));
  EXPECT_FALSE(same_member(folder("d"), folder("d", "*")));
  EXPECT_FALSE(same_member(folder("d"), file("d")));
}

TEST(ProjectPaths, TheRepositoryIsTheNearestFolderHoldingADotGitEntry) {
  TempDir dir;
  touch(dir / "repo/.git/HEAD");
  touch(dir / "repo/sub/deeper/f.c");
  touch(dir / "linked/.git");  // a work tree's .git file
  touch(dir / "plain/g.c");
  // The search may begin at a file, at a folder or at a path that does not exist, and the folder
  // it begins at is tried as well.
  EXPECT_EQ(find_git_root(dir / "repo/sub/deeper/f.c"), dir / "repo");
  EXPECT_EQ(find_git_root(dir / "repo/sub/deeper"), dir / "repo");
  EXPECT_EQ(find_git_root(dir / "repo/missing/none.c"), dir / "repo");
  EXPECT_EQ(find_git_root(dir / "repo"), dir / "repo");
  EXPECT_EQ(find_git_root(dir / "linked/x"), dir / "linked");
  // The temporary folder may itself lie inside some repository, so a root above it is accepted;
  // only one within it would be wrong. The printed value is there whenever the check fails.
  const auto plain = find_git_root(dir / "plain/g.c");
  EXPECT_TRUE(!plain || !plain->native().starts_with(dir.path().native())) << *plain;
  // A bare name gives nothing, even when the test runs inside a repository.
  EXPECT_EQ(find_git_root("g.c"), std::nullopt);
}

TEST(ProjectFiles, MemberRulesOnRealFolders) {
  TempDir dir;
  for (const char* name : {"a.c", ".hidden.c", "sub/b.c", "sub/deeper/c.c", ".dot/d.c", "target/t.c", "top/target/u.c"})
    touch(dir / name);
  // The walk gives full paths; they are made relative here so that the expectations do not depend
  // on the temporary folder's name.
  const auto listed = [&](std::vector<Member> members, bool exclude_hidden = true) {
    Project p = in_folder(dir.path(), std::move(members));
    p.exclude_hidden = exclude_hidden;
    std::vector<std::string> out;
    for (const std::string& f : project_files(p)) out.push_back(fs::path(f).lexically_relative(dir.path()).native());
    return out;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(listed({folder("sub", std::nullopt, false)}), Names{"sub/b.c"});
  // A File member is listed whatever the filters say, and also when it is hidden or gone.
  EXPECT_EQ(listed({file(".hidden.c"), file("gone.c"), folder(".", "*.h")}), (Names{".hidden.c", "gone.c"}));
  // The three members overlap, and the file is still listed once.
  EXPECT_EQ(listed({file("a.c"), folder(".", "a.*", false), file("./a.c")}), Names{"a.c"});
  // A hidden folder named as a member is walked; only the entries inside it are tested.
  EXPECT_EQ(listed({folder(".dot")}), Names{".dot/d.c"});
  // A folder called target is walked when it is the member itself but skipped when found below
  // one, so top gives nothing.
  EXPECT_EQ(listed({folder("target")}), Names{"target/t.c"});
  EXPECT_EQ(listed({folder("top")}), Names{});
  // A folder that is gone lists nothing and does not spoil the rest of the listing.
  EXPECT_EQ(listed({folder("missing")}), Names{});
  // Showing hidden entries does not bring back the two target folders.
  EXPECT_EQ(listed({folder(".", "*.c")}, false),
            (Names{".dot/d.c", ".hidden.c", "a.c", "sub/b.c", "sub/deeper/c.c"}));
  Project p = in_folder(dir.path(), {folder("."), folder("sub"), file("a.c")});
  std::vector<FolderStamp> stamps;
  project_files(p, stamps);
  std::vector<std::string> read;
  for (const FolderStamp& s : stamps) read.push_back(fs::path(s.folder).lexically_relative(dir.path()).native());
  // There is a stamp for each reading of a folder, in walk order: "top" has one although it lists
  // no file, and "sub" has two because two members cover it. The folders .dot and target were
  // never entered, and the File member adds none.
  EXPECT_EQ(read, (Names{".", "sub", "sub/deeper", "top", "sub", "sub/deeper"}));
}

TEST(ProjectFiles, AProjectFileNamedWithoutAFolderListsTheCurrentFolder) {
  TempDir dir;
  touch(dir / "x.c");
  touch(dir / "s/y.c");
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  const Project p = in_folder("", {folder("."), file("s/../x.c")});
  const auto files = project_files(p);
  // The current folder belongs to the whole process, so it is put back before the check and before
  // the temporary folder is removed.
  fs::current_path(before);
  // The paths carry no "./" in front. s/../x.c and x.c are the same file on disk but stay two
  // entries, since ".." is not resolved.
  EXPECT_EQ(files, (std::vector<std::string>{"s/../x.c", "s/y.c", "x.c"}));
}

TEST(ProjectFiles, NoFolderIsReadPastTheDepthOrThePathLimit) {
  TempDir dir;
  touch(dir / "f.c");
  const std::vector<search::FilePattern> all = {search::decode_file_pattern("*")};
  const auto walked = [&](std::size_t listed_before, int depth) {
    // Empty paths stand in for earlier results, which reaches the limit without making that many
    // files.
    FileListing list{std::vector<std::string>(listed_before), nullptr};
    walk_project_folder(dir.path().native(), all, true, true, list, depth);
    return list.paths.size() - listed_before;
  };
  // The greatest depth is still read, and one deeper is not.
  EXPECT_EQ(walked(0, max_walk_depth), 1u);
  EXPECT_EQ(walked(0, max_walk_depth + 1), 0u);
  // The count is tested on entering a folder. With exactly the limit already listed the folder is
  // still read, so the list can end up longer than the limit.
  EXPECT_EQ(walked(max_listed_paths, 0), 1u);
  EXPECT_EQ(walked(max_listed_paths + 1, 0), 0u);
}

}  // namespace
}  // namespace penwright::workspace
