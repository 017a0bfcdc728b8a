// The system font index's states, thread and hand-over, with builders the tests control.
#include "brisa-ui/font_index.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

namespace brisa::ui {
namespace {

// A builder that counts its runs, and a starter that keeps the build until the test runs it.
struct HeldBuild {
  // Both members are shared pointers because the lambdas made in cell() take copies of them. The
  // test and the cell therefore see the same counter and the same parked job, even though the cell
  // was returned by value.
  std::shared_ptr<std::atomic<int>> runs = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::function<void()>> job = std::make_shared<std::function<void()>>();
  // The builder copies this flag when cell() runs, so a test must set it before it calls cell().
  bool fail = false;
  SystemFontIndex cell() {
    FontIndexBuilder build = [runs = runs, fail = fail]() -> std::expected<std::shared_ptr<FontIndex>, std::string> {
      ++*runs;
      // The failure is thrown, not returned as an unexpected value, so the cell has to catch an
      // exception from its builder. This text ends up behind the colon of the line on stderr.
      if (fail) throw std::runtime_error("no fonts.conf");
      return std::make_shared<FontIndex>();
    };
    // The starter only parks the job, so the phase stays Running until the test calls run().
    return SystemFontIndex(std::move(build), [job = job](std::function<void()> j) { *job = std::move(j); });
  }
  void run() {
    ASSERT_TRUE(*job);
    // The slot is emptied before the job is called, so each started build runs once and a second
    // run() without a new start stops at the assertion above.
    std::exchange(*job, {})();
  }
};

// The wake callback holds a reference to the counter, so the counter must outlive the waiter and
// any cell that still keeps it.
std::shared_ptr<FontWaiter> waiter(std::atomic<int>& wakes, bool has_providers = true) {
  auto w = std::make_shared<FontWaiter>();
  w->has_providers = has_providers;
  w->wake = [&wakes] { ++wakes; };
  return w;
}

TEST(SystemFontIndex, AQueryWhileBuildingAnswersNothingAndRefitsEveryWaitingWindow) {
  HeldBuild b;
  SystemFontIndex cell = b.cell();
  std::atomic<int> wakes = 0, bare_wakes = 0;
  const auto window = waiter(wakes);
  const auto bare = waiter(bare_wakes, false);  // no provider list: left alone
  EXPECT_EQ(acquire_font_index(cell), nullptr);  // the first query starts the build
  EXPECT_EQ(cell.phase(), FontIndexPhase::Running);
  // Registrations are not merged: the same window recorded three times is woken three times, which
  // is why 3 is expected below.
  for (int i = 0; i < 3; ++i) spawn_font_index(cell, window);
  spawn_font_index(cell, bare);
  b.run();
  EXPECT_EQ(cell.phase(), FontIndexPhase::Ready);
  EXPECT_EQ(wakes, 3);
  EXPECT_TRUE(window->refit);
  EXPECT_EQ(bare_wakes, 0);
  EXPECT_FALSE(bare->refit);
  EXPECT_NE(acquire_font_index(cell), nullptr);
  // Ready: a window is not recorded and nothing is built again.
  spawn_font_index(cell, window);
  EXPECT_EQ(*b.runs, 1);
}

// The refit depends on a query that came back empty during the build. Here a window is recorded
// but acquire_font_index is not called, so no text was laid out without the index and waking the
// window would be wasted.
TEST(SystemFontIndex, WithoutAQueryTheHandOverInstallsNothing) {
  HeldBuild b;
  SystemFontIndex cell = b.cell();
  std::atomic<int> wakes = 0;
  const auto window = waiter(wakes);
  spawn_font_index(cell, window);
  b.run();
  EXPECT_EQ(wakes, 0);
  EXPECT_FALSE(window->refit);
}

TEST(SystemFontIndex, AFailedBuildIsReportedOnceAndNeverRetried) {
  HeldBuild b;
  b.fail = true;
  SystemFontIndex cell = b.cell();
  std::atomic<int> wakes = 0;
  // The capture has to begin before run(), because the report is written while the job runs on
  // this thread.
  testing::internal::CaptureStderr();
  spawn_font_index(cell, waiter(wakes));
  EXPECT_EQ(acquire_font_index(cell), nullptr);
  b.run();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "brisa-ui: building the system font index failed, so it adds no fonts: no fonts.conf\n");
  EXPECT_EQ(cell.phase(), FontIndexPhase::Failed);
  EXPECT_EQ(wakes, 1);  // the refit happens for a failure too
  // A query after the failure still gets null and leaves the run count at 1, so Failed is a final
  // state.
  EXPECT_EQ(acquire_font_index(cell), nullptr);
  EXPECT_EQ(*b.runs, 1);
}

TEST(SystemFontIndex, TheDefaultStarterBuildsOnItsOwnThread) {
  // Static: the detached thread may still hold it when the test ends.
  static std::atomic<std::thread::id> builder_thread;
  // No starter is passed, so the cell uses its own, which is what this test is about.
  static SystemFontIndex cell([]() -> std::expected<std::shared_ptr<FontIndex>, std::string> {
    builder_thread = std::this_thread::get_id();
    return std::make_shared<FontIndex>();
  });
  spawn_font_index(cell, nullptr);
  // Polling stops as soon as the phase is Ready and gives up after 1000 waits of 2 ms, roughly two
  // seconds, so a stuck build fails the test and does not hang it.
  for (int i = 0; i < 1000 && cell.phase() != FontIndexPhase::Ready; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(cell.phase(), FontIndexPhase::Ready);
  EXPECT_NE(builder_thread.load(), std::this_thread::get_id());
}

TEST(SystemFontIndex, BuildsFromAPrivateConfiguration) {
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "font-index-fixture";
  std::filesystem::create_directories(dir / "fonts");
  std::ofstream(dir / "fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << (dir / "fonts").string()
                                    << "</dir><cachedir>" << (dir / "cache").string() << "</cachedir></fontconfig>\n";
  // fontconfig reads this variable when it loads its configuration, so it must be set before the
  // build. It is cleared straight afterwards so that later tests in the process do not inherit a
  // deleted path.
  setenv("FONTCONFIG_FILE", (dir / "fonts.conf").c_str(), 1);
  const auto index = build_system_font_index();
  unsetenv("FONTCONFIG_FILE");
  ASSERT_TRUE(index.has_value()) << index.error();
  EXPECT_NE((*index)->config, nullptr);
  std::filesystem::remove_all(dir);
}

TEST(SystemFontIndex, LocaleLanguageTag) {
  // The encoding after the dot and the modifier after the at sign are dropped and the underscore
  // becomes a hyphen, so "de_DE@euro" gives "de-DE". "C" and "POSIX" name no language and give
  // nothing, with or without a suffix.
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"C", std::nullopt},          {"POSIX", std::nullopt},        {"C.UTF-8", std::nullopt},
      {"POSIX@euro", std::nullopt}, {"", std::nullopt},              {"!!", std::nullopt},
      {"en_US.UTF-8", "en-US"},     {"de_DE@euro", "de-DE"},         {"zh_TW.Big5", "zh-TW"},
      {"ja", "ja"},                 {"sr-Latn-RS", "sr-Latn-RS"},
  };
  for (const auto& [locale, tag] : cases) EXPECT_EQ(locale_language_tag(locale), tag) << locale;
}

}  // namespace
}  // namespace brisa::ui
