// The spell check against the real aspell, under LC_ALL=C and with HOME a fresh folder, so that
// neither the locale nor a personal dictionary of the machine changes an answer.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "spelling/aspell_run.hpp"
#include "spelling/spell_check_job.hpp"

namespace penwright::spelling {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Gives each test an empty home folder, which also holds its input files and, in one test, a fake
// aspell.
class SpellingTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time apart; the removal clears what
    // an earlier process with the same id left behind.
    home_ = fs::temp_directory_path() / ("penwright-spelling-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_);
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("LC_ALL", "C", 1);
  }
  void TearDown() override { fs::remove_all(home_); }

  // What a shell pipeline prints, for answers from aspell that this code had no hand in.
  std::string shell(const std::string& command) const {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    ::pclose(pipe);
    return out;
  }
  fs::path write(const std::string& name, const std::string& text) const {
    const fs::path path = home_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  fs::path home_;
};

// A final line counts with or without its line feed: "a\nb" and "a\nb\n" both give a, b. Empty
// text gives no lines, while an empty line in the middle is kept.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t lf = text.find('\n', at);
    // Without a line feed `lf` is npos, and `substr` cuts the huge length to the rest of the text.
    lines.push_back(text.substr(at, lf - at));
    at = lf == std::string::npos ? text.size() : lf + 1;
  }
  return lines;
}

std::string check_text() {
  std::string text = "A naïve façade, the Übermensh and a naïf crêpe; thier smörgåsbord.\n";
  // At the start of a line these characters are commands in aspell's pipe mode. A check must read
  // them as plain text, so each one leads a line such as "*wrold teh cat".
  for (const char c : std::string("*&@+-~#!%^")) text += std::string(1, c) + "wrold teh cat\n";
  return text + "teh end\r\n";
}

TEST_F(SpellingTest, CheckListsWhatAspellListsInAnyLocale) {
  const std::string text = check_text();
  const fs::path file = write("text.txt", text);
  std::atomic<bool> stop{false};
  std::atomic<int> group{0};
  auto output = run_aspell({"list"}, text, stop, group);
  ASSERT_TRUE(output) << output.error();
  // `sort` runs under LC_ALL=C to compare bytes, which is also how `std::string` orders, so both
  // lists agree even on non-ASCII words.
  const std::string peer = shell("aspell --encoding=utf-8 list < '" + file.string() + "' | LC_ALL=C sort");
  EXPECT_EQ(misspelt_occurrences(*output, {}), lines_of(peer));
  EXPECT_NE(peer.find("Übermensh\n"), std::string::npos) << "the non-ASCII word arrived whole";
  EXPECT_FALSE(fs::exists(home_ / ".aspell.en.pws"));
}

TEST_F(SpellingTest, SuggestionsAreAspellsAndNoWordIsACommand) {
  for (const std::string word : {"teh", "thier", "Übermensh", "naïve", "*wrold", "#", "@wrold", "~teh", "!"}) {
    // In pipe mode a leading `^` makes the rest of the line text, so "^*wrold" is checked where
    // "*wrold" would add the word to the personal dictionary.
    const fs::path file = write("word.txt", "^" + word + "\n");
    // `sed` keeps what follows the first ": " of each `&` line and `head` the first of those, the
    // rule `parse_suggestions` follows.
    const std::string peer =
        shell("aspell --encoding=utf-8 -a < '" + file.string() + "' | sed -n 's/^&[^:]*: //p' | head -n 1");
    std::string joined;
    for (const std::string& s : suggest_words(word)) joined += (joined.empty() ? "" : ", ") + s;
    // A word that aspell accepts or finds nothing for has no `&` line, so the peer is empty and no
    // suggestions are expected.
    EXPECT_EQ(joined, lines_of(peer).empty() ? "" : lines_of(peer).front()) << word;
  }
  EXPECT_FALSE(fs::exists(home_ / ".aspell.en.pws")) << "'*wrold' then '#' would have saved wrold";
  std::atomic<bool> stop{false};
  std::atomic<int> group{0};
  // wrold is still reported, so none of the words above taught it to aspell.
  EXPECT_EQ(run_aspell({"list"}, "wrold\n", stop, group), "wrold\n");
  // The line feed would put "*wrold" on a line of its own, where pipe mode takes it as a command;
  // such a word must give no suggestions.
  EXPECT_TRUE(suggest_words("teh\n*wrold").empty());
}

TEST_F(SpellingTest, FailuresGiveTheTextTheUserSees) {
  std::atomic<bool> stop{false};
  std::atomic<int> group{0};
  const auto bad = run_aspell({"--lang=zz", "list"}, "x\n", stop, group);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "Error: No word lists can be found for the language \"zz\".");

  // Copied into a string, because `setenv` may invalidate the pointer that `getenv` returned.
  const std::string path = std::getenv("PATH");
  ::setenv("PATH", home_.c_str(), 1);
  // PATH now names only the home folder, which `SetUp` emptied, so no aspell can be found.
  const auto missing = run_aspell({"list"}, "x\n", stop, group);
  const auto suggestions = suggest_words("teh");
  ::setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(missing, std::unexpected(std::string(aspell_missing)));
  EXPECT_TRUE(suggestions.empty());
}

TEST_F(SpellingTest, ASuggestionRunThatHangsEndsAtItsLimit) {
  // The shell waits for `sleep`, a second process. Ending the shell alone would leave `sleep`
  // behind for the rest of its minute.
  const fs::path fake = write("aspell", "#!/bin/sh\nsleep 60\n");
  fs::permissions(fake, fs::perms::owner_all);
  // The home folder goes in front so that the fake is found before the real aspell; the rest of
  // PATH stays for the script's `sleep`.
  const std::string path = std::getenv("PATH");
  ::setenv("PATH", (home_.string() + ":" + path).c_str(), 1);
  const auto started = std::chrono::steady_clock::now();
  const auto suggestions = suggest_words("teh");
  const auto took = std::chrono::steady_clock::now() - started;
  ::setenv("PATH", path.c_str(), 1);
  EXPECT_TRUE(suggestions.empty());
  // The lower bound shows that the run reached its limit and did not fail early. The upper one, 2
  // s + 3 s, is far below the 60 s of the script.
  EXPECT_GE(took, std::chrono::milliseconds(suggestion_limit_ms));
  EXPECT_LT(took, std::chrono::milliseconds(suggestion_limit_ms) + 3s) << "the group, sleep with it, was ended";
}

TEST(SpellingWords, OccurrencesCountedPersonalWordsLeftOut) {
  const std::vector<std::string> personal = {"Wrold", "thier"};
  // Personal words match by exact case: Wrold and thier go, while wrold and THIER stay. The
  // carriage return after wrold is dropped, and THIER sorts first because capitals have lower byte
  // values.
  const auto sorted = misspelt_occurrences("teh\nwrold\r\nthier\nWrold\nteh\nTHIER\nteh\nabc\n", personal);
  EXPECT_EQ(sorted, (std::vector<std::string>{"THIER", "abc", "teh", "teh", "teh", "wrold"}));
  using Counts = std::vector<std::pair<std::string, std::size_t>>;
  EXPECT_EQ(count_words(sorted), (Counts{{"THIER", 1}, {"abc", 1}, {"teh", 3}, {"wrold", 1}}));
  EXPECT_TRUE(count_words({}).empty());
}

TEST(SpellingWords, SuggestionLines) {
  struct Case {
    const char* output;
    std::vector<std::string> words;
  };
  // Lines with `*` or `#` carry no suggestions and are passed over. The first `&` line decides
  // even if it has no ": ", so the broken one gives nothing despite the good line after it. Only
  // the first ": " separates, which keeps "x: y" whole.
  const Case cases[] = {
      {"@(#) banner\n& teh 3 0: the, tech, Te\n\n", {"the", "tech", "Te"}},
      {"@(#) banner\n*\n\n", {}},
      {"@(#) banner\n# xyzzyq 0\n& b 1 5: bee\n", {"bee"}},
      {"& a 1 0: one\n& b 1 2: two\n", {"one"}},
      {"& broken line\n& b 1 2: two\n", {}},
      {"& a 1 0: x: y, z\r\n", {"x: y", "z"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_suggestions(c.output), c.words) << c.output;
}

TEST_F(SpellingTest, CheckJobSendsOneSortedResult) {
  auto run = start_spell_check("teh wrold teh thier\n", {"thier"}, {});
  std::optional<SpellCheckResult> got;
  // The deadline turns a result that never comes into a failed test instead of an endless wait.
  for (const auto until = std::chrono::steady_clock::now() + 20s; !got && std::chrono::steady_clock::now() < until;) {
    got = run.try_receive();
    if (!got) std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(got && *got);
  EXPECT_EQ(**got, (std::vector<std::string>{"teh", "teh", "wrold"}));
}

TEST_F(SpellingTest, DroppingTheRunEndsAspell) {
  // About 8 MiB keeps aspell busy long enough for its group to be seen and then ended in mid-run.
  std::string text;
  while (text.size() < (std::size_t{8} << 20)) text += "wrold teh naïve thier cat ";
  std::optional<SpellCheckRun> run = start_spell_check(std::move(text), {}, {});
  int group = 0;
  // The group is 0 until the worker has started aspell, so the test waits for it before dropping
  // the run.
  for (const auto until = std::chrono::steady_clock::now() + 20s; group == 0 && std::chrono::steady_clock::now() < until;) {
    group = run->group();
    std::this_thread::yield();
  }
  ASSERT_GT(group, 0);
  run.reset();
  bool gone = false;
  for (const auto until = std::chrono::steady_clock::now() + 5s; !gone && std::chrono::steady_clock::now() < until;) {
    // Signal 0 sends nothing and only asks whether the group still has a process. Dropping the run
    // just sets the flag and the worker ends the group later, hence the wait of up to 5 s.
    gone = ::kill(-group, 0) != 0;
    if (!gone) std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(gone);
}

}  // namespace
}  // namespace penwright::spelling
