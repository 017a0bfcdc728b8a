// The fixture of the tests against real FTP servers: the test certificates, made once per
// program, vsftpd with a command log, and accounts for a started server.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <penwright-remote/account.hpp>
#include <penwright-remote/backend.hpp>
#include <penwright-remote/testing/servers.hpp>
#include <platform/testing/support.hpp>

namespace penwright::remote {

using testing::LoopbackServer;

class FtpServers : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    auto made = testing::make_test_certificates();
    if (made) certificates_.emplace(std::move(*made));
    else failure_ = made.error();
  }
  static void TearDownTestSuite() { certificates_.reset(); }
  void SetUp() override { ASSERT_TRUE(certificates_) << failure_; }

  static const testing::TestCertificates& certificates() { return *certificates_; }
  static TlsTrust test_ca() { return {{certificates().ca_der}, true}; }

  // vsftpd logging every command and reply to folder()/vsftpd.log.
  static LoopbackServer vsftpd(std::vector<std::string> options, const char* certificate = nullptr,
                               testing::VsftpdOptions base = {}) {
    options.insert(options.end(), {"xferlog_enable=YES", "xferlog_std_format=NO", "log_ftp_protocol=YES"});
    if (certificate) {
      const auto tls = testing::vsftpd_tls_options(certificates().server(certificate));
      options.insert(options.end(), tls.begin(), tls.end());
    }
    base.options = std::move(options);
    auto server = testing::start_vsftpd(base);
    EXPECT_TRUE(server) << server.error();
    return std::move(*server);
  }

  static Account account(const LoopbackServer& server, Protocol protocol = Protocol::Ftp{}) {
    Account a;
    a.protocol = std::move(protocol);
    a.host = server.address();
    a.port = server.port();
    a.connect_timeout_secs = 5;
    return a;
  }

  static std::string commands(const LoopbackServer& server) {
    std::string sent;
    const std::string log = platform::testing::read_text(server.folder() / "vsftpd.log");
    for (std::size_t at = 0; (at = log.find("FTP command: Client ", at)) != std::string::npos;) {
      const std::size_t open = log.find(", \"", at) + 3, close = log.find('\n', at);
      sent += log.substr(open, close - open - 1) + "\n";
      at = close;
    }
    return sent;
  }

  static inline std::optional<testing::TestCertificates> certificates_;
  static inline std::string failure_;
};

}  // namespace penwright::remote
