#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include <platform/print_system.hpp>
#include <platform/testing/cups_server.hpp>
#include <platform/testing/env_var.hpp>

namespace {

using platform::testing::CupsServer;

// One cupsd for the whole binary: it takes a moment to start.
CupsServer* server() {
  static std::unique_ptr<CupsServer> s = [] {
    auto started = CupsServer::start();
    if (!started) ADD_FAILURE() << started.error();
    return started ? std::move(*started) : nullptr;
  }();
  return s.get();
}

class PrintSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto why = CupsServer::unavailable_reason(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_NE(server(), nullptr);
    static const bool queues = [] {
      const auto out = server()->folder() / "out";
      return server()->add_file_queue("pwt_file", out / "file.pdf").has_value() &&
             server()->add_file_queue("pwt_other", out / "other.pdf").has_value() &&
             server()->run_client("lpadmin", {"-d", "pwt_other"}).has_value();
    }();
    ASSERT_TRUE(queues);
    cups = platform::make_cups_print_system(server()->server());
  }
  std::unique_ptr<platform::PrintSystem> cups;
};

std::vector<std::string> words_of(const std::string& text, std::size_t column) {
  std::vector<std::string> out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string word;
    for (std::size_t i = 0; i <= column && fields >> word; ++i)
      if (i == column) out.push_back(word);
  }
  return out;
}

TEST_F(PrintSystemTest, PrintersAndDefaultAreLpstats) {
  const auto printers = cups->printers();
  ASSERT_TRUE(printers) << printers.error();
  std::vector<std::string> names;
  for (const auto& p : *printers) {
    names.push_back(p.name);
    EXPECT_EQ(p.server, server()->server());
  }
  std::ranges::sort(names);
  auto lpstat = words_of(*server()->run_client("lpstat", {"-e"}), 0);
  std::ranges::sort(lpstat);
  EXPECT_EQ(names, lpstat);

  // The server's default, as lpstat reads it when no variable names one.
  const platform::testing::EnvVar lpdest("LPDEST", nullptr), printer("PRINTER", nullptr);
  const auto chosen = cups->default_printer();
  ASSERT_TRUE(chosen) << chosen.error();
  // "system default destination: NAME"
  EXPECT_EQ(chosen->value_or(""), words_of(*server()->run_client("lpstat", {"-d"}), 3).at(0));
}

TEST_F(PrintSystemTest, AttributesSizeEveryMediumAsIpptoolListsThem) {
  const auto attributes = cups->attributes("pwt_file");
  ASSERT_TRUE(attributes) << attributes.error();
  const auto ipptool = server()->run_client(
      "ipptool", {"-t", "-v", "ipp://" + server()->server() + "/printers/pwt_file", "get-printer-attributes.test"});
  ASSERT_TRUE(ipptool) << ipptool.error();
  const auto at = ipptool->find("media-supported (");
  ASSERT_NE(at, std::string::npos);
  const auto from = ipptool->find("= ", at) + 2;
  std::istringstream listed(ipptool->substr(from, ipptool->find('\n', from) - from));
  std::vector<std::string> expected, ours;
  for (std::string word; std::getline(listed, word, ',');)
    if (!word.starts_with("custom_m")) expected.push_back(word);
  for (const auto& m : attributes->media) ours.push_back(m.keyword);
  EXPECT_EQ(ours, expected);
  const auto a4 = std::ranges::find(attributes->media, std::string("iso_a4_210x297mm"), &platform::MediaRecord::keyword);
  ASSERT_NE(a4, attributes->media.end());
  EXPECT_EQ(a4->width_um, 210000U);
  EXPECT_EQ(a4->height_um, 297000U);
  EXPECT_FALSE(attributes->media_margins.empty());
  EXPECT_TRUE(attributes->copies_max.has_value());
  EXPECT_FALSE(attributes->print_color_mode.supported.empty());
}

TEST_F(PrintSystemTest, FailuresNameTheServerOrTheQueue) {
  const auto missing = cups->attributes("pwt_none");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "the printer is not available: pwt_none (reopen Print to refresh the list)");

  // A port nothing listens on: the server's own address is taken for the test and given back.
  auto dead = platform::make_cups_print_system("127.0.0.1:1");
  const auto none = dead->printers();
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().starts_with("CUPS does not answer at 127.0.0.1:1: ")) << none.error();
}

}  // namespace
