// The control connection against a scripted peer: replies, commands, the connect sequence and the
// login, for what no real server sends and where the exact bytes matter.
#include <gtest/gtest.h>

#include <thread>

#include <fmt/format.h>

#include <penwright-remote/connect.hpp>
#include <penwright-remote/ftp.hpp>
#include <penwright-remote/testing/recorder.hpp>

namespace penwright::remote {
namespace {

using namespace std::chrono_literals;
using testing::Recorder;
using testing::Script;

// Drives the FTP client against a recorder that plays scripted server replies and keeps the bytes
// it was sent. A test arms the recorder with a script, runs either the full connect or a bare
// session on a raw socket, then compares the parsed result and the recorded commands. The recorder
// is shared by the tests, so a script has to be armed before the client connects, and the recorded
// bytes are fetched once the conversation is over. One test leaves the recorder out and uses a
// loopback pair, because it needs a peer that floods the client.
class FtpScripted : public ::testing::Test {
protected:
  // Gives null after recording a test failure when the recorder could not be started, so callers
  // check the pointer before using it.
  static Recorder* recorder() {
    auto shared = Recorder::shared();
    if (!shared) ADD_FAILURE() << shared.error();
    return shared.value_or(nullptr);
  }

  // Falls back to an empty host and port 0 without a recorder, which account validation refuses,
  // so no connection is tried. The connect time-out of 5 seconds bounds a test whose peer stays
  // silent.
  static Account account() {
    Account a;
    Recorder* r = recorder();
    a.host = r ? r->address() : "";
    a.port = r ? r->port() : 0;
    a.connect_timeout_secs = 5;
    return a;
  }

  struct Connected {
    RemoteResult<std::unique_ptr<FtpBackend>> session;
    std::string sent;
  };
  // ftp_connect against the peer answering by `script`, and every byte the client sent; the
  // session is quit before the bytes are read.
  static Connected connect(const Script& script, const Account& a, std::optional<std::string> password = std::nullopt) {
    Recorder* r = recorder();
    if (!r || !r->arm(script)) return {std::unexpected(RemoteError::Protocol{"the recorder does not answer"}), ""};
    auto session = ftp_connect(a, Credentials{password, std::nullopt, std::nullopt}, {});
    // Only a successful connect is quit here. A failed one has already decided for itself whether
    // to send QUIT, and the failure cases check that choice in the recorded bytes.
    if (session) ftp_quit(**session);
    return {std::move(session), r->received().value_or("(no connection)")};
  }

  // A bare session on a connection to the peer, for reading replies.
  static std::unique_ptr<FtpBackend> session_on(const Script& script) {
    Recorder* r = recorder();
    if (!r || !r->arm(script)) return nullptr;
    // Connecting directly skips the greeting and the login, so the first bytes of the script are
    // still unread when the test asks for a reply.
    auto socket = connect_direct(r->address(), r->port(), 5s);
    if (!socket) return nullptr;
    (void)socket->set_receive_timeout(5s);
    auto session = std::make_unique<FtpBackend>();
    session->control = FtpStream(std::move(*socket));
    return session;
  }

};

// The brackets make leading and trailing blanks in the text visible, as in "220 [\tx]", and tell
// an empty text from a missing one.
std::string outcome(const RemoteResult<FtpReply>& reply) {
  if (!reply) return format_remote_error(reply.error());
  return fmt::format("{} [{}]", reply->code, reply->text);
}

TEST_F(FtpScripted, Replies) {
  // Blanks and dashes after the code are stripped on the first line, so "220 - -hi there" yields
  // "hi there", but a tab directly after the code stays. A multi-line reply ends at a line with
  // the same code followed by a space or nothing; "230-more", " 230 not the end" and "2301 no" are
  // therefore kept whole as text. Bytes that are not UTF-8 become replacement characters. Code 421
  // is turned into a lost connection whatever was being waited for.
  const std::pair<std::string, std::string> cases[] = {
      {"220 ready\n", "220 [ready]"},
      {"220 ready\r\r\r\n", "220 [ready]"},
      {"220 - -hi there\r\n", "220 [hi there]"},
      {"220-- -hi\r\n220-more\r\n220 end\r\n", "220 [hi\n220-more\nend]"},
      {"220\tx\r\n", "220 [\tx]"},
      {"211-Features:\r\n MLST size*;\r\n SIZE\r\n211 End\r\n", "211 [Features:\n MLST size*;\n SIZE\nEnd]"},
      {"230-Welcome\r\n230-more\r\n230\r\n", "230 [Welcome\n230-more\n]"},
      {"230-a\r\n 230 not the end\r\n2301 no\r\n230  \xc2\xa0" "done\r\n", "230 [a\n 230 not the end\n2301 no\ndone]"},
      {"220 \xff\xc3(\r\n", "220 [\xef\xbf\xbd\xef\xbf\xbd(]"},
      {"22\r\n", "Protocol error: unexpected reply: 22"},
      {"\r\n", "Protocol error: unexpected reply: "},
      {"2x0 no\r\n", "Protocol error: unexpected reply: 2x0 no"},
      {"421 Too many users.  \r\n", "The connection was lost: Too many users."},
      {"220-unfinished\r\n", "The connection was lost: the server closed the connection"},
      {"", "The connection was lost: the server closed the connection"},
      {std::string(64 * 1024 + 1, 'x') + "\r\n", "Protocol error: the server's reply is too long"},
      {std::string(70 * 1024, 'x'), "Protocol error: the server's reply is too long"},
  };
  for (const auto& [bytes, expected] : cases) {
    auto session = session_on(Script().send(bytes));
    ASSERT_TRUE(session);
    EXPECT_EQ(outcome(ftp_read_reply(*session)), expected) << bytes.substr(0, 40);
    // After a lost connection or an oversized reply the position in the stream is no longer
    // usable, so the reader must have closed it. A merely malformed reply is not held to this
    // here.
    if (expected.starts_with("The connection was lost") || expected.ends_with("too long")) {
      EXPECT_TRUE(session->control.is_closed()) << bytes.substr(0, 40);
    }
    (void)recorder()->received();
  }
}

TEST_F(FtpScripted, ReplyCapsAndClosedConnections) {
  std::string many = "211-start\r\n";
  // No single line is long: 10000 lines of 7 bytes come to 70000 bytes. This shows that the limit
  // covers the reply as a whole, not just each line.
  for (int i = 0; i < 10000; ++i) many += " line\r\n";
  auto session = session_on(Script().send(many + "211 End\r\n"));
  ASSERT_TRUE(session);
  EXPECT_EQ(outcome(ftp_read_reply(*session)), "Protocol error: the server's reply is too long");
  EXPECT_TRUE(session->control.is_closed());
  // Once the stream is closed, sending and reading both answer with an error from the session
  // itself instead of touching a socket.
  EXPECT_EQ(ftp_send(*session, "NOOP"), std::unexpected(RemoteError::ConnectionLost{"the connection is closed"}));
  EXPECT_EQ(outcome(ftp_read_reply(*session)), "The connection was lost: the connection is closed");
  (void)recorder()->received();

  // Lines already received are still read after the server has gone.
  session = session_on(Script().send("200 a\r\n200 b\r\n"));
  ASSERT_TRUE(session);
  EXPECT_EQ(outcome(ftp_read_reply(*session)), "200 [a]");
  // Both replies arrived together and the first read took them in. Replacing the stream with an
  // empty one leaves the second reply in the session's own buffer, from which it must still be
  // served before the closed stream is reported.
  session->control = FtpStream();
  EXPECT_EQ(outcome(ftp_read_reply(*session)), "200 [b]");
  (void)recorder()->received();
}

TEST_F(FtpScripted, CommandsWithLineBreaksAreRefused) {
  auto session = session_on(Script().until("\r\n"));
  ASSERT_TRUE(session);
  // A line break inside a command would reach the server as a second command. A lone carriage
  // return or line feed is refused as well as the pair.
  for (const char* command : {"CWD a\r\nDELE b", "CWD a\nb", "CWD a\r"})
    EXPECT_EQ(ftp_send(*session, command), std::unexpected(RemoteError::Protocol{"a command cannot contain a line break"}));
  EXPECT_TRUE(ftp_send(*session, "NOOP"));
  // The recorder holds nothing but NOOP, which proves that the refused commands were rejected
  // before any of their bytes were written.
  EXPECT_EQ(recorder()->received(), "NOOP\r\n");
}

TEST_F(FtpScripted, ConnectSequence) {
  // Each until and send pair waits for one command line and then answers it, so the replies must
  // stand in the order in which the client sends USER, PASS, FEAT, SYST, CWD and QUIT.
  auto anonymous = connect(Script()
                               .send("220 hi\r\n").until("\r\n").send("331 Please specify the password.\r\n")
                               .until("\r\n").send("230 Login successful.\r\n")
                               .until("\r\n").send("211-Features:\r\n211-SIZE\r\n 211-MDTM\r\n211 End\r\n")
                               .until("\r\n").send("215 Windows_NT\r\n")
                               .until("\r\n").send("250 ok\r\n")
                               .until("\r\n").send("221 Goodbye.\r\n"),
                           [] {
                             Account a = account();
                             a.initial_remote_dir = "/pub dir";
                             return a;
                           }());
  ASSERT_TRUE(anonymous.session) << format_remote_error(anonymous.session.error());
  // An anonymous login needs no password from the caller: when the server asks, a fixed one is
  // sent. The folder is passed with its space and without quotes, since the command's argument
  // runs to the end of the line.
  EXPECT_EQ(anonymous.sent, "USER anonymous\r\nPASS visitor01@\r\nFEAT\r\nSYST\r\nCWD /pub dir\r\nQUIT\r\n");
  const FtpBackend& s = **anonymous.session;
  EXPECT_FALSE(s.has_size || s.has_mdtm || s.has_mlst || s.has_utf8) << "repeated codes name no feature";
  EXPECT_TRUE(s.windows_server);
  EXPECT_TRUE(s.control.is_closed());

  // A 230 straight after USER means the login is complete, so PASS is left out. Offering UTF8 in
  // the feature list adds OPTS UTF8 ON between FEAT and SYST.
  auto features = connect(Script()
                              .send("220 hi\r\n").until("\r\n").send("230 in\r\n")
                              .until("\r\n").send("211-feats\r\n mlst type*;size*;\r\n  size \r\n MDTM extra\r\n utf8\r\n211 End\r\n")
                              .until("\r\n").send("200 ok\r\n")
                              .until("\r\n").send("500 no SYST for Windows\r\n")
                              .until("\r\n").send("221 bye\r\n"),
                          account());
  ASSERT_TRUE(features.session) << format_remote_error(features.session.error());
  EXPECT_EQ(features.sent, "USER anonymous\r\nFEAT\r\nOPTS UTF8 ON\r\nSYST\r\nQUIT\r\n");
  const FtpBackend& f = **features.session;
  // Feature names match without regard to case or surrounding blanks, and MLST may carry its fact
  // list. The Windows flag comes from the text alone: here it is found in a 500 reply.
  EXPECT_TRUE(f.has_mlst && f.has_size && f.has_utf8 && f.windows_server);
  // "MDTM extra" is not the bare feature name and so does not count as MDTM.
  EXPECT_FALSE(f.has_mdtm);

  auto no_feat = connect(Script()
                             .send("220 hi\r\n").until("\r\n").send("230 in\r\n")
                             .until("\r\n").send("500 FEAT not understood\r\n")
                             .until("\r\n").send("215 UNIX Type: L8\r\n")
                             .until("\r\n").send("221 bye\r\n"),
                         account());
  ASSERT_TRUE(no_feat.session);
  EXPECT_EQ(no_feat.sent, "USER anonymous\r\nFEAT\r\nSYST\r\nQUIT\r\n");
  const FtpBackend& n = **no_feat.session;
  // A server that refuses FEAT is assumed to know SIZE and MDTM, which are simply tried later,
  // while MLST and UTF8 stay off because they have to be announced.
  EXPECT_TRUE(n.has_size && n.has_mdtm);
  EXPECT_FALSE(n.has_mlst || n.has_utf8 || n.windows_server);
}

TEST_F(FtpScripted, ConnectFailures) {
  const auto user = [](std::string name) {
    Account a = account();
    a.user = std::move(name);
    return a;
  };
  const auto in_dir = [](std::string dir) {
    Account a = account();
    a.initial_remote_dir = std::move(dir);
    return a;
  };
  const auto explicit_tls = [] {
    Account a = account();
    a.protocol = Protocol::FtpsExplicit{true};
    return a;
  };
  // One failed connect: what the peer plays, the account and password used, then the expected
  // error text and the exact bytes the client sent before giving up.
  struct Case {
    Script script;
    Account account;
    std::optional<std::string> password;
    std::string error;
    std::string sent;
  };
  // QUIT is sent when the server is still there and talking in step, as after a refused login or
  // folder. It is left out after a 421, a closed connection, or stray bytes before TLS. Those
  // bytes arrived in clear text, and keeping them would let them pass as replies from the
  // encrypted session. "Anonymous" with a capital is an ordinary user and needs a password. On CWD
  // a 550 means not found, while a 450 remains a protocol error.
  const Case cases[] = {
      {Script().send("120 ready in 5 minutes\r\n"), account(), {}, "Could not connect: the server is not ready: ready in 5 minutes",
       "QUIT\r\n"},
      {Script().send("421 Too many connections \r\n").until("QUIT\r\n"), account(), {}, "The connection was lost: Too many connections", ""},
      // The peer closes once it has read USER: closing with unread bytes would reset the connection.
      {Script().send("220 hi\r\n").until("\r\n"), account(), {}, "The connection was lost: the server closed the connection",
       "USER anonymous\r\n"},
      {Script().send("220 hi\r\n").until("\r\n").send("331 pw\r\n"), user("Anonymous"), {},
       "Authentication failed: a password is required", "USER Anonymous\r\nQUIT\r\n"},
      {Script().send("220 hi\r\n").until("\r\n").send("331 pw\r\n").until("\r\n").send("530 Login incorrect. \r\n"),
       user("bob"), "s3cret", "Authentication failed: Login incorrect.", "USER bob\r\nPASS s3cret\r\nQUIT\r\n"},
      {Script().send("220 hi\r\n").until("\r\n").send("331 pw\r\n").until("\r\n").send("332 need account\r\n"), user("bob"),
       "s3cret", "Authentication failed: need account", "USER bob\r\nPASS s3cret\r\nQUIT\r\n"},
      {Script().send("220 hi\r\n").until("\r\n").send("530 This FTP server is anonymous only.\r\n"), user("bob"), {},
       "Authentication failed: This FTP server is anonymous only.", "USER bob\r\nQUIT\r\n"},
      {Script().send("220 hi\r\n").until("\r\n").send("331 pw\r\n").until("\r\n").send("500 what\r\n"), user("bob"), "pw",
       "Protocol error: login: what", "USER bob\r\nPASS pw\r\nQUIT\r\n"},
      {Script().send("220 hi\r\n").until("\r\n").send("230 in\r\n").until("\r\n").send("500 no\r\n")
           .until("\r\n").send("500 no\r\n").until("\r\n").send("550 No such folder.\r\n"),
       in_dir("/gone"), {}, "/gone was not found on the server", "USER anonymous\r\nFEAT\r\nSYST\r\nCWD /gone\r\nQUIT\r\n"},
      {Script().send("220 hi\r\n").until("\r\n").send("230 in\r\n").until("\r\n").send("500 no\r\n")
           .until("\r\n").send("500 no\r\n").until("\r\n").send("450 busy\r\n"),
       in_dir("/x"), {}, "Protocol error: CWD: busy", "USER anonymous\r\nFEAT\r\nSYST\r\nCWD /x\r\nQUIT\r\n"},
      {Script().send("220 hi\r\n").until("\r\n").send("500 AUTH not understood\r\n"), explicit_tls(), {},
       "Not supported by this server: the server does not offer AUTH TLS (AUTH not understood)", "AUTH TLS\r\nQUIT\r\n"},
      {Script().send("220 hi\r\n").until("\r\n").send("234 go ahead\r\nearly"), explicit_tls(), {},
       "Protocol error: unexpected data before the TLS handshake", "AUTH TLS\r\n"},
  };
  for (const auto& c : cases) {
    // The peer stays for the QUIT when one is due, and records it.
    Script script = c.script;
    if (c.sent.ends_with("QUIT\r\n")) script.until("QUIT\r\n");
    auto connected = connect(script, c.account, c.password);
    ASSERT_FALSE(connected.session) << c.error;
    EXPECT_EQ(format_remote_error(connected.session.error()), c.error);
    EXPECT_EQ(connected.sent, c.sent) << c.error;
  }
  Account invalid = account();
  invalid.host = "";
  // Account validation comes first, so a bad host is reported as a connect error although no
  // script is armed and no peer is involved.
  EXPECT_EQ(ftp_connect(invalid, {}, {}), std::unexpected(RemoteError::Connect{"Enter a host name"}));
}

TEST_F(FtpScripted, AbortReadsTwoRepliesAndRestoresTheTimeOut) {
  auto session = session_on(Script().until("ABOR\r\n").send("426 aborted\r\n226 done\r\n").until("NOOP\r\n").send("200 ok\r\n"));
  ASSERT_TRUE(session);
  // A server answers ABOR during a transfer twice: 426 for the transfer and 226 for the abort.
  // Both must be consumed here; otherwise the 226 would be taken as the answer to the NOOP that
  // follows.
  ftp_abort_transfer(*session, FtpStream());
  EXPECT_EQ(outcome(ftp_command(*session, "NOOP")), "200 [ok]");
  // The session was opened with 5 seconds. The abort may wait with another time-out but must put
  // this one back, or later commands would run with the wrong limit.
  EXPECT_EQ(session->control.socket().receive_timeout(), std::optional(std::optional<std::chrono::nanoseconds>(5s)));
  (void)recorder()->received();
}

// The drain takes at most 64 reads of 4096 bytes, 262144 in all, while the peer offers 4 MiB.
// Without such a bound, a peer that goes on sending could hold the client for as long as it liked.
TEST(FtpStreams, DrainStopsAfter64ReadsOfAPeerThatKeepsSending) {
  auto listener = platform::LoopbackListener::bind(0);
  ASSERT_TRUE(listener);
  auto client = platform::connect_loopback(listener->port(), 5000ms);
  ASSERT_TRUE(client);
  auto server = listener->accept();
  ASSERT_TRUE(server);
  // More than 64 reads of 4096 bytes can take; the writer stops when the client closes.
  std::thread writer([&] { (void)server->write_all(std::string(4 << 20, 'x')); });
  FtpStream stream(std::move(*client));
  stream_drain(stream);
  const auto more = stream.socket().read_some(1);
  EXPECT_TRUE(more && more->size() == 1) << "the peer was still sending";
  // Assigning an empty stream closes the client's socket, which makes the blocked write fail. It
  // has to come before the join, or the writer could wait for a reader that no longer reads.
  stream = FtpStream();
  writer.join();
}

TEST_F(FtpScripted, BackendCommandReplies) {
  // The replies are used up strictly in order, one per command. Adding or moving a call below
  // means doing the same with its reply here and with the command in the expected log at the end.
  auto session = session_on(Script()
                                .until("\r\n").send("257 \"/a\"\"b\"\"\" is the current directory\r\n")
                                .until("\r\n").send("257 no quote \r\n")
                                .until("\r\n").send("200 Binary\r\n")
                                .until("\r\n").send("213 1,024\r\n")
                                .until("\r\n").send("550 No such file\r\n")
                                .until("\r\n").send("550 No such file\r\n")
                                .until("\r\n").send("213 20240102030405\r\n")
                                .until("\r\n").send("350 Ready\r\n")
                                .until("\r\n").send("553 Not allowed \r\n")
                                .until("\r\n").send("250 Odd\r\n")
                                .until("\r\n").send("550 Exists\r\n")
                                .until("\r\n").send("221 Bye\r\n"));
  ASSERT_TRUE(session);
  FtpBackend& s = *session;
  // Inside the quoted path a doubled quote stands for one quote, so the reply's "/a\"\"b\"\"\"
  // reads as /a\"b\" and the text after the closing quote is dropped.
  EXPECT_EQ(s.current_dir(), "/a\"b\"");
  EXPECT_EQ(s.current_dir(), std::unexpected(RemoteError::Protocol{"PWD: no quote"}));
  EXPECT_EQ(s.stat("x"), std::unexpected(RemoteError::NotFound{"x"})) << "1,024 is no size";
  // A refused SIZE alone leaves the size unknown. The time 20240102030405 is read as UTC, which is
  // 1704164645 seconds after the start of 1970.
  EXPECT_EQ(s.stat("y"), (RemoteStat{std::nullopt, RemoteTime(std::chrono::seconds(1704164645))}));
  EXPECT_EQ(s.rename("a", "b"), std::unexpected(RemoteError::Protocol{"RNTO: Not allowed"}));
  // RNFR must be answered with 350. The 250 is a success code but not the expected one, so RNTO is
  // never sent, as the log shows.
  EXPECT_EQ(s.rename("a", "b"), std::unexpected(RemoteError::Protocol{"RNFR: Odd"}));
  EXPECT_EQ(s.make_dir("d"), std::unexpected(RemoteError::Protocol{"MKD: Exists"}));
  s.close();
  // Closing twice is allowed, and the second call sends nothing: the log ends with a single QUIT.
  s.close();
  EXPECT_EQ(s.list_dir(""), std::unexpected(RemoteError::ConnectionLost{"the connection is closed"}));
  EXPECT_EQ(recorder()->received(), "PWD\r\nPWD\r\nTYPE I\r\nSIZE x\r\nMDTM x\r\nSIZE y\r\nMDTM y\r\nRNFR a\r\nRNTO b\r\n"
                                    "RNFR a\r\nMKD d\r\nQUIT\r\n");
}

}  // namespace
}  // namespace penwright::remote
