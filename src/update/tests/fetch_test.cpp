// The feed fetch and the package download through the real curl against a loopback https server
// with a CA of its own; the installation through a stand-in pkexec; the installation kind from a
// private dpkg database.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <fmt/format.h>
#include <platform/app_dirs.hpp>
#include <platform/testing/env_var.hpp>
#include <platform/testing/support.hpp>

#include "penwright_update_tests_paths.hpp"
#include "update/curl.hpp"
#include "update/install.hpp"
#include "update/site.hpp"

// Exercises the feed check, the package download, the installation and the installation kind with
// real processes. UpdateServer starts one Python server for its whole suite, learns the port from
// a file the server writes into a shared folder, and compares results with the files put under www
// and with the request log. FakePkexec puts a script in front of install_update through PATH, and
// the last test gives dpkg a database of its own. The environment variables carry these
// substitutes into the child processes, so they must be set before the function under test is
// called.
extern char** environ;

namespace penwright::update {
namespace {

namespace fs = std::filesystem;
using platform::testing::EnvVar;
using platform::testing::read_text;
using platform::testing::TempDir;
using platform::testing::write_text;

// "abc" and its SHA-256 as sha256sum prints it.
constexpr std::string_view kPackage = "abc";
constexpr std::string_view kPackageSum = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

class UpdateServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempDir;
    const std::string script = UPDATE_TEST_SERVER;
    const std::string dir = folder_->path().string();
    // posix_spawn wants an array of non-const char pointers that ends in nullptr. `script` and
    // `dir` are named strings so that the pointers into them stay valid for the call.
    char* argv[] = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>(script.c_str()),
                    const_cast<char*>(dir.c_str()), nullptr};
    // posix_spawn returns the error number itself, so 0 means success. The child gets this
    // process's environment.
    ASSERT_EQ(posix_spawn(&pid_, argv[0], nullptr, nullptr, argv, environ), 0);
    // The port is known only once the server has written it. The loop waits at most 200 times 25
    // ms, about 5 seconds, and the assertion below reports a server that never came up.
    for (int i = 0; i < 200 && !fs::exists(*folder_ / "port"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    base_ = fmt::format("https://127.0.0.1:{}", read_text(*folder_ / "port"));
    ASSERT_TRUE(fs::exists(*folder_ / "port"));
    www("feed.json", R"({"version":"v0.2.0","notes":"new"})");
    // 2 MiB of blanks, twice the 1 MiB limit that the feed test expects to be enforced.
    www("big.json", std::string(2u << 20, ' '));
    www("pkg/penwright_0.2.0_amd64.deb", kPackage);
  }
  static void TearDownTestSuite() {
    kill(pid_, SIGTERM);
    // Waiting reaps the child and makes sure that the server has ended before its folder is
    // deleted.
    waitpid(pid_, nullptr, 0);
    delete folder_;
  }
  // curl takes its trusted certificates from CURL_CA_BUNDLE, so the loopback server's certificate
  // is accepted. It is set before each test because one test points the variable at another
  // authority.
  void SetUp() override { ca_ = std::make_unique<EnvVar>("CURL_CA_BUNDLE", (folder_->path() / "ca.pem").c_str()); }

  static void www(const std::string& name, std::string_view bytes) {
    fs::create_directories((*folder_ / "www" / name).parent_path());
    write_text(*folder_ / "www" / name, bytes);
  }
  static std::string url(std::string_view path) { return base_ + std::string(path); }
  static std::string log() { return read_text(*folder_ / "requests.log"); }
  // Fills only the linux-deb entries; a test that needs another kind, or a missing checksum,
  // changes the result.
  static Release release_of(std::string address, std::string sum) {
    Release r;
    r.version = "0.2.0";
    r.downloads["linux-deb"] = std::move(address);
    r.sha256["linux-deb"] = std::move(sum);
    return r;
  }

  // Static because the suite's set-up is static and the tests share one server, while each test
  // runs in a fixture object of its own.
  static inline TempDir* folder_ = nullptr;
  static inline pid_t pid_ = 0;
  static inline std::string base_;
  std::unique_ptr<EnvVar> ca_;
};

TEST_F(UpdateServer, FeedFetchedWithUserAgentAndRefusals) {
  auto release = check_for_update(url("/feed.json"));
  ASSERT_TRUE(release) << release.error();
  EXPECT_EQ(release->version, "v0.2.0");
  // The log line holds the path, a tab and the user agent. The version is written out here, so
  // this text has to change along with the program's version.
  EXPECT_NE(log().find("/feed.json\tPenwright/0.1.12 (linux)\n"), std::string::npos);

  // curl exits with 22 for an HTTP error only when told to fail on one; otherwise the error page
  // would arrive as if it were the feed.
  EXPECT_EQ(check_for_update(url("/missing.json")).error(), "curl: (22) The requested URL returned error: 404");
  EXPECT_EQ(check_for_update(url("/big.json")).error(), "The version information is not valid: it is larger than 1 MiB");
  const auto redirected = check_for_update(url("/redirect"));
  ASSERT_FALSE(redirected);
  // The first address is https and passes the address check, so it must be curl that refuses to
  // follow the redirect to plain http.
  EXPECT_NE(redirected.error().find("\"http\" not supported"), std::string::npos) << redirected.error();
  // A home folder whose .curlrc turns the checks off changes nothing: curl starts with -q.
  TempDir home;
  write_text(home / ".curlrc", "insecure\n");
  EnvVar home_var("HOME", home.path().c_str());
  // Replaces the fixture's authority with one that did not sign the server's certificate. Had the
  // .curlrc been read, `insecure` would let the fetch succeed; error 60 shows that the certificate
  // was still checked.
  EnvVar other_ca("CURL_CA_BUNDLE", (folder_->path() / "other-ca.pem").c_str());
  const auto unknown = check_for_update(url("/feed.json"));
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(unknown.error().starts_with("curl: (60) SSL certificate problem")) << unknown.error();
}

TEST_F(UpdateServer, DownloadVerifiesAndKeepsOnlyGoodPackages) {
  TempDir dir;
  const std::string address = url("/pkg/penwright_0.2.0_amd64.deb");
  // An older file under the same name must give way to the new download.
  write_text(dir / "penwright_0.2.0_amd64.deb", "old");
  // The published sum may have white space around it, here a blank before and a line break after.
  auto got = download_update(release_of(address, " " + fmt::format("{}", kPackageSum) + "\n"), InstallKind::linux_deb, dir.path());
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, dir / "penwright_0.2.0_amd64.deb");
  EXPECT_EQ(read_text(*got), kPackage);
  // A single entry also shows that no ".part" file is left behind.
  EXPECT_EQ(platform::testing::list_dir(dir.path()), (std::vector<std::string>{"penwright_0.2.0_amd64.deb"}));
  std::string upper(kPackageSum);
  // The cast matters because toupper is undefined for negative values, which a plain char can
  // hold.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_TRUE(download_update(release_of(address, upper), InstallKind::linux_deb, dir.path()));
  EXPECT_EQ(sha256_file_hex(*got).value(), kPackageSum);

  TempDir bad;
  std::string wrong(kPackageSum);
  // The sum starts with 'b', so this changes it and still leaves 64 valid digits. The refusal
  // therefore comes from comparing the downloaded bytes, not from the check of the sum's form.
  wrong[0] = '0';
  EXPECT_EQ(download_update(release_of(address, wrong), InstallKind::linux_deb, bad.path()).error(),
            "The download is damaged (checksum does not match). Try again later.");
  EXPECT_EQ(download_update(release_of(url("/pkg/gone.deb"), wrong), InstallKind::linux_deb, bad.path()).error(),
            "curl: (22) The requested URL returned error: 404");
  // Neither the damaged download nor the failed one may leave a file, finished or partial.
  EXPECT_TRUE(platform::testing::list_dir(bad.path()).empty());

  // A link planted at the ".part" name is replaced, never written through.
  TempDir planted;
  const fs::path victim = planted / "victim";
  write_text(victim, "keep");
  fs::create_symlink(victim, planted / "penwright_0.2.0_amd64.deb.part");
  ASSERT_TRUE(download_update(release_of(address, std::string(kPackageSum)), InstallKind::linux_deb, planted.path()));
  // Had the download followed the link, this file would now hold "abc".
  EXPECT_EQ(read_text(victim), "keep");
}

TEST_F(UpdateServer, RefusalsBeforeAnyRequest) {
  TempDir dir;
  // Compared with the log at the end: an unchanged log proves that none of these refusals reached
  // the server.
  const std::string before = log();
  const std::string sum(kPackageSum);
  const std::string address = url("/pkg/penwright_0.2.0_amd64.deb");
  struct Case {
    Release release;
    InstallKind kind;
    std::string_view error;
  };
  Release windows = release_of(address, sum);
  // The package address is there but the sum exists only for linux-deb, so a sum of another kind
  // must not be used in its place.
  windows.downloads["windows-setup"] = address;
  // A named string, because Case keeps only a view of its text.
  const std::string no_sum = "The new version has no checksum for the linux-deb download, so it was not downloaded.";
  // The sums tried have 63 digits, 65 digits, a letter outside the hexadecimal range and no
  // characters. The last four addresses end without a file name or have a query, a colon or a
  // backslash in it, none of which may become a local file name.
  for (const Case& c : {
           Case{release_of(address, sum), InstallKind::none, "No package for this kind of installation"},
           Case{Release{}, InstallKind::linux_deb, "The new version has no linux-deb download"},
           Case{windows, InstallKind::windows_setup,
                "The new version has no checksum for the windows-setup download, so it was not downloaded."},
           Case{release_of("http://127.0.0.1/x.deb", sum), InstallKind::linux_deb,
                "The download address is not https, so it was not downloaded."},
           Case{release_of(address, sum.substr(1)), InstallKind::linux_deb, no_sum},
           Case{release_of(address, sum + "0"), InstallKind::linux_deb, no_sum},
           Case{release_of(address, "g" + sum.substr(1)), InstallKind::linux_deb, no_sum},
           Case{release_of(address, ""), InstallKind::linux_deb, no_sum},
           Case{release_of(url("/pkg/"), sum), InstallKind::linux_deb, "Bad download address"},
           Case{release_of(url("/pkg/a.deb?x=1"), sum), InstallKind::linux_deb, "Bad download address"},
           Case{release_of(url("/pkg/c:a.deb"), sum), InstallKind::linux_deb, "Bad download address"},
           Case{release_of(url("/pkg/a\\b.deb"), sum), InstallKind::linux_deb, "Bad download address"},
       }) {
    auto refused = download_update(c.release, c.kind, dir.path());
    ASSERT_FALSE(refused) << c.error;
    EXPECT_EQ(refused.error(), c.error);
  }
  Release no_sums = release_of(address, sum);
  // A missing entry must give the same refusal as the empty sum above.
  no_sums.sha256.clear();
  EXPECT_EQ(download_update(no_sums, InstallKind::linux_deb, dir.path()).error(), no_sum);
  EXPECT_EQ(log(), before);
  EXPECT_TRUE(platform::testing::list_dir(dir.path()).empty());
}

TEST(UpdateDownloadDir, PrivateCacheFolderAndPlantedLinkRefused) {
  TempDir cache;
  EnvVar xdg("XDG_CACHE_HOME", cache.path().c_str());
  auto dir = update_download_dir();
  ASSERT_TRUE(dir) << dir.error();
  EXPECT_EQ(*dir, cache / "penwright" / "updates");
  // Read, write and search for the owner, and nothing for group or others.
  EXPECT_EQ(fs::status(*dir).permissions() & fs::perms::all, fs::perms::owner_all);
  fs::remove(*dir);
  TempDir elsewhere;
  // The link leads to an existing folder, so a plain test for a directory would accept it.
  fs::create_directory_symlink(elsewhere.path(), *dir);
  EXPECT_FALSE(update_download_dir());
}

// A pkexec that records its arguments and exits with the code in $FAKE_PKEXEC_CODE.
class FakePkexec : public ::testing::Test {
 protected:
  void SetUp() override {
    // The script writes one argument per line, which shows where each argument ends. The doubled
    // braces are fmt's escape for single ones, and `:-0` makes the exit code 0 while the variable
    // is unset.
    write_text(bin_ / "pkexec", fmt::format("#!/bin/sh\nprintf '%s\\n' \"$@\" >{}\nexit ${{FAKE_PKEXEC_CODE:-0}}\n",
                                            (bin_ / "argv").string()));
    fs::permissions(bin_ / "pkexec", fs::perms::owner_all);
  }
  TempDir bin_;
  // Declared after bin_ because it uses that folder's path. PATH names only this folder, so a real
  // pkexec can't be started by accident; the script needs nothing from PATH since it uses shell
  // built-ins.
  EnvVar path_{"PATH", bin_.path().c_str()};
};

TEST_F(FakePkexec, ArgumentsAndExitCodes) {
  ASSERT_TRUE(install_update("/tmp/p.deb", InstallKind::linux_deb));
  EXPECT_EQ(read_text(bin_ / "argv"), "apt-get\ninstall\n-y\n--allow-downgrades\n/tmp/p.deb\n");
  struct Case {
    const char* code;
    std::string_view error;
  };
  // 126 and 127 are the codes pkexec itself uses when authorisation is dismissed or not obtained;
  // other codes come from the command it ran, hence the different text.
  for (const Case& c : {Case{"126", "Installing was cancelled (no administrator password given)."},
                        Case{"127", "Installing was cancelled (no administrator password given)."},
                        Case{"100", "apt-get could not install the package (exit code: 100)."}}) {
    EnvVar code("FAKE_PKEXEC_CODE", c.code);
    EXPECT_EQ(install_update("/tmp/p.deb", InstallKind::linux_deb).error(), c.error);
  }
  // The downloaded file is never started as a program.
  EXPECT_EQ(install_update("/bin/true", InstallKind::windows_setup).error(), "This copy was not installed from a package");
  EXPECT_EQ(install_update("/bin/true", InstallKind::none).error(), "This copy was not installed from a package");
  // With PATH limited to this folder, no pkexec can be found now, and the error must name the
  // failed start rather than an exit code.
  fs::remove(bin_ / "pkexec");
  const auto missing = install_update("/tmp/p.deb", InstallKind::linux_deb);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Could not run pkexec: No such file or directory");
}

TEST(UpdateInstallKind, FromThePackageDatabase) {
  TempDir admin;
  fs::create_directory(admin / "info");
  write_text(admin / "status",
             "Package: penwright\nStatus: install ok installed\nMaintainer: T <t@example.org>\nArchitecture: amd64\n"
             "Version: 0.1.12\nDescription: t\n\n");
  // dpkg-query reads its database from DPKG_ADMINDIR, so the packages of the machine play no part.
  // The tests call find_install_kind because install_kind would keep its first answer.
  EnvVar db("DPKG_ADMINDIR", admin.path().c_str());
  // The package is installed, but its list names another program, so this running copy did not
  // come from it.
  write_text(admin / "info" / "penwright.list", "/.\n/usr\n/usr/bin/true\n");
  EXPECT_EQ(find_install_kind(), InstallKind::none);
  // The program through a link: the listed path resolves to it.
  fs::create_symlink(*platform::program_path(), admin / "link");
  write_text(admin / "info" / "penwright.list", fmt::format("/.\n{}\n", (admin / "link").string()));
  EXPECT_EQ(find_install_kind(), InstallKind::linux_deb);
  fs::remove(admin / "status");
  // The file list still names the program, but the status no longer knows the package, so the list
  // alone must not decide.
  write_text(admin / "status", "");
  EXPECT_EQ(find_install_kind(), InstallKind::none);
}

}  // namespace
}  // namespace penwright::update
