// The known-hosts file: its lines as OpenSSH writes them and the odd ones, looking up, learning
// once the fingerprint was accepted, parallel learners, and files planted by another user.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include <penwright-remote/known_hosts.hpp>
#include <penwright-remote/testing/sshd.hpp>
#include <platform/testing/support.hpp>

#include "../src/base64.hpp"

namespace penwright::remote {
namespace {

std::string wire_string(std::string_view s) {
  const auto n = static_cast<std::uint32_t>(s.size());
  return std::string{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)} +
         std::string(s);
}

// A key of `algorithm` whose material is `seed` repeated: lines need no real key.
PublicKey make_key(const std::string& algorithm, char seed) {
  return *public_key_from_blob(wire_string(algorithm) + wire_string(std::string(32, seed)));
}

std::string line(std::string_view hosts, const PublicKey& key, std::string_view comment = "") {
  return std::string(hosts) + " " + public_key_text(key) + (comment.empty() ? "" : " " + std::string(comment));
}

const PublicKey ed = make_key("ssh-ed25519", 'a');
const PublicKey other = make_key("ssh-ed25519", 'b');
const PublicKey rsa = make_key("ssh-rsa", 'c');

HostKeyStatus known() { return {HostKeyStatus::Known{}}; }
HostKeyStatus unknown(const PublicKey& k) { return {HostKeyStatus::Unknown{k.algorithm, key_fingerprint(k)}}; }
HostKeyStatus changed(const PublicKey& stored, const PublicKey& k) {
  return {HostKeyStatus::Changed{key_fingerprint(stored), key_fingerprint(k)}};
}

TEST(KnownHosts, LinesAsRead) {
  const std::string bad_base64 = "h1 ssh-ed25519 " + base64_encode(ed.blob).substr(1);
  const std::string mismatched = "h1 ssh-rsa " + base64_encode(ed.blob);
  struct Case {
    const char* name;
    std::string file;
    std::string host;
    std::uint16_t port;
    HostKeyStatus want;
  };
  const std::vector<Case> cases{
      {"port 22 bare", line("h1", ed) + "\n", "h1", 22, known()},
      {"port 2222 bracketed", line("[h1]:2222", ed) + "\n", "h1", 2222, known()},
      {"bare does not match 2222", line("h1", ed) + "\n", "h1", 2222, unknown(ed)},
      {"bracketed 22 does not match 22", line("[h1]:22", ed) + "\n", "h1", 22, unknown(ed)},
      {"ASCII case ignored", line("HOST.Example", ed) + "\n", "host.example", 22, known()},
      {"other letters exact", line("\xC3\x89t\xC3\xA9", ed) + "\n", "\xC3\xA9t\xC3\xA9", 22, unknown(ed)},
      {"CRLF", "# c\r\n" + line("h1", ed, "me@there") + "\r\n", "h1", 22, known()},
      {"no last LF", line("h0", other) + "\n" + line("h1", ed), "h1", 22, known()},
      {"hashed only", "|1|c2FsdA==|aGFzaA== " + public_key_text(ed) + "\n", "h1", 22, unknown(ed)},
      {"markers ignored", "@revoked " + line("h1", ed) + "\n@cert-authority " + line("h1", other) + "\n", "h1", 22, unknown(ed)},
      {"comma list", line("h0,h1,h2", ed) + "\n", "h1", 22, known()},
      {"no wildcards", line("h*", ed) + "\n", "h1", 22, unknown(ed)},
      {"bad Base64 ignored", bad_base64 + "\n", "h1", 22, unknown(ed)},
      {"name unlike the blob's", mismatched + "\n", "h1", 22, unknown(ed)},
      {"line without a space", "h1\n", "h1", 22, unknown(ed)},
      {"padded by white space", "  \t" + line("h1", ed) + "  \n\n", "h1", 22, known()},
      {"one of two matches", line("h1", other) + "\n" + line("h1", ed) + "\n", "h1", 22, known()},
      {"only another key", line("h1", other) + "\n" + line("h1", rsa) + "\n", "h1", 22, changed(other, ed)},
      {"another algorithm", line("h1", rsa) + "\n", "h1", 22, changed(rsa, ed)},
      {"not UTF-8", line("h1", ed) + "\n\xFF\n", "h1", 22, unknown(ed)},
  };
  const platform::testing::TempDir dir;
  for (const auto& c : cases) {
    const KnownHosts store{dir.write("known_hosts", c.file)};
    EXPECT_EQ(lookup_host_key(store, c.host, c.port, ed), c.want) << c.name;
  }
  EXPECT_EQ(lookup_host_key(KnownHosts{dir / "missing"}, "h1", 22, ed), unknown(ed));

  // The lines ssh-keygen -H writes in place of plain ones are not read.
  const KnownHosts hashed{dir.write("hashed", line("h1", ed) + "\n")};
  ASSERT_TRUE(testing::run_program("/usr/bin/ssh-keygen", {"-q", "-H", "-f", hashed.path.string()}));
  ASSERT_TRUE(platform::testing::read_text(hashed.path).starts_with("|1|"));
  EXPECT_EQ(lookup_host_key(hashed, "h1", 22, ed), unknown(ed));
}

TEST(KnownHosts, KeyTextsAndFingerprints) {
  const auto key = parse_public_key("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl c");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->algorithm, "ssh-ed25519");
  EXPECT_EQ(public_key_text(*key), "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl");
  EXPECT_EQ(key_fingerprint(*key).size(), 7u + 43u);
  for (const char* bad : {"ssh-ed25519", "ssh-ed25519 AAAA=AAA", "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJ",
                          "ssh-rsa AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl"})
    EXPECT_FALSE(parse_public_key(bad)) << bad;
  EXPECT_EQ(host_label("h", 22), "h");
  EXPECT_EQ(host_label("::1", 2222), "[::1]:2222");
}

TEST(KnownHosts, LearningOnlyTheAcceptedFingerprint) {
  const platform::testing::TempDir dir;
  const KnownHosts store{dir / "a" / "b" / "known_hosts"};
  std::string fingerprint = key_fingerprint(ed);
  std::string off = fingerprint;
  off.back() = off.back() == 'A' ? 'B' : 'A';
  const auto refused = check_host_key(store, "h1", 2222, ed, off);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), RemoteError(RemoteError::UnknownHostKey{"h1", 2222, "ssh-ed25519", fingerprint}));
  EXPECT_FALSE(std::filesystem::exists(store.path));

  ASSERT_TRUE(check_host_key(store, "h1", 2222, ed, fingerprint));
  EXPECT_EQ(platform::testing::read_text(store.path), line("[h1]:2222", ed) + "\n");
  struct stat st{};
  ASSERT_EQ(::stat(store.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((dir / "a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(check_host_key(store, "h1", 2222, ed, std::nullopt));

  // A last line without LF is ended first; a changed key is refused even when accepted.
  platform::testing::write_text(store.path, line("h2", other));
  ASSERT_TRUE(learn_host_key(store, "h3", 22, ed));
  EXPECT_EQ(platform::testing::read_text(store.path), line("h2", other) + "\n" + line("h3", ed) + "\n");
  const auto refused_change = check_host_key(store, "h2", 22, ed, fingerprint);
  ASSERT_FALSE(refused_change);
  EXPECT_EQ(refused_change.error(),
            RemoteError(RemoteError::HostKeyChanged{"h2", 22, key_fingerprint(other), fingerprint}));

  // Not UTF-8: learning fails and the file stays.
  const std::string broken = line("h2", other) + "\n\xFF\n";
  platform::testing::write_text(store.path, broken);
  const auto failed = learn_host_key(store, "h4", 22, ed);
  ASSERT_FALSE(failed);
  ASSERT_TRUE(failed.error().is<RemoteError::Protocol>());
  EXPECT_TRUE(failed.error().as<RemoteError::Protocol>()->message.starts_with("known hosts: ")) << failed.error().as<RemoteError::Protocol>()->message;
  EXPECT_EQ(platform::testing::read_text(store.path), broken);

  // A host that would make the file unreadable, or add a line of its own, is refused.
  platform::testing::write_text(store.path, line("h2", other) + "\n");
  for (const std::string host : {"h\xFF", "h\xC3", "h other", "h\nh5"}) {
    const auto bad = learn_host_key(store, host, 22, ed);
    ASSERT_FALSE(bad) << host;
    EXPECT_TRUE(bad.error().is<RemoteError::Protocol>());
  }
  EXPECT_TRUE(learn_host_key(store, "h\xC3\xA9", 22, ed)) << "UTF-8 is fine";
  EXPECT_EQ(platform::testing::read_text(store.path), line("h2", other) + "\n" + line("h\xC3\xA9", ed) + "\n");
}

TEST(KnownHosts, EightThreadsLearnEightHosts) {
  const platform::testing::TempDir dir;
  const KnownHosts store{dir / "known_hosts"};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] { EXPECT_TRUE(learn_host_key(store, "host" + std::to_string(i), 22, ed)); });
  for (auto& t : threads) t.join();
  const std::string text = platform::testing::read_text(store.path);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(lookup_host_key(store, "host" + std::to_string(i), 22, ed), known());
}

// A file, or a link at the path, that another user owns could hold their key: it is not trusted.
TEST(KnownHosts, FilesOfAnotherUserAreNotTrusted) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  const platform::testing::TempDir dir;
  const std::string planted = line("h1", ed) + "\n";
  const auto planted_file = dir.write("planted", planted);
  const auto mine = dir.write("mine", planted);
  ASSERT_EQ(::lchown(planted_file.c_str(), platform::testing::nobody_uid, platform::testing::nobody_gid), 0);
  const auto link = dir / "link";
  std::filesystem::create_symlink(mine, link);
  ASSERT_EQ(::lchown(link.c_str(), platform::testing::nobody_uid, platform::testing::nobody_gid), 0);
  for (const auto& path : {planted_file, link}) {
    const KnownHosts store{path};
    EXPECT_EQ(lookup_host_key(store, "h1", 22, ed), unknown(ed)) << path;
    const auto learned = learn_host_key(store, "h2", 22, ed);
    ASSERT_FALSE(learned);
    EXPECT_EQ(learned.error(), RemoteError(RemoteError::Protocol{"known hosts: " + path.string() + " belongs to another user"}));
  }
  EXPECT_EQ(platform::testing::read_text(planted_file), planted);
  EXPECT_EQ(platform::testing::read_text(mine), planted);
  EXPECT_EQ(lookup_host_key(KnownHosts{mine}, "h1", 22, ed), known());
}

}  // namespace
}  // namespace penwright::remote
