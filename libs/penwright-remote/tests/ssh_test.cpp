// The SSH connection against OpenSSH's sshd: host keys as ssh-keygen and ssh-keyscan see them,
// changed keys, every login method with its refusals, time-outs, a SOCKS5 proxy and the driver.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include <fmt/format.h>
#include <libssh/libssh.h>

#include <penwright-remote/account_json.hpp>
#include <penwright-remote/known_hosts.hpp>
#include <penwright-remote/ssh.hpp>
#include <penwright-remote/testing/ssh_script.hpp>
#include <penwright-remote/testing/sshd.hpp>
#include <platform/io_error.hpp>
#include <platform/process.hpp>
#include <platform/testing/support.hpp>

#include "penwright_remote_ssh_tests_paths.hpp"

namespace penwright::remote {

// Has to be in the namespace of RemoteError, not in the unnamed one, for gtest to find it.
void PrintTo(const RemoteError& error, std::ostream* out) { *out << format_remote_error(error); }

namespace {

using namespace std::chrono_literals;
using platform::testing::read_text;
using platform::testing::TempDir;
using testing::LoopbackServer;

// The one answer for every login the server turns down. The tests compare the whole error, so a
// wrong password, an unknown key and an empty agent have to read the same.
const RemoteError rejected = RemoteError::Auth{"the server rejected the user name or credentials"};

// A program that cannot be run is recorded as a failure, and the caller goes on with an empty
// string.
std::string run(const std::string& program, std::vector<std::string> args) {
  auto out = testing::run_program(program, std::move(args));
  EXPECT_TRUE(out) << out.error();
  return out.value_or("");
}

// The SHA256 fingerprint ssh-keygen -lf prints for a public key file.
std::string keygen_fingerprint(const std::filesystem::path& pub) {
  // The fingerprint is the second field. In "256 SHA256:abc me (ED25519)" the first space is at 3,
  // so the field starts at 4 and runs to the space at 14. Empty output gives an empty string: npos
  // + 1 wraps round to 0.
  const std::string out = run("/usr/bin/ssh-keygen", {"-lf", pub.string()});
  const std::size_t from = out.find(' ') + 1;
  return out.substr(from, out.find(' ', from) - from);
}

// The five seconds bound a connection that hangs; tests that need another limit or a proxy change
// the account afterwards.
Account account(const LoopbackServer& server, const std::string& user, Auth auth = Auth::Password{}) {
  Account a;
  a.protocol = Protocol::Sftp{};
  a.host = server.address();
  a.port = server.port();
  a.user = user;
  a.auth = std::move(auth);
  a.connect_timeout_secs = 5;
  return a;
}

// Can be streamed into any assertion, whatever the outcome: error() may not be called on a result
// that holds a value.
std::string error_text(const RemoteResult<std::unique_ptr<SshSession>>& result) {
  return result ? std::string("connected") : format_remote_error(result.error());
}

class Ssh : public ::testing::Test {
protected:
  void SetUp() override {
    // The user comes with a password only where one could be set up, so tests of password logins
    // must look at it first.
    auto user = testing::ssh_test_user();
    ASSERT_TRUE(user) << user.error();
    user_ = *user;
  }

  // sshd whose authorized keys are `keys` (public key files).
  LoopbackServer sshd(std::vector<std::string> types, const std::vector<std::filesystem::path>& keys = {},
                      std::vector<std::string> options = {}, std::optional<std::uint16_t> port = std::nullopt) {
    std::string authorized;
    // Each .pub file is a complete line, so joining them gives an authorized keys file. With no
    // keys the text is empty and no key can log in.
    for (const auto& key : keys) authorized += read_text(key.string() + ".pub");
    // A fixed port lets a test put a second server where an earlier one stood.
    auto server = testing::start_sshd({std::move(types), port, authorized, std::move(options)});
    EXPECT_TRUE(server) << server.error();
    return std::move(*server);
  }

  // Returns the path of the private key; sshd() and others find the public half beside it, under
  // the same name with .pub added.
  std::filesystem::path key(const std::string& name, const std::string& type, const std::string& passphrase = "") {
    auto made = testing::make_key_pair(dir_.path(), name, type, passphrase);
    EXPECT_TRUE(made) << made.error();
    return made.value_or("");
  }

  // Connects with an Ed25519 key, accepting the server's key whatever it is.
  void trust(const LoopbackServer& server, const std::filesystem::path& known) {
    // Meant to fail: the host key is checked before the login, so an empty `known` ends the
    // attempt there and the choice of Auth::Agent does not matter. The error supplies the
    // fingerprint.
    const auto first = ssh_connect(account(server, user_.name, Auth::Agent{}), {}, known);
    ASSERT_FALSE(first);
    const auto* unknown = first.error().as<RemoteError::UnknownHostKey>();
    ASSERT_TRUE(unknown) << error_text(first);
    Credentials accept{.accepted_fingerprint = unknown->fingerprint};
    // Puts the key on record without logging in, so that later connections with the same file need
    // no accepted fingerprint. The key is read from the server's Ed25519 file, so the server must
    // have one of that type. A failed assertion here leaves only this helper, not the test that
    // called it.
    ASSERT_TRUE(check_host_key(KnownHosts{known}, server.address(), server.port(),
                               *parse_public_key(read_text(server.folder() / "ssh_host_ed25519_key.pub")), unknown->fingerprint));
  }

  TempDir dir_;
  testing::SshUser user_;
};

TEST_F(Ssh, HostKeysAsOpenSshSeesThem) {
  const auto login = key("login", "ed25519");
  for (const std::string type : {"ed25519", "ecdsa", "rsa"}) {
    const auto server = sshd({type}, {login});
    // A file for each type, so that an entry learnt in one round cannot help or hinder the next.
    const auto known = dir_ / ("known_" + type);
    const Account a = account(server, user_.name, Auth::KeyFile{login.string()});
    const auto pub = server.folder() / fmt::format("ssh_host_{}_key.pub", type);
    const std::string fingerprint = keygen_fingerprint(pub);

    // With no fingerprint accepted, the attempt stops at the unknown key and reports all that a
    // user needs to decide: host, port, key type and fingerprint.
    const auto first = ssh_connect(a, {}, known);
    ASSERT_FALSE(first) << type;
    const auto* unknown = first.error().as<RemoteError::UnknownHostKey>();
    ASSERT_TRUE(unknown) << error_text(first);
    EXPECT_EQ(unknown->fingerprint, fingerprint) << type;
    EXPECT_EQ(unknown->host, "127.0.0.1");
    EXPECT_EQ(unknown->port, server.port());
    EXPECT_EQ(unknown->key_type, parse_public_key(read_text(pub))->algorithm);

    std::string off = fingerprint;
    // Changes only the last character, and always to a different one: A becomes B, anything else
    // becomes A.
    off.back() = off.back() == 'A' ? 'B' : 'A';
    EXPECT_TRUE(ssh_connect(a, {.accepted_fingerprint = off}, known).error().is<RemoteError::UnknownHostKey>());
    // Neither the bare attempt nor the one with the wrong fingerprint may leave a trace; the key
    // is written only after a matching acceptance.
    EXPECT_FALSE(std::filesystem::exists(known));

    const auto second = ssh_connect(a, {.accepted_fingerprint = fingerprint}, known);
    EXPECT_TRUE(second) << error_text(second);
    const std::string scanned = run("/usr/bin/ssh-keyscan", {"-t", type, "-p", std::to_string(server.port()), "127.0.0.1"});
    // Compared byte for byte with the line of ssh-keyscan, so the host has to be written as
    // OpenSSH does it for a port other than 22, in brackets with the port behind.
    EXPECT_EQ(read_text(known), scanned) << type;
    // OpenSSH's own client has to accept the file we wrote. With strict checking an unmatched host
    // is refused, batch mode turns questions into failures so that the test cannot hang, and -F
    // /dev/null keeps the configuration of the machine out.
    const auto ssh = platform::run_capture(
        "/usr/bin/ssh", {"-F", "/dev/null", "-o", "BatchMode=yes", "-o", "UserKnownHostsFile=" + known.string(), "-o",
                         "StrictHostKeyChecking=yes", "-i", login.string(), "-p", std::to_string(server.port()),
                         user_.name + "@127.0.0.1", "echo", "in"});
    ASSERT_TRUE(ssh);
    EXPECT_EQ(ssh->output, "in\n") << type;
  }

  // A file with only the RSA line reaches a server that prefers its Ed25519 key.
  const auto both = sshd({"ed25519", "rsa"}, {login});
  const auto known = dir_ / "known_rsa_only";
  platform::testing::write_text(known, run("/usr/bin/ssh-keyscan", {"-t", "rsa", "-p", std::to_string(both.port()), "127.0.0.1"}));
  // No fingerprint is accepted here, so an Ed25519 host key would come back as unknown: success
  // shows that the type on file was the one asked for.
  const auto reached = ssh_connect(account(both, user_.name, Auth::KeyFile{login.string()}), {}, known);
  EXPECT_TRUE(reached) << error_text(reached);
}

// libssh closes the connection's descriptor when it sees it drop; the session must not close that
// number again, by then perhaps a file another part of the program has opened.
TEST_F(Ssh, ADroppedConnectionsDescriptorIsClosedOnce) {
  const auto login = key("login", "ed25519");
  const auto server = sshd({"ed25519"}, {login});
  const auto known = dir_ / "known";
  // Filled by ssh-keyscan beforehand, so that both connections below succeed without an accepted
  // fingerprint.
  platform::testing::write_text(known, run("/usr/bin/ssh-keyscan", {"-t", "ed25519", "-p", std::to_string(server.port()), "127.0.0.1"}));
  auto session = ssh_connect(account(server, user_.name, Auth::KeyFile{login.string()}), {}, known);
  ASSERT_TRUE(session) << error_text(session);
  // Noted while the connection is up, since libssh gives the number up once it sees the drop.
  const int fd = ssh_get_fd((*session)->handle());
  ASSERT_GE(fd, 0);
  ::shutdown(fd, SHUT_RDWR);
  // The shutdown alone goes unnoticed; opening a channel makes libssh use the socket and find it
  // dead.
  ssh_channel channel = ssh_channel_new((*session)->handle());
  EXPECT_NE(ssh_channel_open_session(channel), SSH_OK);
  ssh_channel_free(channel);
  // The number libssh gave up is the lowest free one: a file opened now takes it.
  const int file = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // If the new file got another number, the check after the reset would prove nothing, so the test
  // stops here.
  ASSERT_EQ(file, fd);
  session->reset();
  // F_GETFD fails on a closed number, so any result but -1 means that the file survived the end of
  // the session.
  EXPECT_NE(::fcntl(file, F_GETFD), -1) << "the session closed a descriptor it no longer owned";
  ::close(file);
  // And a session that ends in order closes its descriptor all the same.
  auto again = ssh_connect(account(server, user_.name, Auth::KeyFile{login.string()}), {}, known);
  ASSERT_TRUE(again) << error_text(again);
  const int kept = ssh_get_fd((*again)->handle());
  again->reset();
  // Nothing may be opened between the reset and this check: it could take the freed number and
  // look like a descriptor left open.
  EXPECT_EQ(::fcntl(kept, F_GETFD), -1) << "the session left its descriptor open";
}

TEST_F(Ssh, ChangedHostKeyIsRefused) {
  const auto login = key("login", "ed25519");
  const auto known = dir_ / "known_hosts";
  std::uint16_t port = 0;
  std::string old_fingerprint;
  {
    // Lives only in this block, so that the port is free again when the second server asks for it.
    const auto first = sshd({"ed25519"}, {login});
    port = first.port();
    old_fingerprint = keygen_fingerprint(first.folder() / "ssh_host_ed25519_key.pub");
    ASSERT_TRUE(ssh_connect(account(first, user_.name, Auth::KeyFile{login.string()}), {.accepted_fingerprint = old_fingerprint},
                            known));
  }
  const std::string before = read_text(known);
  // The same address and port with a new host key: to the client it is the known server with a
  // different identity.
  const auto again = sshd({"ed25519"}, {login}, {}, port);
  const std::string new_fingerprint = keygen_fingerprint(again.folder() / "ssh_host_ed25519_key.pub");
  const RemoteError want = RemoteError::HostKeyChanged{"127.0.0.1", port, old_fingerprint, new_fingerprint};
  const Account a = account(again, user_.name, Auth::KeyFile{login.string()});
  // Accepting a fingerprint covers an unknown host only. Even the right new fingerprint must not
  // replace a key on record, so both attempts give the same error and the file stays as it was.
  for (const Credentials& credentials : {Credentials{}, Credentials{.accepted_fingerprint = new_fingerprint}}) {
    const auto refused = ssh_connect(a, credentials, known);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), want) << error_text(refused);
  }
  EXPECT_EQ(read_text(known), before);
}

TEST_F(Ssh, Logins) {
  const auto plain = key("plain", "ed25519");
  const auto rsa = key("rsa", "rsa");
  const auto locked = key("locked", "ed25519", "secret");
  // Of these three only the last is among the server's authorized keys; the first also serves
  // below as a sound key that the server does not know.
  const auto agent_first = key("agent1", "ed25519"), agent_second = key("agent2", "ecdsa"), agent_third = key("agent3", "ed25519");
  const auto server = sshd({"ed25519"}, {plain, rsa, locked, agent_third});
  const auto known = dir_ / "known_hosts";
  trust(server, known);
  // Each call makes a new connection. The host key is already in `known`, so every error below
  // comes from the login.
  const auto connect = [&](Auth auth, Credentials credentials = {}) {
    return ssh_connect(account(server, user_.name, std::move(auth)), credentials, known);
  };

  // Key files.
  EXPECT_TRUE(connect(Auth::KeyFile{plain.string()})) << error_text(connect(Auth::KeyFile{plain.string()}));
  EXPECT_TRUE(connect(Auth::KeyFile{rsa.string()}));
  // A missing passphrase has its own message, apart from a wrong one, so that a caller can tell
  // when to ask for it.
  EXPECT_EQ(connect(Auth::KeyFile{locked.string()}).error(), RemoteError(RemoteError::Auth{"the key file needs its passphrase"}));
  EXPECT_TRUE(connect(Auth::KeyFile{locked.string()}, {.passphrase = "secret"}));
  const auto wrong = connect(Auth::KeyFile{locked.string()}, {.passphrase = "wrong"});
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), RemoteError(RemoteError::Auth{"could not read the key file: the passphrase does not decrypt the key"}));
  const auto garbage = dir_ / "garbage";
  platform::testing::write_text(garbage, "not a key\n");
  EXPECT_EQ(connect(Auth::KeyFile{garbage.string()}, {.passphrase = "any"}).error(),
            RemoteError(RemoteError::Auth{fmt::format("could not read the key file: {}: not a supported private key", garbage.string())}));
  const auto missing = (dir_ / "missing").string();
  // The reason is taken from the system's text for ENOENT, so the test does not depend on its
  // wording.
  EXPECT_EQ(connect(Auth::KeyFile{missing}).error(),
            RemoteError(RemoteError::Auth{fmt::format("could not read the key file: {}: {}", missing,
                                                      platform::os_error_text(ENOENT))}));
  // The file is read without trouble, so this is the server's refusal and not one of the key file
  // errors above.
  EXPECT_EQ(connect(Auth::KeyFile{agent_first.string()}).error(), rejected);

  // The agent: none, empty, then three keys of which the server knows only the third.
  ::unsetenv("SSH_AUTH_SOCK");
  // The variable belongs to the whole process. It is cleared first so that an agent of whoever
  // runs the tests plays no part, and again after the agent logins.
  EXPECT_EQ(connect(Auth::Agent{}).error(),
            RemoteError(RemoteError::Auth{"no SSH agent is available: SSH_AUTH_SOCK is not set"}));
  auto agent = testing::SshAgent::start();
  ASSERT_TRUE(agent) << agent.error();
  ::setenv("SSH_AUTH_SOCK", agent->socket().c_str(), 1);
  // An agent that runs but holds no keys counts as a refused login, not as a missing agent.
  EXPECT_EQ(connect(Auth::Agent{}).error(), rejected);
  for (const auto& k : {agent_first, agent_second, agent_third}) ASSERT_TRUE(agent->add(k));
  // The server turns down the first two keys, so the login must go on to the next key after a
  // refusal.
  const auto by_agent = connect(Auth::Agent{});
  EXPECT_TRUE(by_agent) << error_text(by_agent);
  ::unsetenv("SSH_AUTH_SOCK");

  // Everything from here on needs a real password, the two-step server included; the checks above
  // have already counted.
  if (!user_.password) GTEST_SKIP() << "password logins need root";
  const std::string log_before = read_text(server.folder() / "sshd.log");
  EXPECT_EQ(connect(Auth::Password{}).error(), RemoteError(RemoteError::Auth{"a password is required"}));
  // The search starts where the log ended before the attempt, so only new lines count. Finding
  // nothing shows that the missing password was noticed on our side and no empty one was sent.
  EXPECT_EQ(read_text(server.folder() / "sshd.log").find("password", log_before.size()), std::string::npos);
  const auto by_password = connect(Auth::Password{}, {.password = user_.password});
  EXPECT_TRUE(by_password) << error_text(by_password);
  EXPECT_EQ(connect(Auth::Password{}, {.password = "wrong"}).error(), rejected);
  // The same password through keyboard-interactive, where the server asks for it in prompts.
  const auto by_pam = connect(Auth::Interactive{}, {.password = user_.password});
  EXPECT_TRUE(by_pam) << error_text(by_pam);
  EXPECT_EQ(connect(Auth::Interactive{}, {.password = "wrong"}).error(), rejected);

  // A right password that the server wants followed by a key is still a refusal.
  const auto two_step = sshd({"ed25519"}, {plain}, {"AuthenticationMethods=password,publickey"});
  const auto known_two = dir_ / "known_two";
  trust(two_step, known_two);
  EXPECT_EQ(ssh_connect(account(two_step, user_.name), {.password = user_.password}, known_two).error(), rejected);
}

TEST_F(Ssh, SilentServerTimesOutAndProxiedKeysKeepTheHost) {
  // Nothing accepts on this listener. The kernel still completes the TCP connection from the
  // backlog, so the connect succeeds and the wait is for an SSH greeting that never comes.
  auto silent = platform::Listener::bind(*platform::SocketAddress::parse("127.0.0.1", 0), 4);
  ASSERT_TRUE(silent);
  Account quiet;
  quiet.protocol = Protocol::Sftp{};
  quiet.host = "127.0.0.1";
  quiet.port = silent->address().port();
  // Zero means neither no wait nor an endless one: the bounds below expect about five seconds,
  // with 100 ms of slack underneath for the clocks.
  quiet.connect_timeout_secs = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ssh_connect(quiet, {}, dir_ / "known").error(), RemoteError(RemoteError::Connect{"SSH: timed out"}));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 4900ms);
  EXPECT_LT(waited, 8s);

  // No authorized keys are needed, since this connection ends at the unknown host key.
  const auto server = sshd({"ed25519"});
  auto dante = testing::start_dante();
  ASSERT_TRUE(dante) << dante.error();
  Account proxied = account(server, user_.name, Auth::Agent{});
  proxied.proxy = Proxy{ProxyKind::Socks5, dante->address(), dante->port(), "", std::nullopt};
  const auto through = ssh_connect(proxied, {}, dir_ / "known");
  ASSERT_FALSE(through);
  // The error names the server's own port, not the proxy's, so a host has the same known hosts
  // entry with and without a proxy.
  EXPECT_EQ(through.error(), RemoteError(RemoteError::UnknownHostKey{"127.0.0.1", server.port(), "ssh-ed25519",
                                                                     keygen_fingerprint(server.folder() / "ssh_host_ed25519_key.pub")}));
}

TEST_F(Ssh, ScriptedKeyboardInteractive) {
  const auto host_key = key("host", "ed25519");
  const auto known = dir_ / "known_hosts";
  // Plays one script from start to end and returns the server along with the result, so that the
  // test can look at what the server received.
  const auto play = [&](testing::KbdScript script, const Credentials& credentials) {
    auto server = testing::ScriptedSshServer::start(script, host_key);
    EXPECT_TRUE(server) << server.error();
    Account a;
    a.protocol = Protocol::Sftp{};
    a.host = "127.0.0.1";
    a.port = (*server)->port();
    a.user = "zoe";
    a.auth = Auth::Interactive{};
    a.connect_timeout_secs = 5;
    // Each server has a port of its own, so its key is put on record each time; otherwise the
    // attempt would stop at the host key and never reach the prompts.
    EXPECT_TRUE(learn_host_key(KnownHosts{known}, a.host, *a.port, *parse_public_key(read_text(host_key.string() + ".pub"))));
    RemoteResult<void> result;
    // A session that did connect lives only as long as this statement, so it is closed before the
    // server is told to finish. `result` then still holds its initial success.
    if (auto connected = ssh_connect(a, credentials, known); !connected) result = std::unexpected(connected.error());
    (*server)->finish();
    return std::pair(std::move(*server), result);
  };

  const auto [echoed, logged_in] = play(testing::KbdScript::EchoThenHidden, {.password = "pw"});
  EXPECT_TRUE(logged_in) << format_remote_error(logged_in.error());
  // One request with two prompts: the one that is echoed gets the user name, the hidden one the
  // password.
  EXPECT_EQ(echoed->answers(), (std::vector<std::vector<std::string>>{{"zoe", "pw"}}));
  const auto [no_password, also_in] = play(testing::KbdScript::EchoThenHidden, {});
  EXPECT_TRUE(also_in);
  // Without a password the hidden prompt is still answered, with an empty string, and the server
  // decides.
  EXPECT_EQ(no_password->answers(), (std::vector<std::vector<std::string>>{{"zoe", ""}}));

  const auto [endless, gave_up] = play(testing::KbdScript::Endless, {.password = "pw"});
  EXPECT_EQ(gave_up.error(), rejected);
  // Five requests are answered and the sixth makes the client give up, which bounds a server that
  // never stops asking.
  EXPECT_EQ(endless->requests(), 6);
  EXPECT_EQ(endless->answers().size(), 5u);

  const auto [dropped, lost] = play(testing::KbdScript::DropAfterRequest, {.password = "pw"});
  ASSERT_FALSE(lost);
  const auto* connection_lost = lost.error().as<RemoteError::ConnectionLost>();
  ASSERT_TRUE(connection_lost) << format_remote_error(lost.error());
  // Only our prefix is fixed; the rest depends on how the drop was noticed.
  EXPECT_TRUE(connection_lost->message.starts_with("SSH: ")) << connection_lost->message;

  // The login is bounded like the handshake.
  const auto start = std::chrono::steady_clock::now();
  const auto [silent, timed_out] = play(testing::KbdScript::Silent, {.password = "pw"});
  // Lost rather than Connect, unlike the silent listener's error: here the connection was already
  // up when the time ran out.
  EXPECT_EQ(timed_out.error(), RemoteError(RemoteError::ConnectionLost{"SSH: timed out"}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
}

TEST(SshRuntime, AnotherThreadWakesItsWait) {
  auto runtime = build_runtime();
  ASSERT_TRUE(runtime) << format_remote_error(runtime.error());
  std::thread waker([&] {
    // Gives the main thread time to enter its wait, so that the wake has something to interrupt.
    std::this_thread::sleep_for(20ms);
    runtime->wake();
  });
  const auto start = std::chrono::steady_clock::now();
  // Without the wake this would wait the full ten seconds and return SSH_AGAIN, so both the result
  // and the five-second bound tell the two apart.
  EXPECT_EQ(ssh_event_dopoll(runtime->event(), 10000), SSH_OK);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  waker.join();
}

TEST_F(Ssh, DriverConnects) {
  const auto login = key("login", "ed25519");
  const auto server = sshd({"ed25519"}, {login});
  const auto known = dir_ / "known_hosts";
  // The driver is given no fingerprint to accept, so the key must be on file before it runs.
  trust(server, known);
  Account a = account(server, user_.name, Auth::KeyFile{login.string()});
  const auto file = dir_.write("account.json", *account_json_text(a));
  const auto ok = platform::run_capture(PENWRIGHT_REMOTE_CLI, {"ssh-connect", file.string(), "--known-hosts", known.string()});
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->output, "{\"ok\":true}\n");
  // The same server with a known hosts file that does not exist: the refusal is printed as JSON on
  // standard output, with exit status 1.
  const auto refused = platform::run_capture(PENWRIGHT_REMOTE_CLI, {"ssh-connect", file.string(), "--known-hosts",
                                                                    (dir_ / "other").string()});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->exit_status, 1);
  // Compared only up to the port, which changes from run to run, as does the fingerprint.
  EXPECT_TRUE(refused->output.starts_with("{\"error\":\"UnknownHostKey\",\"text\":\"The host key of 127.0.0.1:")) << refused->output;
  const auto usage = platform::run_capture(PENWRIGHT_REMOTE_CLI, {"ssh-connect", file.string()});
  ASSERT_TRUE(usage);
  // Leaving out --known-hosts is a usage error, with a status of its own so that scripts can tell
  // it from a refused connection.
  EXPECT_EQ(usage->exit_status, 2);
}

}  // namespace
}  // namespace penwright::remote
