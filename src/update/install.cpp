// The package download with its checksum, the installation through pkexec, and the workers.
#include "update/install.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <openssl/evp.h>
#include <penwright-text/chars.hpp>

#include <platform/app_dirs.hpp>
#include <platform/user_dirs.hpp>

#include "update/curl.hpp"

namespace penwright::update {

namespace {

// Carries an update from a published release to an installed package, with each network fetch left
// to curl. The kind of installation picks the download and its checksum from the release; the file
// is fetched under a temporary name, hashed, compared and renamed, and its path is then handed to
// apt-get through pkexec. These steps block, so the two spawn functions run them on detached
// threads and deliver the result over a channel, followed by a repaint call. A failure at any step
// ends the chain and travels back as a text.
constexpr std::size_t kDigestBlock = 65536;

// A SHA-256 digest has 32 bytes, so its hexadecimal form has exactly 64 digits; an empty or
// shortened value fails on length alone.
bool is_sha256_hex(std::string_view text) {
  return text.size() == 64 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// Needed because sha256_file_hex writes lower-case digits while a published checksum may use
// capitals. Just the ASCII letters A to Z are folded.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The ".part" file made by us alone, empty, before curl writes into it.
std::expected<void, std::string> create_part_file(const std::filesystem::path& part) {
  // A leftover from an earlier attempt is removed first, since the exclusive open below would
  // refuse it; that there was none is no error.
  if (::unlink(part.c_str()) != 0 && errno != ENOENT)
    return std::unexpected(fmt::format("Could not create {}: {}", part.string(), std::strerror(errno)));
  // O_EXCL makes the open fail if anything, even a symbolic link, has taken the name since the
  // unlink. Mode 0600 gives access to the owner alone.
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(fmt::format("Could not create {}: {}", part.string(), std::strerror(errno)));
  ::close(fd);
  return {};
}

// Linux limits a thread name to 15 characters and refuses longer ones; "update-install" has 14.
// The result is ignored, as the name has no effect on the work.
void name_thread(const char* name) { pthread_setname_np(pthread_self(), name); }

// Starts a detached thread that does the work and sends its result through a channel whose
// receiving end is returned at once. Nobody joins the thread, so whatever it uses must be moved or
// copied into it and must not refer to the caller's locals.
template <class T, class Work>
platform::Receiver<T> spawn_worker(const char* name, Work work, std::function<void()> repaint) {
  auto [sender, receiver] = platform::make_channel<T>();
  try {
    std::thread([name, work = std::move(work), sender = std::move(sender), repaint = std::move(repaint)]() mutable {
      name_thread(name);
      // A receiver dropped meanwhile makes the send fail; the result is then discarded.
      sender.send(work());
      // Called after the send, so that a window woken by it can already find the result. It runs
      // on the worker thread, and an empty function is allowed.
      if (repaint) repaint();
    }).detach();
  } catch (const std::system_error&) {
    // No message ever arrives; the window keeps showing that it waits.
  }
  return std::move(receiver);
}

}  // namespace

// The returned word is the key into both the downloads and the checksums of a release, so it has
// to match the feed's spelling. InstallKind::none gives an empty view.
std::string_view install_kind_key(InstallKind kind) {
  switch (kind) {
    case InstallKind::windows_setup: return "windows-setup";
    case InstallKind::linux_deb: return "linux-deb";
    case InstallKind::none: break;
  }
  return {};
}

// Asks dpkg which files the package owns and looks for the running program among them. A copy
// started from elsewhere, such as a build directory, yields none even when the package is
// installed too. Any failure on the way also yields none.
InstallKind find_install_kind() {
  const std::optional<std::filesystem::path> program = platform::program_path();
  if (!program) return InstallKind::none;
  std::error_code ec;
  // Both sides of the comparison are resolved to canonical paths, so a symbolic link in either one
  // does not hide a match.
  const std::filesystem::path self = std::filesystem::canonical(*program, ec);
  if (ec) return InstallKind::none;
  const std::atomic<bool> never{false};
  const auto outcome = automation::run_tool({"dpkg-query", {"-L", "penwright"}, std::nullopt}, std::nullopt, never,
                                            [](bool, std::string_view) {});
  if (!outcome || outcome->exit_code != 0) return InstallKind::none;
  std::string_view rest = outcome->stdout_text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    // Steps past the newline; a last line without one leaves the rest empty and ends the loop.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty()) continue;
    const std::filesystem::path listed = std::filesystem::canonical(std::filesystem::path(line), ec);
    // A listed path that cannot be resolved, for instance because it was deleted, sets the error
    // code and is passed over; the next successful call clears it.
    if (!ec && listed == self) return InstallKind::linux_deb;
  }
  return InstallKind::none;
}

InstallKind install_kind() {
  // Worked out on the first call and kept for the life of the process. That call waits for
  // dpkg-query, and other threads calling meanwhile wait with it.
  static const InstallKind kind = find_install_kind();
  return kind;
}

std::expected<std::filesystem::path, std::string> update_download_dir() { return platform::private_cache_dir("updates"); }

// Reads the file in blocks of 65536 bytes, so memory use does not grow with the package size. The
// result is lower-case hexadecimal, or the system's text for a failed open or read.
std::expected<std::string, std::string> sha256_file_hex(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  std::vector<unsigned char> block(kDigestBlock);
  int error = 0;
  for (;;) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    // A read interrupted by a signal has transferred nothing and is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    // The error number is kept now because later calls may overwrite errno; it is reported after
    // the descriptor and the context are released.
    if (n < 0) error = errno;
    if (n <= 0) break;
    EVP_DigestUpdate(ctx, block.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx, digest, &length);
  EVP_MD_CTX_free(ctx);
  if (error != 0) return std::unexpected(std::string(std::strerror(error)));
  std::string hex;
  // Two digits with a leading zero for each byte: 10 becomes "0a", not "a", which keeps the length
  // at 64.
  for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

// Settles everything that can be refused from the release alone before touching the disk or the
// network. The returned path names a file whose digest matched the published one.
std::expected<std::filesystem::path, std::string> download_update(const Release& release, InstallKind kind,
                                                                  const std::filesystem::path& dir) {
  if (kind == InstallKind::none) return std::unexpected("No package for this kind of installation");
  const std::string key(install_kind_key(kind));
  const auto address = release.downloads.find(key);
  if (address == release.downloads.end()) return std::unexpected(fmt::format("The new version has no {} download", key));
  const std::string& url = address->second;
  if (!url.starts_with("https://")) return std::unexpected("The download address is not https, so it was not downloaded.");
  const auto sum = release.sha256.find(key);
  // A missing checksum becomes an empty view, which the next test refuses just like a malformed
  // one.
  const std::string_view published = sum == release.sha256.end() ? std::string_view() : text::trim_white_space(sum->second);
  if (!is_sha256_hex(published))
    return std::unexpected(
        fmt::format("The new version has no checksum for the {} download, so it was not downloaded.", key));
  // The file name is what follows the last slash, so an address ending in "/pkg.deb" gives
  // "pkg.deb". An address that ends in a slash or carries a query is refused below.
  const std::string name = url.substr(url.rfind('/') + 1);
  if (name.empty() || name.find_first_of(":?\\") != std::string::npos) return std::unexpected("Bad download address");

  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return std::unexpected(fmt::format("Could not create {}: {}", dir.string(), ec.message()));
  const std::filesystem::path target = dir / name;
  // Kept in the same directory as the target so that the final rename stays within one file system
  // and does not have to copy.
  const std::filesystem::path part = dir / fmt::format("{}.part", name);
  if (auto made = create_part_file(part); !made) return std::unexpected(std::move(made.error()));

  auto outcome = run_curl({"--proto", "=https", "--proto-redir", "=https", "-fsSL", "--max-time", "900", "-A",
                           update_user_agent(), "-o", part.string(), url},
                          {});
  if (!outcome) {
    std::filesystem::remove(part, ec);
    return std::unexpected(std::move(outcome.error()));
  }
  // A curl ended by a signal has no exit code, which also compares unequal to 0 and so counts as
  // failure.
  if (outcome->exit_code != 0) {
    std::filesystem::remove(part, ec);
    return std::unexpected(curl_failure_text(outcome->stderr_text, outcome->exit_code, outcome->signal));
  }
  auto digest = sha256_file_hex(part);
  if (!digest) return std::unexpected(std::move(digest.error()));
  if (!equal_ignoring_case(*digest, published)) {
    std::filesystem::remove(part, ec);
    return std::unexpected("The download is damaged (checksum does not match). Try again later.");
  }
  // The final name appears just after the checksum matched; on Linux the rename replaces an
  // earlier download of that name.
  std::filesystem::rename(part, target, ec);
  if (ec) return std::unexpected(ec.message());
  return target;
}

std::expected<void, std::string> install_update(const std::filesystem::path& package, InstallKind kind) {
  switch (kind) {
    // A setup program has no Linux counterpart: this build never reports that kind.
    case InstallKind::windows_setup: break;
    case InstallKind::linux_deb: {
      const automation::ToolLaunch launch{"pkexec", {"apt-get", "install", "-y", "--allow-downgrades", package.string()},
                                          std::nullopt};
      const std::atomic<bool> never{false};
      const auto outcome = automation::run_tool(launch, std::nullopt, never, [](bool, std::string_view) {});
      if (!outcome) {
        std::string_view why = outcome.error().detail;
        // Removes the 8 characters of the program prefix, as the message already names pkexec.
        if (why.starts_with("pkexec: ")) why.remove_prefix(8);
        return std::unexpected(fmt::format("Could not run pkexec: {}", why));
      }
      if (outcome->exit_code == 0) return {};
      // pkexec uses these codes itself: 126 when the password dialog was dismissed, 127 when
      // authorization was not obtained. Other codes are put down to apt-get.
      if (outcome->exit_code == 126 || outcome->exit_code == 127)
        return std::unexpected("Installing was cancelled (no administrator password given).");
      return std::unexpected(fmt::format("apt-get could not install the package ({}).", exit_status_text(outcome->exit_code, outcome->signal)));
    }
    case InstallKind::none: break;
  }
  return std::unexpected("This copy was not installed from a package");
}

platform::Receiver<CheckResult> spawn_update_check(std::string url, std::function<void()> repaint) {
  return spawn_worker<CheckResult>("update-check", [url = std::move(url)] { return check_for_update(url); },
                                   std::move(repaint));
}

// The release is moved into the worker, so the caller need not keep it alive. Directory, download
// and installation run in sequence, and success carries the package's path.
platform::Receiver<InstallResult> spawn_update_install(Release release, InstallKind kind, std::function<void()> repaint) {
  return spawn_worker<InstallResult>(
      "update-install",
      [release = std::move(release), kind]() -> InstallResult {
        auto dir = update_download_dir();
        if (!dir) return std::unexpected(std::move(dir.error()));
        auto package = download_update(release, kind, *dir);
        if (!package) return package;
        if (auto installed = install_update(*package, kind); !installed) return std::unexpected(std::move(installed.error()));
        return package;
      },
      std::move(repaint));
}

}  // namespace penwright::update
