// The display texts of the errors, child paths, account validation and default ports.
#include <gtest/gtest.h>

#include <penwright-remote/account.hpp>
#include <penwright-remote/backend.hpp>

namespace penwright::remote {
namespace {

// Pins the exact wording shown for remote errors and checks three small helpers: joining a folder
// and a name, finding the first problem in an account, and picking a port for a protocol. Nothing
// here opens a connection; each test feeds plain values in and compares strings or numbers. The
// tests share no state and can run in any order. The expected texts are compared whole, so
// changing one character of a message means changing it here too.
TEST(RemoteError, DisplayTexts) {
  // Rows stand in the order in which the kinds are declared in the error variant, since the loop
  // compares each row's position with the variant index. A new kind goes in at its own place, not
  // at the end.
  const std::pair<RemoteError, const char*> cases[] = {
      {RemoteError::Connect{"h: x"}, "Could not connect: h: x"},
      {RemoteError::Auth{"bad"}, "Authentication failed: bad"},
      {RemoteError::Listing{"l"}, "Could not list the folder: l"},
      {RemoteError::Certificate{"c"}, "The server's certificate was rejected: c"},
      {RemoteError::UnknownHostKey{"example.org", 2222, "ssh-ed25519", "SHA256:abc"},
       "The host key of example.org:2222 is not known (ssh-ed25519 SHA256:abc). Check the fingerprint before "
       "accepting it."},
      {RemoteError::HostKeyChanged{"h", 22, "SHA256:old", "SHA256:new"},
       "The host key of h:22 has CHANGED (expected SHA256:old, got SHA256:new). This can mean someone is "
       "intercepting the connection. The connection was refused."},
      {RemoteError::Transfer{"t"}, "The transfer failed: t"},
      {RemoteError::Cancelled{}, "Cancelled"},
      {RemoteError::ConnectionLost{"the connection is closed"}, "The connection was lost: the connection is closed"},
      {RemoteError::ChangedOnServer{"/a b"}, "/a b changed on the server since it was opened"},
      {RemoteError::NotFound{"/x/{}"}, "/x/{} was not found on the server"},
      {RemoteError::NotSupported{"n"}, "Not supported by this server: n"},
      {RemoteError::Protocol{"p"}, "Protocol error: p"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].first.kind.index(), i) << "declared order";
    EXPECT_EQ(format_remote_error(cases[i].first), cases[i].second);
  }
  // The overload with a second argument appends to the string it is given, so a caller can put its
  // own lead before the error text without a temporary.
  std::string sink = "Lead: ";
  format_remote_error(RemoteError::Cancelled{}, sink);
  EXPECT_EQ(sink, "Lead: Cancelled");
}

// The join adds one slash only when the folder is neither empty nor already ends in one. Dots and
// doubled slashes stay as they are: "/srv" with "/a" gives "/srv//a", because only the folder's
// end is looked at.
TEST(RemoteChildPath, JoinsWithoutNormalising) {
  EXPECT_EQ(remote_child_path("", "a.txt"), "a.txt");
  EXPECT_EQ(remote_child_path("/", "a.txt"), "/a.txt");
  EXPECT_EQ(remote_child_path("/srv", "a.txt"), "/srv/a.txt");
  EXPECT_EQ(remote_child_path("/srv/", "a.txt"), "/srv/a.txt");
  EXPECT_EQ(remote_child_path("/srv", "/a"), "/srv//a");
  EXPECT_EQ(remote_child_path("a/..", "."), "a/../.");
}

TEST(ValidateAccount, FirstProblemInOrder) {
  // Starts from a default account with a good host, so each case shows the effect of the one or
  // two fields it changes. A missing problem is turned into "valid" to let both outcomes be
  // compared as text.
  const auto with = [](auto change) {
    Account a;
    a.host = "example.org";
    change(a);
    return validate_account(a).value_or("valid");
  };
  struct Case {
    std::string host;
    const char* problem;
  };
  // Unicode white space, which isspace misses beyond ASCII.
  const Case hosts[] = {
      {"", "Enter a host name"},
      {"   ", "Enter a host name"},
      {"\u3000\u00a0\u2028", "Enter a host name"},
      {"host ", "The host name cannot contain spaces"},
      {"\thost", "The host name cannot contain spaces"},
      {"ho\u00a0st", "The host name cannot contain spaces"},
      {"ho\u0085st", "The host name cannot contain spaces"},
      {"ho\u1680st", "The host name cannot contain spaces"},
      {"ho\u200ast", "The host name cannot contain spaces"},
      {"ho\u202fst", "The host name cannot contain spaces"},
      {"ho\u205fst", "The host name cannot contain spaces"},
      {"ho\u3000st", "The host name cannot contain spaces"},
      {"ho\u200bst", "valid"},  // zero width space is no white space
      {"h\xc2", "valid"},       // a cut sequence is no white space either
      {"\x85", "valid"},        // nor a stray continuation byte
      {"::1", "valid"},
  };
  // A host made up only of white space counts as empty, while white space anywhere in a longer
  // host, even at its ends, is refused rather than trimmed.
  for (const auto& [host, problem] : hosts) EXPECT_EQ(with([&](Account& a) { a.host = host; }), problem) << host;

  EXPECT_EQ(with([](Account& a) { a.port = 0; }), "The port must be between 1 and 65535");
  EXPECT_EQ(with([](Account& a) { a.port = 65535; }), "valid");
  // A default account speaks FTP, so this one has two problems; the empty key path is reported
  // before the unsuitable kind of login. With a path given, the next case gets as far as the
  // protocol check.
  EXPECT_EQ(with([](Account& a) { a.auth = Auth::KeyFile{""}; }), "Choose a key file");
  EXPECT_EQ(with([](Account& a) { a.auth = Auth::KeyFile{"/k"}; }), "FTP accounts use password authentication");
  EXPECT_EQ(with([](Account& a) { a.protocol = Protocol::Sftp{}; a.auth = Auth::Agent{}; }), "valid");
  EXPECT_EQ(with([](Account& a) { a.protocol = Protocol::FtpsExplicit{true}; a.auth = Auth::Agent{}; }),
            "FTP accounts use password authentication");
  EXPECT_EQ(with([](Account& a) { a.protocol = Protocol::Sftp{}; a.auth = Auth::KeyFile{""}; }), "Choose a key file");
  // Nothing else is checked: no user, no proxy host.
  EXPECT_EQ(with([](Account& a) { a.proxy = Proxy{}; }), "valid");
  // The host is checked before the port, so a form with both wrong asks for the host first.
  EXPECT_EQ(with([](Account& a) { a.host = " "; a.port = 0; }), "Enter a host name");
}

// Explicit FTPS shares port 21 with plain FTP because it starts in clear text and upgrades with
// AUTH TLS; implicit FTPS starts with TLS and so has its own port.
TEST(DefaultPort, PerProtocol) {
  EXPECT_EQ(default_port(Protocol::Ftp{}), 21);
  EXPECT_EQ(default_port(Protocol::FtpsExplicit{false}), 21);
  EXPECT_EQ(default_port(Protocol::FtpsImplicit{}), 990);
  EXPECT_EQ(default_port(Protocol::Sftp{}), 22);
}

}  // namespace
}  // namespace penwright::remote
