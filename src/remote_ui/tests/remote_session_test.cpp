// The remote session workers against real servers, pumped through a headless App: the secrets a
// connection asks for, requests replayed after a prompt, test listings, and transfers that never
// overwrite a file they were not asked to.
#include <fmt/format.h>

#include "remote_ui/events.hpp"
#include "remote_ui/session_worker.hpp"
#include "remote_ui/tests/remote_servers.hpp"

#include "penwright_remote_session_tests_paths.hpp"

namespace penwright::remote_ui {
namespace {

using namespace testing;

// The requests run over one connection, in list order. Both arguments are taken by value, so a
// caller can pass a list it keeps. The kind is Transfer; the cases that check a connection from
// the account manager build theirs with Test.
ConnectRequest transfer_request(StoredAccount account, std::vector<RemoteRequest> requests) {
  return ConnectRequest{ConnectRequest::FileTransfer{std::move(account), std::move(requests), ConnectionKind::Transfer}};
}

// Each case gets a new App and settings folder from the base fixture, but the servers and their
// files outlive a case. A case that depends on what is in a server folder has to put or remove
// those files itself.
class RemoteSessions : public RemoteServers {
protected:
  // Connects and pumps until the connection has ended, one way or the other.
  void run(ConnectRequest request) {
    // No accepted host fingerprint is passed, so the server's key must already be in known_hosts
    // or the run ends in a host key prompt. A failed assertion here leaves run but not the calling
    // case, which goes on to its own checks.
    const auto id = connect_remote_browser(app_, std::move(request), std::nullopt);
    ASSERT_TRUE(id);
    // The connection's entry leaves the map when it ends, whether the requests were served, failed
    // or were put back into a prompt. The callers tell these apart by the state left behind.
    ASSERT_TRUE(pump_until(app_, [&] { return !remote().connections.contains(*id); }));
  }
  // The id must come from add_transfer on this App, because the search result is dereferenced
  // directly. The reference points into the transfers list, so read it before the list changes
  // again.
  const TransferRow& row(std::uint64_t id) {
    return *std::ranges::find(remote().transfers, id, &TransferRow::id);
  }
};

// One request list travels through three connections: it comes back in the prompt after a missing
// password, again after a refused one, and is carried out by the third.
TEST_F(RemoteSessions, PasswordPromptsThenRequestsReplayedOnceInOrder) {
  // The FTP home is shared, and a leftover y would stand in the rename's way or satisfy the final
  // check by itself.
  fs::remove_all(ftp_home() / "y");
  std::vector<RemoteRequest> work{{RemoteRequest::CreateFolder{"/x"}}, {RemoteRequest::Rename{"/x", "/y"}}};
  run(transfer_request(ftp_account("f"), work));
  ASSERT_TRUE(remote().password_prompt);
  EXPECT_FALSE(remote().password_prompt->message);
  EXPECT_FALSE(remote().password_prompt->passphrase);
  EXPECT_TRUE(remote().password_prompt->focus_request);
  // Nothing in the list may run before the login succeeds.
  EXPECT_FALSE(fs::exists(ftp_home() / "x"));

  // A refused password is forgotten and asked for again, with the server's refusal.
  remote().session_passwords["f"] = "nope";
  // The request is moved out while the prompt object stays in place. Its presence afterwards
  // therefore says little; the message, absent from the first prompt, marks the new one.
  run(std::move(remote().password_prompt->request));
  ASSERT_TRUE(remote().password_prompt);
  ASSERT_TRUE(remote().password_prompt->message);
  EXPECT_TRUE(remote().password_prompt->message->starts_with("Authentication failed: ")) << *remote().password_prompt->message;
  EXPECT_FALSE(remote().session_passwords.contains("f"));

  remember_password(app_, ftp_account("f"), "wonder");
  run(std::move(remote().password_prompt->request));
  // The status keeps the text of the later request. The rename can succeed only if x was created
  // before it, so this and the two folder checks together prove the order.
  EXPECT_EQ(status(), "Renamed x to y");
  EXPECT_TRUE(fs::is_directory(ftp_home() / "y"));
  EXPECT_FALSE(fs::exists(ftp_home() / "x"));
}

// The server accepts the public halves of both keys, so the passphrase is the one thing that can
// stop this login. The account id "k" is also the key under which its passphrase is kept for the
// session.
TEST_F(RemoteSessions, KeyPassphraseAskedUntilItDecryptsTheKey) {
  const StoredAccount locked = sftp_account("k", "locked");
  run(transfer_request(locked, {{RemoteRequest::List{""}}}));
  ASSERT_TRUE(remote().password_prompt);
  EXPECT_TRUE(remote().password_prompt->passphrase);
  EXPECT_FALSE(remote().password_prompt->message);

  remote().session_passphrases["k"] = "wrong";
  run(std::move(remote().password_prompt->request));
  ASSERT_TRUE(remote().password_prompt);
  EXPECT_TRUE(remote().password_prompt->passphrase);
  EXPECT_EQ(remote().password_prompt->message, "could not read the key file: the passphrase does not decrypt the key");
  EXPECT_FALSE(remote().session_passphrases.contains("k"));

  // The right one: a Test connection lists the start folder for a blank path.
  remote().session_passphrases["k"] = "open sesame";
  // Cleared so that the last check of this case sees a new prompt, not the one from the refused
  // passphrase.
  remote().password_prompt.reset();
  // The outcome of a Test connection is written to the account manager, which must exist to
  // receive it.
  remote().account_manager.emplace();
  run(ConnectRequest{ConnectRequest::FileTransfer{locked, {{RemoteRequest::TestList{"   "}}}, ConnectionKind::Test}});
  EXPECT_FALSE(remote().account_manager->test_failed);
  // The count of 0 needs an empty SFTP root. The cases that put files there are defined further
  // down, and gtest runs cases in definition order unless told to shuffle.
  EXPECT_EQ(remote().account_manager->test_result,
            fmt::format("Connected · Control encrypted · Data encrypted. Listed 0 entries in {}.", sftp_root().string()));
  EXPECT_FALSE(remote().password_prompt);
}

TEST_F(RemoteSessions, BlankAndSpacedTestListPaths) {
  fs::create_directories(sftp_root() / " srv ");
  remote().account_manager.emplace();
  // A path of nothing but spaces means the start folder, but spaces around a name belong to it: "
  // srv " trimmed to "srv" would name a folder that does not exist.
  for (const auto& [path, listed] : std::vector<std::pair<std::string, std::string>>{
           {"   ", sftp_root().string()}, {" srv ", " srv "}}) {
    run(ConnectRequest{ConnectRequest::FileTransfer{sftp_account("s"), {{RemoteRequest::TestList{path}}}, ConnectionKind::Test}});
    // Just the end of the text is compared, since the number of entries differs between the two
    // paths.
    EXPECT_TRUE(remote().account_manager->test_result->ends_with(fmt::format(" in {}.", listed)))
        << *remote().account_manager->test_result;
  }
  fs::remove(sftp_root() / " srv ");
}

TEST_F(RemoteSessions, UnknownHostKeyAskedThenLearntWhenAccepted) {
  // The fixture has already learnt the sshd's key; without the file the host is unknown again.
  fs::remove(settings_.path() / "known_hosts");
  run(transfer_request(sftp_account("s"), {{RemoteRequest::List{""}}}));
  ASSERT_TRUE(remote().host_key_prompt);
  // Copied now because the fingerprint goes back with the request as the user's acceptance, and
  // the prompt is then reset.
  const std::string fingerprint = remote().host_key_prompt->fingerprint;
  EXPECT_EQ(remote().host_key_prompt->port, sshd_->port());
  // Accepted: the key is learnt and the request served.
  const auto id = connect_remote_browser(app_, std::move(remote().host_key_prompt->request), fingerprint);
  // Reset before pumping, so a prompt found afterwards could only mean that the accepted key was
  // asked about again.
  remote().host_key_prompt.reset();
  ASSERT_TRUE(pump_until(app_, [&] { return !remote().connections.contains(*id); }));
  EXPECT_FALSE(remote().host_key_prompt);
  EXPECT_NE(read_text(settings_.path() / "known_hosts").find("ssh-ed25519"), std::string::npos);
}

TEST_F(RemoteSessions, DownloadsAndUploadsNeverReplaceUnasked) {
  put_sftp_file("server.txt", "server copy\n");
  const fs::path local = settings_.path() / "local.txt";
  write_text(local, "local copy\n");
  auto [taken, taken_cancel] = add_transfer(remote(), "Download server.txt", false);
  auto [fresh, fresh_cancel] = add_transfer(remote(), "Download server.txt", false);
  auto [kept, kept_cancel] = add_transfer(remote(), "Upload local.txt", false);
  auto [replaced, replaced_cancel] = add_transfer(remote(), "Upload local.txt", false);
  // The order matters: both downloads read server.txt before the last upload replaces it, so
  // new.txt must hold the server's text. The two refusals also show that a failed transfer does
  // not stop the requests after it. The final flag of an Upload permits replacing.
  run(transfer_request(sftp_account("s"),
                       {{RemoteRequest::Download{"server.txt", local, taken_cancel, taken}},
                        {RemoteRequest::Download{"server.txt", settings_.path() / "new.txt", fresh_cancel, fresh}},
                        {RemoteRequest::Upload{local, "server.txt", kept_cancel, kept, false}},
                        {RemoteRequest::Upload{local, "server.txt", replaced_cancel, replaced, true}}}));
  EXPECT_EQ(std::get<TransferState::Failed>(row(taken).state.kind).message,
            fmt::format("Transfer failed — The transfer failed: {} already exists in the local folder", local.string()));
  EXPECT_EQ(read_text(local), "local copy\n");
  EXPECT_TRUE(std::holds_alternative<TransferState::Done>(row(fresh).state.kind));
  EXPECT_EQ(read_text(settings_.path() / "new.txt"), "server copy\n");
  EXPECT_EQ(std::get<TransferState::Failed>(row(kept).state.kind).message,
            "Transfer failed — The transfer failed: server.txt already exists on the server");
  EXPECT_TRUE(std::holds_alternative<TransferState::Done>(row(replaced).state.kind));
  EXPECT_TRUE(app::testing::same_bytes(local, sftp_root() / "server.txt"));
  EXPECT_EQ(status(), "Upload local.txt: done");
}

TEST_F(RemoteSessions, CancelledUploadLeavesTheOldFile) {
  put_sftp_file("keep.txt", "old\n");
  const fs::path local = settings_.path() / "big.txt";
  write_text(local, std::string(4 << 20, 'x'));
  auto [id, cancel] = add_transfer(remote(), "Upload big.txt", true);
  // Set before connecting, so the outcome does not depend on how fast the 4 MiB would travel.
  cancel->store(true);
  run(transfer_request(sftp_account("s"), {{RemoteRequest::Upload{local, "keep.txt", cancel, id, true}}}));
  EXPECT_TRUE(std::holds_alternative<TransferState::Cancelled>(row(id).state.kind));
  EXPECT_EQ(status(), "Upload big.txt: cancelled");
  // Replacing was permitted here, so it is the cancellation that keeps the old content.
  EXPECT_EQ(read_text(sftp_root() / "keep.txt"), "old\n");
}

// Through a relay that passes 4 MB a second and can be cut: progress is reported at most every
// 100 ms with a final report, and an upload cut halfway leaves the server's old file.
TEST_F(RemoteSessions, AStaleTemporaryGoesWithTheFirstSaveOfItsPath) {
  put_sftp_file("stale.txt", "on the server\n");
  // The leftover sits beside its target, named with a leading dot and a fixed suffix, so a later
  // save of the same path can find it.
  put_sftp_file(".stale.txt.penwright-upload", std::string(1 << 20, 's'));  // of a save cut off earlier
  // The save itself is refused (the file changed since it was seen); the leftover goes all the same.
  auto [id, cancel] = add_transfer(remote(), "Save stale.txt", false);
  // The stamp describes the file as last seen and does not match the one just put on the server,
  // which gets the save refused.
  RemoteRequest::Save save{RemoteStamp{1, std::nullopt}, (sftp_root() / "stale.txt").string(),
                           std::make_shared<const std::string>("mine\n"), cancel, 0, 0, id, false};
  run(transfer_request(sftp_account("s"), {{save}}));
  EXPECT_FALSE(fs::exists(sftp_root() / ".stale.txt.penwright-upload"));
  EXPECT_EQ(read_text(sftp_root() / "stale.txt"), "on the server\n");
}

TEST_F(RemoteSessions, ProgressThrottledAndACutUploadLeavesTheOldFile) {
  // Creating a file at this path is the signal for the relay to cut the connection.
  const std::string cut = (settings_.path() / "cut").string();
  const std::uint16_t port = rt::free_port(sshd_->address());
  auto relay = rt::LoopbackServer::start(rt::server_folder(), "/usr/bin/python3",
                                         {PENWRIGHT_REMOTE_RELAY, sshd_->address(), std::to_string(port),
                                          std::to_string(sshd_->port()), cut, "4000000"},
                                         sshd_->address(), port);
  ASSERT_TRUE(relay) << relay.error();
  // Host keys are looked up by address and port, so the relay's port needs its own entry. The key
  // is the sshd's, because the relay passes the SSH traffic through.
  const auto key = remote::parse_public_key(read_text(sshd_->folder() / "ssh_host_ed25519_key.pub"));
  ASSERT_TRUE(remote::learn_host_key(remote::KnownHosts{settings_.path() / "known_hosts"}, sshd_->address(), port, *key));
  StoredAccount account = sftp_account("s");
  account.account.port = port;
  const fs::path local = settings_.path() / "four.bin";
  write_text(local, std::string(4 << 20, 'e'));
  put_sftp_file("keep.bin", "old\n");

  // Applies events as the pump does, noting each Progress, until the transfer's row ends; MEANWHILE
  // is told how many Progress events came so far.
  const auto upload = [&](const std::string& path, const std::function<void(std::size_t)>& meanwhile) {
    auto [id, cancel] = add_transfer(remote(), "Upload four.bin", false);
    // Called directly instead of through run, whose pumping would consume the Progress events
    // before they could be noted.
    connect_remote_browser(app_, transfer_request(account, {{RemoteRequest::Upload{local, path, cancel, id, true}}}), std::nullopt);
    std::vector<std::pair<std::chrono::steady_clock::time_point, RemoteEvent::Progress>> progress;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // On a timeout the row is still Running, which the callers' checks for Done or Failed then
    // report.
    while (std::holds_alternative<TransferState::Running>(row(id).state.kind) && std::chrono::steady_clock::now() < deadline) {
      meanwhile(progress.size());
      while (auto message = remote().event_receiver->try_receive()) {
        // Copied before the event is moved into the App below.
        if (auto* p = std::get_if<RemoteEvent::Progress>(&message->second.kind))
          progress.emplace_back(std::chrono::steady_clock::now(), *p);
        apply_remote_events(app_, message->first, std::move(message->second));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::pair{id, progress};
  };

  const auto [whole, reports] = upload("up.bin", [](std::size_t) {});
  ASSERT_TRUE(std::holds_alternative<TransferState::Done>(row(whole).state.kind));
  // 4 MiB at 4,000,000 bytes a second takes slightly over one second, long enough for more than
  // the final report.
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports.back().second.done, 4u << 20);
  EXPECT_EQ(reports.back().second.total, std::optional<std::uint64_t>(4u << 20));
  const auto span = reports.back().first - reports.front().first;
  // One report per full 100 ms of the span, plus the first and the final one: a span of 1050 ms
  // allows 10 + 2 = 12.
  EXPECT_LE(reports.size(), 2 + static_cast<std::size_t>(span / std::chrono::milliseconds(100))) << reports.size();

  // Cut once bytes are on their way: a loaded machine may take longer than any fixed wait to connect.
  const auto [halfway, ignored] = upload("keep.bin", [&](std::size_t reported) {
    // Called on every pass of the loop, so the file is written once and then left alone.
    if (reported > 0 && !fs::exists(cut)) write_text(cut, "");
  });
  const auto* failed = std::get_if<TransferState::Failed>(&row(halfway).state.kind);
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->message.starts_with("Connection lost — ")) << failed->message;
  EXPECT_EQ(read_text(sftp_root() / "keep.bin"), "old\n");
}

TEST(RemoteKnownHosts, SettingsFolderElsePrivateRuntimeFolder) {
  EXPECT_EQ(known_hosts_path(fs::path("/cfg")), fs::path("/cfg/known_hosts"));
  TempDir runtime;
  fs::permissions(runtime.path(), fs::perms(0700));
  ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  // The process id in the name keeps programs running at the same time from sharing one file.
  EXPECT_EQ(known_hosts_path(std::nullopt), runtime.path() / fmt::format("penwright-known-hosts-{}", ::getpid()));
  // A runtime folder others may enter is never used: another user could plant a key there.
  fs::permissions(runtime.path(), fs::perms(0777));
  const auto shared = known_hosts_path(std::nullopt);
  ::unsetenv("XDG_RUNTIME_DIR");
  // Either no path at all or a path in some other folder is acceptable.
  EXPECT_FALSE(shared && shared->parent_path() == runtime.path());
}

}  // namespace
}  // namespace penwright::remote_ui
