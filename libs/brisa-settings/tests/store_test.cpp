// The store's file side with a one-number record: open, read-only states, delayed save, back-off, flush.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "brisa-settings/file.hpp"
#include "brisa-settings/store.hpp"
#include "platform/testing/support.hpp"

namespace brisa::settings {
namespace {

using namespace std::chrono_literals;
using platform::testing::list_dir;
using platform::testing::TempDir;
using platform::testing::write_text;

// The record is one integer, [t] n; the fixture counts the merges, which happen once per save.
struct Store : ::testing::Test {
  // GoogleTest builds a new fixture for each test, so every test starts with its own folder, a
  // clock at zero and no merges counted.
  TempDir dir;
  std::int64_t record = 0;
  int merges = 0;
  // Time stands still unless a test adds to it, which is what lets the tests check a delay to the
  // millisecond without sleeping.
  Instant now{};
  SettingsStoreCore core;
  SettingsLoadReport report;

  fs::path folder() const { return dir / "conf"; }
  fs::path file() const { return folder() / "config.toml"; }

  // The environment stub gives the same answer whatever name is asked for. The wall clock is fixed
  // so that the name of a moved-aside file, which ends in its seconds, can be written out in the
  // tests.
  SettingsStoreOptions options(std::optional<std::string> variable) {
    SettingsStoreOptions o;
    o.platform.environment = [variable](const std::string&) { return variable; };
    o.clock.monotonic = [this] { return now; };
    o.clock.system = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)); };
    return o;
  }
  void open(std::optional<std::string> variable = std::nullopt) {
    // Only a missing argument falls back to the test folder; an empty string is a set value and
    // goes through as it is, which is how a test asks for the in-memory store.
    if (!variable) variable = folder().string();
    // Back to the default before reading, so that a 0 after opening means nothing was taken from
    // the file, even on a second open in the same test.
    record = 0;
    OpenedStore opened = open_store_core(options(variable), [this](const toml_edit::Table& root) {
      std::vector<SettingsProblem> problems;
      // A missing table, a missing key or a value that is no integer leaves the record at 0 and
      // reports no problem.
      if (auto t = root.table("t"); t && t->value("n") && t->value("n")->get<std::int64_t>())
        record = *t->value("n")->get<std::int64_t>();
      return problems;
    });
    core = std::move(opened.core);
    report = std::move(opened.report);
  }
  MergeRecord merge() {
    // The closure reads `record` when the save runs, not when merge() is called, so a save writes
    // the latest value.
    return [this](toml_edit::Document& kept) {
      ++merges;
      return merge_into_document(kept, toml_edit::TableValue{{"t", toml_edit::TableValue{{"n", record}}}}, {});
    };
  }
  void change(std::int64_t n) {
    record = n;
    note_change(core);
  }
  SaveTick tick() { return save_store_if_due(core, now, merge()); }
};

TEST_F(Store, InMemoryWritesNothing) {
  open("");
  EXPECT_EQ(report.location, "PENWRIGHT_CONFIG_DIR is empty: isolated, nothing read or written");
  EXPECT_FALSE(core.folder);
  change(5);
  // Without a folder a change does not even mark the store dirty, so the tick has nothing to wait
  // for and the flush succeeds without writing.
  EXPECT_FALSE(core.dirty);
  EXPECT_TRUE(std::holds_alternative<SaveTick::Idle>(tick().state));
  EXPECT_TRUE(flush_store(core, merge()));
  EXPECT_FALSE(std::filesystem::exists(folder()));
}

TEST_F(Store, FirstStartWritesTheFileAtExit) {
  open();
  EXPECT_EQ(report.location, "environment variable PENWRIGHT_CONFIG_DIR");
  EXPECT_EQ(report.file, file());
  EXPECT_FALSE(core.dirty);
  EXPECT_TRUE(std::holds_alternative<SaveTick::Idle>(tick().state));
  EXPECT_FALSE(std::filesystem::exists(file()));
  // The store is not dirty here, yet the flush writes: a file that does not exist yet is reason
  // enough. The second flush below finds it written and does not merge again.
  ASSERT_TRUE(flush_store(core, merge()));
  EXPECT_EQ(platform::testing::read_text(file()), "schema_version = 1\n\n[t]\nn = 0\n");
  EXPECT_EQ(list_dir(folder()), std::vector<std::string>{"config.toml"});  // no backup of nothing
  ASSERT_TRUE(flush_store(core, merge()));
  EXPECT_EQ(merges, 1);
}

TEST_F(Store, ABurstOfChangesWritesOnce) {
  open();
  change(1);
  now += 300ms;
  change(2);
  auto wait = tick();
  ASSERT_TRUE(std::holds_alternative<SaveTick::WaitUntil>(wait.state));
  // The delay counts from the last change, not the first: changes at 0 and 300 ms make the save
  // due at 800 ms. At 799 ms the tick still waits, at 800 ms it saves.
  EXPECT_EQ(std::get<SaveTick::WaitUntil>(wait.state).due, now + 500ms);
  now += 499ms;
  EXPECT_TRUE(std::holds_alternative<SaveTick::WaitUntil>(tick().state));
  now += 1ms;
  EXPECT_TRUE(std::holds_alternative<SaveTick::Saved>(tick().state));
  EXPECT_TRUE(std::holds_alternative<SaveTick::Idle>(tick().state));
  EXPECT_EQ(merges, 1);
  EXPECT_EQ(platform::testing::read_text(file()), "schema_version = 1\n\n[t]\nn = 2\n");

  change(3);
  now += 500ms;
  ASSERT_TRUE(std::holds_alternative<SaveTick::Saved>(tick().state));
  // The backup holds what the file contained just before this save, so it is one value behind: 2
  // while the file has 3.
  EXPECT_EQ(platform::testing::read_text(settings_backup_path(file())), "schema_version = 1\n\n[t]\nn = 2\n");
}

TEST_F(Store, FailedSavesBackOff) {
  open();
  std::filesystem::remove_all(folder());  // every write now fails: the folder is gone
  change(1);
  now += 500ms;
  std::vector<long> pauses;
  for (int i = 0; i < 8; ++i) {
    SaveTick t = tick();
    ASSERT_TRUE(std::holds_alternative<SaveTick::Failed>(t.state)) << i;
    const auto& failed = std::get<SaveTick::Failed>(t.state);
    EXPECT_EQ(failed.error.kind, SettingsSaveError::Io);
    EXPECT_TRUE(failed.error.text().starts_with("settings could not be saved: cannot save ")) << failed.error.text();
    pauses.push_back(std::chrono::duration_cast<std::chrono::seconds>(failed.next_retry - now).count());
    change(10 + i);  // a change during the back-off neither hastens nor delays the retry
    // One millisecond short of the retry. In the first round the pause is 1 s, so the 500 ms delay
    // of the change above is over by now and only the back-off can still hold the save.
    now = failed.next_retry - 1ms;
    EXPECT_TRUE(std::holds_alternative<SaveTick::WaitUntil>(tick().state));
    now += 1ms;
  }
  // The pause doubles from one second with each failure and is capped: 32 would follow 16, but it
  // stays at 30.
  EXPECT_EQ(pauses, (std::vector<long>{1, 2, 4, 8, 16, 30, 30, 30}));
  std::filesystem::create_directories(folder());
  // The loop left the clock exactly at the next retry, so this tick tries at once; the success
  // clears the failure count and the retry time.
  EXPECT_TRUE(std::holds_alternative<SaveTick::Saved>(tick().state));
  EXPECT_EQ(core.failures, 0u);
  EXPECT_FALSE(core.next_retry);
}

TEST_F(Store, AnotherProgramsEditsSurviveAndANewerFileStopsSaving) {
  open();
  change(1);
  // Saves without waiting for the delay: the clock has not moved since the change.
  ASSERT_TRUE(save_store_now(core, merge()));
  write_text(file(), "# by hand\nschema_version = 1\nextra = \"kept\"\n\n[t]\nn = 99 # mine\n");
  change(2);
  // The merge works on the file as it is on disk now, so the comments and the foreign key stay and
  // only the number is replaced. The backup is likewise the hand-edited text, not what the store
  // last wrote.
  ASSERT_TRUE(save_store_now(core, merge()));
  EXPECT_EQ(platform::testing::read_text(file()),
            "# by hand\nschema_version = 1\nextra = \"kept\"\n\n[t]\nn = 2 # mine\n");
  EXPECT_EQ(platform::testing::read_text(settings_backup_path(file())),
            "# by hand\nschema_version = 1\nextra = \"kept\"\n\n[t]\nn = 99 # mine\n");

  write_text(file(), "schema_version = 2\n");
  change(3);
  now += 1s;
  SaveTick t = tick();
  ASSERT_TRUE(std::holds_alternative<SaveTick::Failed>(t.state));
  EXPECT_EQ(std::get<SaveTick::Failed>(t.state).error.text(),
            "settings are read-only: config.toml has schema version 2, newer than this build's 1");
  EXPECT_EQ(core.read_only->kind, SettingsError::NewerSchema);
  now += 1h;
  // Unlike a failed write, a newer schema is not retried: the store has turned read-only, and even
  // an hour later the tick is idle though the change was never written.
  EXPECT_TRUE(std::holds_alternative<SaveTick::Idle>(tick().state));
  EXPECT_EQ(flush_store(core, merge()).error().kind, SettingsSaveError::ReadOnly);
  EXPECT_EQ(platform::testing::read_text(file()), "schema_version = 2\n");
}

TEST_F(Store, ADamagedFileAtASaveIsMovedAsideWithoutBackup) {
  open();
  change(4);
  ASSERT_TRUE(save_store_now(core, merge()));
  // Cleared so that a backup found at the end could only come from the save of the damaged file;
  // remove() accepts a path that does not exist.
  std::filesystem::remove(settings_backup_path(file()));
  write_text(file(), "this is [not toml");
  change(5);
  ASSERT_TRUE(save_store_now(core, merge()));
  EXPECT_EQ(core.moved_aside, std::vector<fs::path>{folder() / "config.broken-1700000000.toml"});
  EXPECT_EQ(platform::testing::read_text(folder() / "config.broken-1700000000.toml"), "this is [not toml");
  // Nothing of the damaged text can be merged, so the file is built anew from the record.
  EXPECT_EQ(platform::testing::read_text(file()), "schema_version = 1\n\n[t]\nn = 5\n");
  EXPECT_FALSE(std::filesystem::exists(settings_backup_path(file())));
}

TEST_F(Store, OpeningADamagedFileMovesItAsideAndUsesDefaults) {
  std::string long_key;
  for (int i = 0; i < 30000; ++i) long_key += "x.";
  // The long key used to parse, then overflow the stack in every reader of the tree.
  for (const std::string& text : {std::string("[t]\nn = 3\n[t]\n"), "[t]\nn = 3\n" + long_key + "b = 1\n"}) {
    // With the fixed clock both rounds produce the same name for the damaged copy, so each starts
    // with an empty folder.
    std::filesystem::remove_all(folder());
    std::filesystem::create_directories(folder());
    write_text(file(), text);
    open();
    EXPECT_EQ(record, 0);
    EXPECT_EQ(report.damaged_copy, folder() / "config.broken-1700000000.toml");
    EXPECT_FALSE(report.error);
    EXPECT_FALSE(core.read_only);
    EXPECT_FALSE(std::filesystem::exists(file()));
  }
}

TEST_F(Store, OpeningANewerFileMakesTheStoreReadOnlyWithoutTouchingIt) {
  std::filesystem::create_directories(folder());
  const std::string text = "schema_version = 7 # future\n[t]\nn = 3\n";
  write_text(file(), text);
  open();
  // The values of a newer file are still read; only saving is refused.
  EXPECT_EQ(record, 3);
  ASSERT_TRUE(report.error);
  EXPECT_EQ(report.error->text(), "config.toml has schema version 7, newer than this build's 1");
  EXPECT_EQ(read_only_reason(core), report.error->text());
  change(4);
  EXPECT_TRUE(std::holds_alternative<SaveTick::Idle>(tick().state));
  EXPECT_FALSE(flush_store(core, merge()));
  EXPECT_EQ(platform::testing::read_text(file()), text);
  EXPECT_EQ(list_dir(folder()), std::vector<std::string>{"config.toml"});
}

TEST_F(Store, AnOldFileIsWrittenAtTheFirstTick) {
  std::filesystem::create_directories(folder());
  write_text(file(), "schema_version = 0\n[t]\nn = 3\n");
  open();
  EXPECT_EQ(report.migrated_from, 0u);
  EXPECT_TRUE(core.dirty);
  // No time has passed since opening: a migrated file is due at once, without the 500 ms delay of
  // a change.
  EXPECT_TRUE(std::holds_alternative<SaveTick::Saved>(tick().state));
  EXPECT_EQ(platform::testing::read_text(file()), "schema_version = 1\n[t]\nn = 3\n");
}

TEST_F(Store, FolderFailuresReadWhatTheyCanAndStayReadOnly) {
  std::filesystem::create_directories(folder());
  write_text(file(), "schema_version = 1\n[t]\nn = 6\n");
  // Occupies the name of this process's write probe, so the folder counts as not writable without
  // changing its permissions, which would not stop a test run as root.
  write_text(folder() / fmt::format(".brisa-settings-probe-{}", getpid()), "");
  open();
  EXPECT_EQ(record, 6);
  ASSERT_TRUE(report.error);
  EXPECT_EQ(report.error->kind, SettingsError::FolderNotWritable);
  EXPECT_TRUE(report.error->text().starts_with("settings folder is not writable: ")) << report.error->text();

  // A plain file in the place of the parent folder makes creating "conf" below it impossible.
  write_text(dir / "plain", "");
  open((dir / "plain" / "conf").string());
  ASSERT_TRUE(report.error);
  EXPECT_TRUE(report.error->text().starts_with("settings folder cannot be created: ")) << report.error->text();
  EXPECT_EQ(flush_store(core, merge()).error().text(), "settings are read-only: " + report.error->text());
}

TEST_F(Store, AnUnreadableFileIsReported) {
  std::filesystem::create_directories(file());  // a folder where the file should be
  open();
  ASSERT_TRUE(report.error);
  EXPECT_EQ(report.error->kind, SettingsError::CannotRead);
  EXPECT_TRUE(report.error->text().starts_with("config.toml cannot be read: ")) << report.error->text();
}

// A pipe without a writer, an endless device and a file past the bound are refused at once, and
// stay as they are: the store is read-only, so no save goes over them.
TEST_F(Store, ASpecialOrHugeFileIsRefusedAndKept) {
  std::filesystem::create_directories(folder());
  const struct {
    const char* name;
    // An ASSERT inside one of these functions leaves only that function, not the test.
    std::function<void()> make;
    std::string cause;
  } cases[] = {
      {"fifo", [&] { ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0); }, "not a regular file"},
      {"link to /dev/zero", [&] { ASSERT_EQ(::symlink("/dev/zero", file().c_str()), 0); }, "not a regular file"},
      {"too large",
       [&] {
         write_text(file(), "");
         // Grows the empty file to one byte past the limit without writing the content out.
         std::filesystem::resize_file(file(), max_settings_bytes + 1);
       },
       "the file is larger than 16 MiB"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(file());
    c.make();
    // symlink_status does not follow links, so the link case compares the link itself and would
    // notice if a save had replaced it with a regular file.
    const auto before = std::filesystem::symlink_status(file()).type();
    open();
    ASSERT_TRUE(report.error) << c.name;
    EXPECT_EQ(report.error->text(), "config.toml cannot be read: " + c.cause) << c.name;
    change(7);
    EXPECT_FALSE(flush_store(core, merge())) << c.name;
    EXPECT_EQ(std::filesystem::symlink_status(file()).type(), before) << c.name;
    EXPECT_EQ(list_dir(folder()).size(), 1u) << c.name << ": nothing moved aside or written beside it";
  }
}

}  // namespace
}  // namespace brisa::settings
