// Saved passwords: the argv and stdin of each run through a recording secret-tool, the error texts,
// the PATH probe, and the real secret service on a private bus with a fresh keyring.
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <platform/process.hpp>
#include <platform/testing/support.hpp>

#include "remote_ui/account_rules.hpp"
#include "remote_ui/secret_store.hpp"
#include "remote_ui/tests/private_keyring.hpp"

namespace penwright::remote_ui {
namespace {

using platform::testing::TempDir;
namespace fs = std::filesystem;
using Found = std::expected<std::optional<std::string>, std::string>;

// Sets an environment variable for the test's lifetime.
class EnvOverride {
 public:
  // The old value is copied before the change, because the pointer from getenv may not survive
  // setenv. A nullopt value removes the variable, which differs from setting it to an empty
  // string.
  EnvOverride(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
  }
  // A variable that was absent before is removed again rather than left empty. Overrides of the
  // same name have to end in reverse order of their creation for the first value to return.
  ~EnvOverride() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Falls back to a fixed path because a std::string must not be built from the null that getenv
// gives for an unset variable.
std::string original_path() { return std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"; }

// A secret-tool that appends its argv and stdin (hex, one run a line) to runs.log and answers with
// FAKE_STATUS, FAKE_OUT and FAKE_ERR (hex) of the run's verb.
class RecordingSecretTool : public ::testing::Test {
 protected:
  // With SIGPIPE ignored, writing to a child that has already closed its input gives an error
  // instead of ending the test process.
  void SetUp() override {
    ::signal(SIGPIPE, SIG_IGN);
    // Hex keeps the log unambiguous: a space parts the arguments, " | " parts them from the input
    // and a newline ends the run, whatever bytes a password holds. The log lands beside the
    // script, where runs() reads it. A verb without a set answer exits with 0 and prints nothing.
    const auto tool = dir_.write("secret-tool", R"(#!/usr/bin/python3
import os, sys
verb = sys.argv[1]
data = sys.stdin.buffer.read()
with open(os.path.join(os.path.dirname(sys.argv[0]), "runs.log"), "a") as log:
    log.write(" ".join(a.encode().hex() for a in sys.argv[1:]) + " | " + data.hex() + "\n")
sys.stdout.buffer.write(bytes.fromhex(os.environ.get("FAKE_OUT_" + verb, "")))
sys.stderr.buffer.write(bytes.fromhex(os.environ.get("FAKE_ERR_" + verb, "")))
sys.exit(int(os.environ.get("FAKE_STATUS_" + verb, "0")))
)");
    // The script is started through its first line, which needs the exec bit.
    fs::permissions(tool, fs::perms::owner_all);
    // The folder goes in front so that this script shadows an installed secret-tool; the rest of
    // PATH stays usable.
    path_.emplace("PATH", dir_.path().string() + ":" + original_path());
  }
  void answer(const std::string& verb, int status, std::string_view out, std::string_view err) {
    answers_.emplace_back(std::make_unique<EnvOverride>(("FAKE_STATUS_" + verb).c_str(), std::to_string(status)));
    names_.push_back("FAKE_OUT_" + verb);
    // Passed as hex since an environment value cannot carry a NUL byte, and the tests also send
    // bytes that are not valid UTF-8.
    answers_.emplace_back(std::make_unique<EnvOverride>(names_.back().c_str(), platform::testing::hex(out)));
    names_.push_back("FAKE_ERR_" + verb);
    answers_.emplace_back(std::make_unique<EnvOverride>(names_.back().c_str(), platform::testing::hex(err)));
  }
  // Each run's arguments and its standard input.
  std::vector<std::pair<std::vector<std::string>, std::string>> runs() const {
    std::vector<std::pair<std::vector<std::string>, std::string>> out;
    std::string log = platform::testing::read_text(dir_ / "runs.log");
    std::size_t start = 0;
    while (start < log.size()) {
      // The script ends each run with a newline, so the search finds one for every line and
      // `start` moves on to the next run.
      const auto end = log.find('\n', start);
      std::string line = log.substr(start, end - start);
      start = end + 1;
      const auto bar = line.find(" | ");
      std::vector<std::string> args;
      std::size_t p = 0;
      const std::string arg_text = line.substr(0, bar);
      // The bound is inclusive so that an empty last argument still counts. For "61 " the first
      // pass yields "a" and sets p to 3, the size; the second finds no space, yields "" and stops.
      while (p <= arg_text.size()) {
        const auto space = arg_text.find(' ', p);
        args.push_back(platform::testing::unhex(arg_text.substr(p, space - p)));
        if (space == std::string::npos) break;
        p = space + 1;
      }
      // Skips the three characters of the separator. A run without input has nothing after them
      // and gives an empty string.
      out.emplace_back(std::move(args), platform::testing::unhex(line.substr(bar + 3)));
    }
    return out;
  }

  TempDir dir_;
  // Declared after dir_ and so destroyed before it: PATH stops naming the folder before the
  // folder's object goes away.
  std::optional<EnvOverride> path_;
  std::vector<std::string> names_;
  std::vector<std::unique_ptr<EnvOverride>> answers_;
};

using Args = std::vector<std::string>;

TEST_F(RecordingSecretTool, CommandLinesAndInput) {
  // The line break inside and the one at the end show that the input is passed on unchanged,
  // neither cut at a line nor trimmed.
  const std::string password = "pä\nss\n";
  ASSERT_TRUE(store_password("acct-1", "u@h", password));
  // Status 1 with no error text means nothing was found, which makes lookup_password go on to the
  // second service name.
  answer("lookup", 1, "", "");
  EXPECT_EQ(lookup_password("acct-1"), Found(std::nullopt));
  ASSERT_TRUE(clear_saved_password("acct-1"));
  const auto recorded = runs();
  // One store, two lookups and two clears. The lookup asks "penwright" before "tassa", while the
  // clear runs in the opposite order, and the checks below pin both orders.
  ASSERT_EQ(recorded.size(), 5u);
  EXPECT_EQ(recorded[0].first, (Args{"store", "--label=Penwright: u@h", "service", "penwright", "account", "acct-1"}));
  EXPECT_EQ(recorded[0].second, password);
  EXPECT_EQ(recorded[1].first, (Args{"lookup", "service", "penwright", "account", "acct-1"}));
  EXPECT_EQ(recorded[2].first, (Args{"lookup", "service", "tassa", "account", "acct-1"}));
  EXPECT_EQ(recorded[3].first, (Args{"clear", "service", "tassa", "account", "acct-1"}));
  EXPECT_EQ(recorded[4].first, (Args{"clear", "service", "penwright", "account", "acct-1"}));
  for (std::size_t i = 1; i < recorded.size(); ++i) EXPECT_EQ(recorded[i].second, "");
}

TEST_F(RecordingSecretTool, Results) {
  // The invalid byte 0xFF comes back as U+FFFD, three bytes in UTF-8, while the final newline
  // stays part of the password.
  answer("lookup", 0, "s\xff\n", "");
  EXPECT_EQ(lookup_password_in_service("penwright", "a"), Found("s\xEF\xBF\xBD\n"));
  // The same status 1 becomes an error once there is error text. The message is the first line
  // that is not blank, trimmed of spaces and the carriage return; later lines are dropped.
  answer("lookup", 1, "", "\n  \r\n  locked out  \r\nsecond\n");
  EXPECT_EQ(lookup_password_in_service("penwright", "a"), std::unexpected(std::string("locked out")));
  // An error line of 300 characters is cut to 200.
  answer("store", 3, "", std::string(300, 'x'));
  EXPECT_EQ(store_password("a", "n", "p"), std::unexpected(std::string(200, 'x')));
  // Error text of nothing but white space counts as none, so the fixed message takes its place.
  answer("store", 3, "", " \n");
  EXPECT_EQ(store_password("a", "n", "p"), std::unexpected(std::string("the secret service did not store the password")));
  // Nothing stored: secret-tool ends with 1 and says nothing, which leaves nothing to remove.
  answer("clear", 1, "", "");
  EXPECT_TRUE(clear_saved_password("a"));
  // Silence excuses status 1 alone: status 2 without text is a failure, and so is status 1 with
  // text, checked next.
  answer("clear", 2, "", "");
  EXPECT_EQ(clear_saved_password("a"), std::unexpected(std::string("the secret service did not remove the password")));
  answer("clear", 1, "", "refused\n");
  EXPECT_EQ(clear_saved_password("a"), std::unexpected(std::string("refused")));
}

TEST_F(RecordingSecretTool, JobsSendOneEventAndRepaint) {
  auto [sender, receiver] = platform::make_channel<std::pair<std::uint64_t, RemoteEvent>>();
  // Atomic because the callbacks may run on another thread. They hold a reference to this local
  // and may come after the event, so the loop at the end waits for both before the test returns.
  std::atomic<int> repaints = 0;
  answer("store", 1, "", "no keyring\n");
  store_saved_password("a", "n", "p", sender, [&] { ++repaints; });
  // The time limit turns a job that never reports into a failed test instead of a hang.
  auto stored = receiver.receive_for(std::chrono::seconds(10));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->first, 0u);
  EXPECT_EQ(std::get<RemoteEvent::PasswordNotStorable>(stored->second.kind).reason, "no keyring");
  answer("clear", 0, "", "");
  run_clear_password_job("a", sender, [&] { ++repaints; });
  auto cleared = receiver.receive_for(std::chrono::seconds(10));
  ASSERT_TRUE(cleared);
  // The clear job reports through the same event kind as a failed store; an empty reason stands
  // for success.
  EXPECT_EQ(std::get<RemoteEvent::PasswordNotStorable>(cleared->second.kind).reason, std::nullopt);
  while (repaints < 2) std::this_thread::yield();
}

TEST(SecretToolStart, MissingProgramIsReported) {
  TempDir empty;
  // PATH names just an empty folder, so the program cannot be started at all, and the message
  // tells this apart from a run that ended badly.
  EnvOverride path("PATH", empty.path().string());
  EXPECT_EQ(lookup_password_in_service("penwright", "a"),
            std::unexpected(std::string("secret-tool could not start: No such file or directory")));
}

TEST(SecretToolProbe, PathCases) {
  TempDir dir;
  fs::create_directories(dir / "folder/secret-tool");
  fs::create_directories(dir / "exe");
  dir.write("exe/secret-tool.exe", "");
  fs::create_directories(dir / "good");
  dir.write("good/target", "");
  // A link counts when its target exists; the link in "dangling" below has no target and does not.
  fs::create_symlink(dir / "good/target", dir / "good/secret-tool");
  fs::create_directories(dir / "dangling");
  fs::create_symlink(dir / "missing", dir / "dangling/secret-tool");
  fs::create_directories(dir / "plain");
  dir.write("plain/secret-tool", "");  // no exec bit: still counts
  const std::string d = dir.path().string();
  struct Case {
    std::optional<std::string> path;
    bool found;
  };
  // A folder called secret-tool and a file with an .exe ending do not count, and a folder without
  // a match does not end the search, as the "/folder" then "/good" row shows. The "::" row expects
  // false because the tests start in a folder that holds no secret-tool.
  const Case cases[] = {{std::nullopt, false},
                        {"", false},
                        {"::", false},
                        {d + "/folder", false},
                        {d + "/exe", false},
                        {d + "/dangling", false},
                        {d + "/folder:" + d + "/good", true},
                        {d + "/plain", true}};
  for (const Case& c : cases) {
    EnvOverride path("PATH", c.path);
    EXPECT_EQ(secret_tool_on_path(), c.found) << c.path.value_or("(unset)");
  }
  // An empty entry is the current folder.
  const fs::path here = fs::current_path();
  // The current folder belongs to the whole process, so it is put back below, before `dir` is
  // destroyed.
  fs::current_path(dir / "plain");
  {
    EnvOverride path("PATH", "/nonexistent::");
    EXPECT_TRUE(secret_tool_on_path());
  }
  fs::current_path(here);
}

// secret_tool_available keeps its first answer for the life of the process. The check therefore
// runs in the child process of an exit test, where neither the kept answer nor the changed PATH
// reaches the other tests.
TEST(SecretToolProbe, FixedAfterTheFirstCall) {
  EXPECT_EXIT(
      {
        ::setenv("PATH", "", 1);
        const bool first = secret_tool_available();
        ::setenv("PATH", "/usr/bin", 1);
        std::_Exit(!first && !secret_tool_available() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The real secret service of private_keyring.hpp.
class SecretServiceLive : public ::testing::Test, protected testing::PrivateKeyring {
 protected:
  // One keyring serves the whole suite, so what a test stores stays there for the next; the tests
  // use different account ids.
  static void SetUpTestSuite() { start_private_keyring(); }
  static void TearDownTestSuite() { stop_private_keyring(); }
  void SetUp() override {
    // A skip reason skips the test, whereas a failed start fails it.
    if (!skip_reason_.empty()) GTEST_SKIP() << skip_reason_;
    ASSERT_EQ(start_failure_, "");
  }
  // Stores under any service name, as the former version did.
  static void store_raw(const std::string& service, const std::string& account, const std::string& secret) {
    TempDir d;
    // The secret reaches the tool through a file on standard input, so the shell does not
    // interpret it and no newline is added.
    const auto file = d.write("s", secret);
    const std::string command = fmt::format("secret-tool store --label=x service {} account {} < {}", service, account, file.string());
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
};

TEST_F(SecretServiceLive, StoredBytesComeBackExactly) {
  std::string big;
  for (int i = 0; big.size() < 4096; ++i) big += fmt::format("{:x}é", i);
  // The loop stops at 4098 bytes: 16 pieces of 3, 240 of 4 and 618 of 5. Cutting to 4096 removes
  // exactly the last two-byte "é", so the text stays valid UTF-8; half a character would come back
  // as U+FFFD and fail the comparison.
  big.resize(4096);
  for (const std::string& password : {std::string("pässwörd ✓"), std::string("ends with LF\n"), big}) {
    ASSERT_TRUE(store_password("acct-live", "Live é", password));
    // Reads the raw output without the lookup under test, so a change made in storing cannot be
    // hidden by one made in reading.
    const auto looked_up = platform::run_capture("secret-tool", {"lookup", "service", "penwright", "account", "acct-live"});
    ASSERT_TRUE(looked_up);
    EXPECT_EQ(looked_up->output, password);
    EXPECT_EQ(lookup_password("acct-live"), Found(password));
  }
}

TEST_F(SecretServiceLive, FormerNameClearAndNothing) {
  store_raw("tassa", "acct-old", "old secret");
  EXPECT_EQ(lookup_password("acct-old"), Found("old secret"));
  StoredAccount account;
  account.account.id = "acct-old";
  account.account.user = "u";
  account.account.save_password = true;
  RemoteCredentials credentials;
  // The password is both returned and written into the credentials.
  EXPECT_EQ(lookup_saved_password(account, credentials), "old secret");
  EXPECT_EQ(credentials.password, "old secret");

  ASSERT_TRUE(store_password("acct-old", "n", "new secret"));
  EXPECT_EQ(lookup_password("acct-old"), Found("new secret"));
  // Both names have to be empty afterwards: an entry left under the former one would come back
  // through the fallback of lookup_password.
  ASSERT_TRUE(clear_saved_password("acct-old"));
  EXPECT_EQ(lookup_password("acct-old"), Found(std::nullopt));
  // Nothing saved under either name: clearing succeeds.
  EXPECT_TRUE(clear_saved_password("acct-never"));
}

TEST_F(SecretServiceLive, NoBusAndLockedKeyring) {
  {
    // Points at a socket that does not exist; the block's end restores the real address for the
    // steps below.
    EnvOverride bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (*dir_ / "missing-socket").string());
    EXPECT_EQ(lookup_password_in_service("penwright", "a"),
              std::unexpected(std::string("secret-tool: Could not connect: No such file or directory")));
    EXPECT_EQ(store_password("a", "n", "p"),
              std::unexpected(std::string("secret-tool: Could not connect: No such file or directory")));
  }
  ASSERT_TRUE(store_password("acct-locked", "n", "p"));
  // The restart leaves the keyring locked for the rest of the suite, so tests that need to store
  // belong above this one.
  stop(keyring_);
  ASSERT_EQ(start_keyring("another password", false), "");
  // A locked keyring looks like a missing password on lookup, and just the store reports an error.
  EXPECT_EQ(lookup_password("acct-locked"), Found(std::nullopt));
  EXPECT_EQ(store_password("acct-locked", "n", "q"),
            std::unexpected(std::string("secret-tool: Cannot create an item in a locked collection")));
}

}  // namespace
}  // namespace penwright::remote_ui
