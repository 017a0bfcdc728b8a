// The archive jobs off the UI thread: a backup's progress and result, a job dropped while it runs,
// and the Backup window's listing, which leaves the project file out.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <platform/testing/support.hpp>

#include "workspace/archive_jobs.hpp"

namespace penwright::workspace {
namespace {

// Takes the next message out of the channel and moves it to the caller, so T needs only to be
// movable. The ten-second limit keeps a job that never answers from hanging the test run.
template <class T>
T receive(platform::Receiver<T>& receiver) {
  auto got = receiver.receive_for(std::chrono::seconds(10));
  EXPECT_TRUE(got.has_value());
  return std::move(*got);
}

TEST(ArchiveJobs, ABackupSendsProgressThenItsResultAndAskForARepaintEachTime) {
  platform::testing::TempDir dir;
  platform::testing::write_text(dir.path() / "a.txt", "alpha\n");
  auto [path, project] = project_file_name(dir.path(), "P");
  project.file_path = path;
  project.backup_include = {"a.txt"};
  std::atomic<int> repaints = 0;
  auto job = start_backup_job(project, dir.path() / "out.zip", [&] { ++repaints; });
  int messages = 0;
  // Every message before the BackupDone must be a JobProgress. The result is counted in `messages`
  // too, so the repaint count below has to cover it as well.
  for (;;) {
    ArchiveJobMessage message = receive(job->messages());
    ++messages;
    if (auto* done = std::get_if<BackupDone>(&message)) {
      ASSERT_TRUE(done->outcome) << done->outcome.error();
      EXPECT_EQ(done->outcome->files, 1u);
      break;
    }
    ASSERT_TRUE(std::holds_alternative<JobProgress>(message));
  }
  // Dropping the job waits for its work to end, so no repaint call can still be on its way when
  // the counter is compared.
  job.reset();
  EXPECT_EQ(repaints.load(), messages);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "out.zip"));
}

TEST(ArchiveJobs, DroppingARunningJobStopsItAndWaitsForIt) {
  std::atomic<bool> ended = false;
  {
    // The work loops until it is told to stop, so only the end of this inner block can finish it.
    // `ended` is set after the loop: a destructor that asked for the stop but did not wait could
    // leave it false at the check.
    ArchiveJob job(ArchiveJobKind::Restore,
                   [&](const JobControl& control) -> ArchiveJobMessage {
                     while (!job_stopped(control)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                     ended = true;
                     return RestoreDone{std::unexpected(RestoreFailure{std::string(stopped_text), {}})};
                   },
                   nullptr);
  }
  EXPECT_TRUE(ended.load());
}

TEST(ArchiveJobs, TheListingLeavesTheProjectFileOut) {
  platform::testing::TempDir dir;
  platform::testing::write_text(dir.path() / "a.txt", "alpha\n");
  auto [path, project] = project_file_name(dir.path(), "P");
  project.file_path = path;
  // The project file now really lies beside a.txt, so the listing has two files to find and must
  // drop one.
  ASSERT_TRUE(create_project_file(project));
  auto listing = start_project_listing(project, nullptr);
  EXPECT_EQ(receive(listing), (std::vector<std::string>{(dir.path() / "a.txt").string()}));
}

}  // namespace
}  // namespace penwright::workspace
