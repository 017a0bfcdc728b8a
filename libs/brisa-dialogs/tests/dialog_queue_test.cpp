// The broker against a fake zenity first on PATH: order, outcomes by tag, start failures, a dropped queue.
#include <brisa-dialogs/dialog_queue.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <platform/testing/env_var.hpp>
#include <platform/testing/support.hpp>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace brisa::dialogs {
namespace {

using platform::testing::TempDir;
using platform::testing::read_text;
using platform::testing::write_text;
using ::testing::ElementsAre;

// Each run n of the fake records its arguments (NUL-separated) in args.n, waits for release.n,
// prints out.n and exits with status.n ("kill": killed by SIGKILL).
constexpr const char* fake_zenity = R"(#!/bin/sh
dir="$(dirname "$0")/.."
n=$(( $(cat "$dir/count" 2>/dev/null || echo 0) + 1 ))
echo $n > "$dir/count"
printf '%s\0' "$@" > "$dir/args.tmp" && mv "$dir/args.tmp" "$dir/args.$n"
while [ ! -e "$dir/release.$n" ]; do sleep 0.01; done
[ -e "$dir/out.$n" ] && cat "$dir/out.$n"
status=$(cat "$dir/status.$n" 2>/dev/null || echo 0)
[ "$status" = kill ] && kill -9 $$
exit "$status"
)";

// Runs the real queue and service against a scripted zenity in a temporary directory. The script
// and the tests talk through numbered files there, so a test decides when each dialog ends and
// what it answers.
class DialogQueueTest : public ::testing::Test {
 protected:
  // PATH starts as the `bin` directory alone, which is empty, so zenity is missing until
  // install_zenity() is called. `dir_` must stay declared before `path_`, whose initialiser uses
  // it.
  DialogQueueTest() : path_("PATH", (dir_.path() / "bin").c_str()) {
    std::filesystem::create_directory(dir_ / "bin");
  }

  void install_zenity() {
    write_text(dir_ / "bin" / "zenity", fake_zenity);
    // Without the execute bits the script could not be started as a program.
    chmod((dir_ / "bin" / "zenity").c_str(), 0755);
    // The fake needs the shell's tools; PATH still finds zenity in bin first.
    setenv("PATH", (dir_.path().string() + "/bin:/usr/bin:/bin").c_str(), 1);
  }

  // Lets run n of the fake end, printing `out` and exiting with `status`.
  void release(int n, const std::string& out, const std::string& status) {
    write_text(dir_ / ("out." + std::to_string(n)), out);
    write_text(dir_ / ("status." + std::to_string(n)), status);
    // Written last: the fake reads out.n and status.n as soon as release.n exists, so an earlier
    // release could let it miss them.
    write_text(dir_ / ("release." + std::to_string(n)), "");
  }

  // Also serves to wait until run n has started. The fake writes to args.tmp and renames it, so
  // once args.n exists it is complete.
  std::vector<std::string> args_of(int n) {
    wait_for([&] { return std::filesystem::exists(dir_ / ("args." + std::to_string(n))); });
    const std::string raw = read_text(dir_ / ("args." + std::to_string(n)));
    std::vector<std::string> args;
    std::size_t start = 0;
    // The fake ends every argument with a NUL, so nothing is left after the last one. Line breaks
    // could not separate them, as "--separator=\n" holds one itself.
    for (std::size_t end; (end = raw.find('\0', start)) != std::string::npos; start = end + 1) {
      args.push_back(raw.substr(start, end - start));
    }
    return args;
  }

  // Polls until `pred` holds, for at most 20 seconds. The return type must stay void for
  // ASSERT_LT, and a timeout ends only this function: the caller goes on with a failure recorded.
  template <class Pred>
  static void wait_for(Pred pred) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pred()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "timed out";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Pumps as the frame loop does until `count` outcomes have been taken.
  template <class Tag>
  std::vector<FinishedDialog<Tag>> pump_until(DialogQueue<Tag>& queue, std::size_t count) {
    // Collects over several pumps, because take_finished() hands over only what has ended so far.
    // The result may hold more than `count` entries.
    std::vector<FinishedDialog<Tag>> all;
    wait_for([&] {
      // The empty parent has no handles, so no "--attach" shows up in the expected arguments.
      queue.pump_dialog_requests({});
      for (auto& f : queue.take_finished()) all.push_back(std::move(f));
      return all.size() >= count;
    });
    return all;
  }

  // Threads of this process named "brisa-dialogs".
  static int dialog_threads() {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      // The kernel ends `comm` with a line break and cuts thread names to 15 characters; this name
      // has 13.
      if (read_text(task.path() / "comm") == "brisa-dialogs\n") ++count;
    }
    return count;
  }

  // Shared with the notifier's lambda, which holds its own reference, so a worker that ends late
  // still has a counter to increase.
  std::shared_ptr<std::atomic<int>> repaints_ = std::make_shared<std::atomic<int>>(0);
  RepaintNotifier notifier_{[r = repaints_] { ++*r; }};
  TempDir dir_;
  platform::testing::EnvVar path_;
};

// Follows three requests through their whole life. Each dialog is held open until release(), which
// lets the test look at the queue while one shows.
TEST_F(DialogQueueTest, RequestsShowOneAtATimeAndFinishInOrderWithTheirTags) {
  install_zenity();
  DialogQueue<int> queue(notifier_);
  queue.poll_dialog_answer();  // nothing runs: nothing changes
  queue.request_dialog(FileDialog(FileDialogKind::OpenFile).set_title("One"), 1);
  queue.request_dialog(FileDialog(FileDialogKind::OpenFiles), 2);
  queue.request_dialog(FileDialog(FileDialogKind::SaveFile), 3);
  // Each request asks for one repaint and starts nothing by itself; only a pump does. These three
  // and one per ended worker make the 6 awaited at the end.
  EXPECT_EQ(*repaints_, 3);
  EXPECT_FALSE(queue.dialog_running());

  queue.pump_dialog_requests({});
  EXPECT_TRUE(queue.dialog_running());
  // The running request has left the queue, so two of the three remain.
  EXPECT_EQ(queue.queued(), 2u);
  EXPECT_THAT(args_of(1), ElementsAre("--file-selection", "--title=One"));
  EXPECT_EQ(dialog_threads(), 1);
  // While the dialog shows, polls and pumps change nothing and no second zenity starts.
  for (int i = 0; i < 5; ++i) queue.pump_dialog_requests({});
  EXPECT_TRUE(queue.take_finished().empty());
  EXPECT_EQ(queue.queued(), 2u);
  // The fake raises this counter at every start, so "1" shows that the extra pumps launched
  // nothing.
  EXPECT_EQ(read_text(dir_ / "count"), "1\n");

  // The "|" in the name has to survive, and only the closing line break is removed.
  release(1, "/home/u/a file|with bar.txt\n", "0");
  auto first = pump_until(queue, 1);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].tag, 1);
  EXPECT_EQ(first[0].outcome, DialogOutcome(Paths{{"/home/u/a file|with bar.txt"}}));
  // The pump that took the answer started the next request.
  EXPECT_TRUE(queue.dialog_running());
  EXPECT_THAT(args_of(2), ElementsAre("--file-selection", "--multiple", "--separator=\n"));

  release(2, "/x/b.txt\n/x/a.txt\n", "0");
  auto second = pump_until(queue, 1);
  EXPECT_EQ(second[0].tag, 2);
  // The paths keep the order in which zenity printed them; they are not sorted.
  EXPECT_EQ(second[0].outcome, DialogOutcome(Paths{{"/x/b.txt", "/x/a.txt"}}));
  EXPECT_THAT(args_of(3), ElementsAre("--file-selection", "--save", "--confirm-overwrite"));

  release(3, "", "1");
  auto third = pump_until(queue, 1);
  EXPECT_EQ(third[0].tag, 3);
  EXPECT_EQ(third[0].outcome, DialogOutcome(Cancelled{}));
  EXPECT_FALSE(queue.dialog_running());
  // Each worker asked for a repaint as it ended.
  wait_for([&] { return *repaints_ == 6; });
}

// Runs a table of exits through one queue, using the case index as the tag.
TEST_F(DialogQueueTest, ZenityExitsMapToOutcomes) {
  install_zenity();
  struct Case {
    FileDialogKind kind;
    std::string out;
    std::string status;
    DialogOutcome expected;
  };
  // The killed run has already printed "/half/written", which must not come back as a path.
  const Case cases[] = {
      {FileDialogKind::OpenFiles, "\n", "0", Cancelled{}},  // an empty selection
      {FileDialogKind::PickFolder, "/srv/data\n", "0", Paths{{"/srv/data"}}},
      {FileDialogKind::OpenFile, "", "1", Cancelled{}},
      {FileDialogKind::OpenFile, "", "5", Failed{"the dialog stopped without an answer"}},
      {FileDialogKind::SaveFile, "/half/written", "kill", Failed{"the dialog stopped without an answer"}},
  };
  DialogQueue<std::size_t> queue(notifier_);
  for (std::size_t i = 0; i < std::size(cases); ++i) queue.request_dialog(FileDialog(cases[i].kind), i);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Starts the first case. Later ones have been started by the pump that took the previous
    // answer, and this call then changes nothing.
    queue.pump_dialog_requests({});
    // Runs of the fake count from 1, so case i is run i + 1. Releasing before the script has
    // started is fine, since it looks for the file when it gets there.
    release(static_cast<int>(i + 1), cases[i].out, cases[i].status);
    auto finished = pump_until(queue, 1);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].tag, i);
    EXPECT_EQ(finished[0].outcome, cases[i].expected) << "case " << i;
  }
}

// Begins without install_zenity(), so the lookup finds nothing on PATH.
TEST_F(DialogQueueTest, MissingZenityFailsAtStartAndIsLookedUpAgainForEachRequest) {
  DialogQueue<int> queue(notifier_);
  queue.request_dialog(FileDialog(FileDialogKind::OpenFile), 1);
  queue.request_dialog(FileDialog(FileDialogKind::OpenFile), 2);
  // A failed start leaves no dialog running, so the same pump goes straight on to the second
  // request.
  queue.pump_dialog_requests({});
  // Both finish within the one pump, in order.
  auto finished = queue.take_finished();
  ASSERT_EQ(finished.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(finished[i].tag, i + 1);
    EXPECT_EQ(finished[i].outcome, DialogOutcome(Failed{"the dialog couldn't be shown: zenity was not found on PATH"}));
  }
  EXPECT_FALSE(queue.dialog_running());

  // The same queue now succeeds, which shows that the earlier failed lookup was not remembered.
  install_zenity();
  queue.request_dialog(FileDialog(FileDialogKind::OpenFile), 3);
  queue.pump_dialog_requests({});
  EXPECT_TRUE(queue.dialog_running());
  // This is run 1 although the tag is 3, because the first two requests never started the fake.
  release(1, "/a\n", "0");
  EXPECT_EQ(pump_until(queue, 1)[0].outcome, DialogOutcome(Paths{{"/a"}}));
}

// Fails while preparing, by the request's title; otherwise zenity.
class ThrowingService final : public DialogService {
 public:
  std::expected<std::unique_ptr<NativeDialogJob>, std::string> prepare(const FileDialog& dialog,
                                                                       const ParentWindow& parent) const override {
    // An absent title equals neither text, so a request without one goes on to zenity.
    if (dialog.title == "boom") throw std::runtime_error("out of window handles");
    // Not a std::exception, so there is no what() to take a reason from.
    if (dialog.title == "silent") throw 42;
    return zenity_service()->prepare(dialog, parent);
  }
};

// An exception from prepare() must end only its own request, with a Failed outcome, and must not
// escape the pump or block the requests behind it.
TEST_F(DialogQueueTest, AFailureWhilePreparingFinishesTheRequestAndThePumpGoesOn) {
  install_zenity();
  DialogQueue<int> queue(notifier_, std::make_shared<ThrowingService>());
  queue.request_dialog(FileDialog(FileDialogKind::OpenFile).set_title("boom"), 1);
  queue.request_dialog(FileDialog(FileDialogKind::OpenFile).set_title("silent"), 2);
  queue.request_dialog(FileDialog(FileDialogKind::OpenFile), 3);
  queue.pump_dialog_requests({});
  auto finished = queue.take_finished();
  // Two of three: the third request is now showing its dialog and has no outcome yet.
  ASSERT_EQ(finished.size(), 2u);
  EXPECT_EQ(finished[0].outcome, DialogOutcome(Failed{"the dialog couldn't be shown: out of window handles"}));
  // This is the text could_not_show() gives for an empty reason.
  EXPECT_EQ(finished[1].outcome,
            DialogOutcome(Failed{"the dialog couldn't be shown: the dialog stopped without an answer"}));
  EXPECT_TRUE(queue.dialog_running());
  release(1, "", "1");
  EXPECT_EQ(pump_until(queue, 1)[0].tag, 3);
}

// Destroying the queue must neither wait for the open dialog nor break its worker.
TEST_F(DialogQueueTest, AQueueDroppedWhileADialogShowsLeavesTheWorkerToEndAlone) {
  install_zenity();
  {
    DialogQueue<std::string> queue(notifier_);
    queue.request_dialog(FileDialog(FileDialogKind::OpenFile), "open");
    queue.pump_dialog_requests({});
    // Waits until the fake is running, so the queue is really dropped while a dialog shows. Its
    // release comes after the scope, so a destructor that waited for the worker would hang here.
    args_of(1);
  }
  // Stable to read here, because the worker can't end before the release below.
  const int before = *repaints_;
  release(1, "/late/answer\n", "0");
  // The extra repaint shows that the worker got to its end and could still use the notifier after
  // the queue was gone.
  wait_for([&] { return *repaints_ == before + 1; });
}

}  // namespace
}  // namespace brisa::dialogs
