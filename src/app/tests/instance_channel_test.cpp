// The single-instance channel over real loopback sockets: hand-off, foreign clients, stale files.
#include <app/instance_channel.hpp>

#include <platform/socket.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace penwright::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A private runtime folder per test process, so the user's own editor is never contacted.
class InstanceChannel : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    runtime_ = fs::temp_directory_path() / ("pw-rt-" + std::to_string(getpid()));
    fs::create_directories(runtime_);
    chmod(runtime_.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    receiver_ = start_instance_listener([] { ++repaints_; });
  }
  static void TearDownTestSuite() {
    receiver_.reset();
    fs::remove_all(runtime_);
  }

  // Waits for the next argument list to reach the "UI thread".
  static std::optional<ArgumentList> next_list(std::chrono::milliseconds within = 3000ms) {
    auto until = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < until) {
      if (auto l = receiver_->try_receive()) return l;
      std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
  }

  static std::pair<std::uint16_t, std::string> file_content() {
    std::ifstream in(*instance_file_path());
    std::uint16_t port;
    std::string token;
    in >> port >> token;
    return {port, token};
  }

  static inline fs::path runtime_;
  static inline std::optional<platform::Receiver<ArgumentList>> receiver_;
  static inline std::atomic<int> repaints_{0};
};

TEST_F(InstanceChannel, InstanceFileIsPrivate) {
  ASSERT_TRUE(receiver_.has_value());
  struct stat st {};
  ASSERT_EQ(stat(instance_file_path()->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto [port, token] = file_content();
  EXPECT_GT(port, 0);
  EXPECT_EQ(token.size(), 32u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST_F(InstanceChannel, HandOffDeliversAbsoluteArguments) {
  int before = repaints_;
  ASSERT_TRUE(hand_off_to_running_instance({"-r", "notes.txt:12", "/abs/x", "-m", "e,3,cleanup,macros.json"}));
  auto list = next_list();
  ASSERT_TRUE(list);
  std::string cwd = fs::current_path().string();
  EXPECT_EQ(*list, (ArgumentList{"-r", cwd + "/notes.txt:12", "/abs/x", "-m", "e,3,cleanup," + cwd + "/macros.json"}));
  // The repaint request follows the send, so it may come a moment after the list.
  auto until = std::chrono::steady_clock::now() + 3000ms;
  while (repaints_.load() <= before && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  EXPECT_GT(repaints_.load(), before);

  ASSERT_TRUE(hand_off_to_running_instance({}));
  EXPECT_EQ(next_list(), ArgumentList{});
}

TEST_F(InstanceChannel, MessageReplacesLineFeeds) {
  EXPECT_EQ(instance_message({"/a\nb", "-q"}), "/a b\n-q\n\n");
}

TEST_F(InstanceChannel, ForeignClientsAreDroppedAndListeningGoesOn) {
  auto [port, token] = file_content();
  {
    auto c = platform::connect_loopback(port, 500ms);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->write_all("0000\n/etc/passwd\n\n"));
    c->set_receive_timeout(3000ms);
    auto reply = c->read_some(16);
    EXPECT_TRUE(reply && reply->empty());  // closed without "ok"
  }
  {
    // CR LF lines from a slow sender that stays within the receive time-out.
    auto c = platform::connect_loopback(port, 500ms);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->write_all(token + "\r\n/one\r"));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(c->write_all("\n\r\n"));
    c->set_receive_timeout(3000ms);
    auto reply = c->read_some(16);
    EXPECT_EQ(reply.value_or(""), "ok\n");
  }
  EXPECT_EQ(next_list(), ArgumentList{"/one"});
  EXPECT_FALSE(receiver_->try_receive());
}

TEST_F(InstanceChannel, SilentClientTimesOutWithoutBlockingLaterOnes) {
  auto [port, token] = file_content();
  auto silent = platform::connect_loopback(port, 500ms);
  ASSERT_TRUE(silent);
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(hand_off_to_running_instance({"/after-silent"}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3500ms);
  EXPECT_EQ(next_list(), ArgumentList{"/after-silent"});
}

// Any local user can connect; idle connections must not make a real start open a second window.
TEST_F(InstanceChannel, IdleConnectionsDoNotHoldUpAHandOff) {
  auto [port, token] = file_content();
  std::vector<platform::Socket> idle;
  for (int i = 0; i < 3; ++i) idle.push_back(platform::connect_loopback(port, 500ms).value());
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(hand_off_to_running_instance({"/while-idle"}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
  EXPECT_EQ(next_list(), ArgumentList{"/while-idle"});
  // More idle connections than the bound: the oldest go, the hand-off still gets through.
  for (int i = 0; i < 10; ++i) idle.push_back(platform::connect_loopback(port, 500ms).value());
  ASSERT_TRUE(hand_off_to_running_instance({"/past-the-bound"}));
  EXPECT_EQ(next_list(), ArgumentList{"/past-the-bound"});
  // Well before its 2-second time-out, the oldest is closed already.
  idle[0].set_receive_timeout(300ms);
  EXPECT_EQ(idle[0].read_some(16).value_or("timed out"), "");
}

TEST_F(InstanceChannel, AWrongTokenIsDroppedAtOnce) {
  auto [port, token] = file_content();
  auto c = platform::connect_loopback(port, 500ms).value();
  ASSERT_TRUE(c.write_all("not-the-token\n"));
  c.set_receive_timeout(1000ms);
  EXPECT_EQ(c.read_some(16).value_or("timed out"), "");
}

// A sender that closed its end before the reply has given up and opens its own window.
TEST_F(InstanceChannel, AHandOffTheSenderGaveUpOnIsNotApplied) {
  auto [port, token] = file_content();
  auto c = platform::connect_loopback(port, 500ms).value();
  int on = 1;
  // Corked, the message and the close leave in one segment, so the listener sees both at once.
  ASSERT_EQ(setsockopt(c.fd(), IPPROTO_TCP, TCP_CORK, &on, sizeof on), 0);
  ASSERT_TRUE(c.write_all(token + "\n/given-up\n\n"));
  c.close();
  ASSERT_TRUE(hand_off_to_running_instance({"/later"}));
  EXPECT_EQ(next_list(), ArgumentList{"/later"});
  EXPECT_FALSE(receiver_->try_receive());
}

TEST_F(InstanceChannel, StaleFileGivesUpQuickly) {
  auto path = *instance_file_path();
  std::string saved;
  std::getline(std::ifstream(path), saved);
  // A port nobody listens on: bind one, note it, close it.
  std::uint16_t dead;
  {
    auto l = platform::LoopbackListener::bind(0);
    ASSERT_TRUE(l);
    dead = l->port();
  }
  std::ofstream(path) << dead << " 0123";
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(hand_off_to_running_instance({"/x"}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 600ms);
  std::ofstream(path) << "garbage";
  EXPECT_FALSE(hand_off_to_running_instance({"/x"}));
  std::ofstream(path) << "70000 abc";
  EXPECT_FALSE(hand_off_to_running_instance({"/x"}));
  // Another process's file is not ours to remove.
  remove_instance_file();
  EXPECT_TRUE(fs::exists(path));
  std::ofstream(path) << saved;
}

}  // namespace
}  // namespace penwright::app
