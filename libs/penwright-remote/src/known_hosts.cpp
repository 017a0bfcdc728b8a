// The known-hosts file: its own line parser, fingerprints, and reading and rewriting under one lock.
#include "penwright-remote/known_hosts.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include <fmt/format.h>
#include <openssl/evp.h>

#include <brisa-atomic-write/atomic_write.hpp>
#include <platform/fs.hpp>

#include "base64.hpp"
#include "white_space.hpp"

namespace penwright::remote {

namespace {

namespace fs = std::filesystem;

// A function-local static gives the process one mutex, built on first use even when threads race
// for it. It is not recursive, so code that already holds it calls lookup_locked or status_of, not
// lookup_host_key, which would lock it again.
std::mutex& file_lock() {
  static std::mutex lock;
  return lock;
}

// Folds A to Z only and leaves other bytes as they are, so the result does not depend on the
// locale and non-ASCII letters must match byte for byte.
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool is_valid_utf8(std::string_view text) {
  // The loop has no step of its own: next_code_point moves `i` past the sequence it read, and `at`
  // keeps the start so that the raw bytes can be looked at again.
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    // U+FFFD stands for any bad sequence; only its own three bytes are the real character.
    if (next_code_point(text, i) == 0xFFFD && text.substr(at, i - at) != "\xEF\xBF\xBD") return false;
  }
  return true;
}

// Only this user and root may own the file and the link at its path: anyone else could have planted
// their key there.
bool trusted_owner(uid_t uid) { return uid == ::geteuid() || uid == 0; }

// `text` is the content for Read and the error for Failed. Missing and Untrusted leave it empty,
// which lets learn_host_key start a new file from the text of a Missing one.
struct FileText {
  enum class State { Read, Missing, Untrusted, Failed } state = State::Read;
  std::string text;  // the content, or the error
};

// The owner is checked twice: lstat looks at whatever sits at the path, a link included, and fstat
// looks at the file that was really opened. The second check still holds if the path is pointed
// elsewhere between the two steps.
FileText read_known_hosts(const fs::path& path) {
  using State = FileText::State;
  const auto failed = [&](const platform::IoError& e) {
    // Each step reports through here, so a file that vanishes after the lstat counts as Missing,
    // not as a failure.
    if (e.kind == platform::ErrorKind::NotFound) return FileText{State::Missing, {}};
    return FileText{State::Failed, fmt::format("{}: {}", path.string(), e.text)};
  };
  const auto link = platform::lstat(path);
  if (!link) return failed(link.error());
  if (!trusted_owner(link->uid)) return {State::Untrusted, {}};
  const auto file = platform::open_read(path);
  if (!file) return failed(file.error());
  const auto stat = platform::fstat(*file);
  if (!stat) return failed(stat.error());
  if (!trusted_owner(stat->uid)) return {State::Untrusted, {}};
  FileText result;
  char buffer[16384];
  for (;;) {
    const auto n = platform::read_some(*file, buffer, sizeof buffer);
    if (!n) return failed(n.error());
    if (*n == 0) break;
    result.text.append(buffer, *n);
  }
  if (!is_valid_utf8(result.text)) return {State::Failed, fmt::format("{}: the file is not valid UTF-8", path.string())};
  return result;
}

// The keys stored for `label`, in file order.
std::vector<PublicKey> stored_keys(std::string_view text, std::string_view label) {
  std::vector<PublicKey> keys;
  // A last line without a newline ends at text.size(), and `start` then lands one past it, which
  // ends the loop. For "a\nb" the lines end at 1 and 3, and `start` goes 0, 2, 4.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim_white_space(line);
    if (line.empty() || line[0] == '#' || line[0] == '@' || line[0] == '|') continue;
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) continue;
    // A line whose key does not parse is passed over, so one bad entry does not hide the others.
    const auto key = parse_public_key(trim_white_space(line.substr(space + 1)));
    if (!key) continue;
    const std::string_view hosts = line.substr(0, space);
    // Each part between commas is compared whole with the label, and `*` or `?` has no special
    // meaning. The break stops a host named twice on one line from adding its key twice.
    for (std::size_t from = 0; from <= hosts.size();) {
      std::size_t comma = hosts.find(',', from);
      if (comma == std::string_view::npos) comma = hosts.size();
      if (ascii_equal_ignoring_case(hosts.substr(from, comma - from), label)) {
        keys.push_back(*key);
        break;
      }
      from = comma + 1;
    }
  }
  return keys;
}

// One equal key is enough for Known, whatever else is stored for the label. With keys stored but
// none equal the answer is Changed, even if the offered key merely has another algorithm, and the
// first key in the file is reported as the expected one.
HostKeyStatus status_of(std::string_view text, std::string_view host, std::uint16_t port, const PublicKey& key) {
  const auto keys = stored_keys(text, host_label(host, port));
  for (const auto& stored : keys)
    if (stored == key) return {HostKeyStatus::Known{}};
  if (!keys.empty()) return {HostKeyStatus::Changed{key_fingerprint(keys.front()), key_fingerprint(key)}};
  return {HostKeyStatus::Unknown{key.algorithm, key_fingerprint(key)}};
}

// The caller must hold file_lock. A file that is missing, untrusted or unreadable is looked up as
// empty text, so its keys vouch for nobody and the host comes out as Unknown.
HostKeyStatus lookup_locked(const KnownHosts& store, std::string_view host, std::uint16_t port, const PublicKey& key) {
  const FileText file = read_known_hosts(store.path);
  return status_of(file.state == FileText::State::Read ? std::string_view(file.text) : std::string_view(), host, port, key);
}

std::unexpected<RemoteError> known_hosts_error(std::string message) {
  return std::unexpected(RemoteError(RemoteError::Protocol{"known hosts: " + std::move(message)}));
}

// Creates the missing folders above `path`, each private to this user.
RemoteResult<void> make_private_folders(const fs::path& folder) {
  // Collected from the deepest folder upwards and created in reverse, since mkdir makes one level
  // at a time. With only /a present, /a/b/c gives the list /a/b/c, /a/b, and /a/b is made first.
  std::vector<fs::path> missing;
  for (fs::path at = folder; !at.empty() && !fs::exists(at); at = at.parent_path()) {
    missing.push_back(at);
    // The parent of the root is the root itself, so without this stop the walk would not end
    // there.
    if (at == at.parent_path()) break;
  }
  // EEXIST is accepted because another process may create the same folder after the exists check.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST)
      return known_hosts_error(fmt::format("{}: {}", it->string(), platform::os_error_text(errno)));
  return {};
}

}  // namespace

// Reads two fields parted by blanks and ignores what follows, such as a comment. Leading blanks
// would make the algorithm empty and fail, so stored_keys trims first. The written algorithm must
// also equal the one inside the blob.
std::optional<PublicKey> parse_public_key(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  std::size_t at = 0;
  while (at < text.size() && !blank(text[at])) ++at;
  const std::string_view algorithm = text.substr(0, at);
  while (at < text.size() && blank(text[at])) ++at;
  const std::size_t begin = at;
  while (at < text.size() && !blank(text[at])) ++at;
  if (algorithm.empty() || at == begin) return std::nullopt;
  auto blob = base64_decode(text.substr(begin, at - begin));
  if (!blob) return std::nullopt;
  auto key = public_key_from_blob(std::move(*blob));
  if (!key || key->algorithm != algorithm) return std::nullopt;
  return key;
}

std::optional<PublicKey> public_key_from_blob(std::string blob) {
  if (blob.size() < 4) return std::nullopt;
  // The step through unsigned char keeps a byte of 0x80 or more from being sign-extended and
  // spoiling the length.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(blob[i])); };
  // The blob opens with a big-endian length and then the algorithm name: 00 00 00 0B is followed
  // by the 11 characters of "ssh-ed25519".
  const std::uint32_t length = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
  // The 4 is taken from the size, which is known to be at least 4. Adding it to a length near the
  // 32-bit limit would wrap round and let the check pass.
  if (length == 0 || length > blob.size() - 4) return std::nullopt;
  std::string algorithm = blob.substr(4, length);
  return PublicKey{std::move(algorithm), std::move(blob)};
}

std::string public_key_text(const PublicKey& key) { return key.algorithm + " " + base64_encode(key.blob); }

// Hashes the raw blob, not its text form. check_host_key compares the result with an accepted
// fingerprint as plain strings, so both must keep exactly this form.
std::string key_fingerprint(const PublicKey& key) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(key.blob.data(), key.blob.size(), digest, &size, EVP_sha256(), nullptr) != 1) std::abort();
  return "SHA256:" + base64_encode(std::string_view(reinterpret_cast<const char*>(digest), size), false);
}

// Used both to write and to find entries, so a change here would orphan the lines already stored.
// Port 22 gives the bare host, and port 2222 on "files" gives "[files]:2222".
std::string host_label(std::string_view host, std::uint16_t port) {
  return port == 22 ? std::string(host) : fmt::format("[{}]:{}", host, port);
}

HostKeyStatus lookup_host_key(const KnownHosts& store, std::string_view host, std::uint16_t port, const PublicKey& key) {
  const std::lock_guard guard(file_lock());
  return lookup_locked(store, host, port, key);
}

RemoteResult<void> learn_host_key(const KnownHosts& store, std::string_view host, std::uint16_t port, const PublicKey& key) {
  // Such a line would make the whole file unreadable (not UTF-8) or split it into other lines.
  if (lossy_utf8(host) != host) return known_hosts_error("the host name is not valid UTF-8");
  // The cast matters where char is signed: the bytes of a non-ASCII name would be negative and
  // pass for control characters.
  if (std::ranges::any_of(host, [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == '\x7f'; }))
    return known_hosts_error("the host name holds a space or a control character");
  // One hold of the lock from the look-up to the rename, so that no other writer comes between.
  const std::lock_guard guard(file_lock());
  const FileText file = read_known_hosts(store.path);
  // Stricter than a look-up, because this function rewrites the file: going on with text that
  // could not be read would replace the old entries with the new line alone.
  switch (file.state) {
    case FileText::State::Untrusted:
      return known_hosts_error(fmt::format("{} belongs to another user", store.path.string()));
    case FileText::State::Failed:
      return known_hosts_error(file.text);
    case FileText::State::Read:
    case FileText::State::Missing:
      break;
  }
  // Decided afresh under this lock, since the file may have changed after the caller's look-up. A
  // Known key is not written twice, and a Changed one leaves the file as it is.
  const HostKeyStatus status = status_of(file.text, host, port, key);
  if (const auto* changed = std::get_if<HostKeyStatus::Changed>(&status.kind))
    return std::unexpected(RemoteError(RemoteError::HostKeyChanged{std::string(host), port, changed->expected, changed->got}));
  if (std::holds_alternative<HostKeyStatus::Known>(status.kind)) return {};
  std::string text = file.text;
  // Without this the new entry would be glued to a last line that lacks its newline.
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += fmt::format("{} {}\n", host_label(host, port), public_key_text(key));
  if (auto made = make_private_folders(store.path.parent_path()); !made) return made;
  // Set just for a new file, which gets mode 0600 and this user as its owner. For an existing file
  // no ownership is passed.
  std::optional<brisa::atomic_write::Ownership> ownership;
  if (file.state == FileText::State::Missing) ownership = brisa::atomic_write::Ownership{0600, ::geteuid(), ::getegid()};
  const auto written = brisa::atomic_write::atomic_write_bytes(false, brisa::atomic_write::FsOps{},
                                                               brisa::atomic_write::RetryPolicy{10, 7, {}}, store.path,
                                                               text, ownership);
  if (!written) return known_hosts_error(written.error().text);
  return {};
}

// A changed key is refused even when its fingerprint is the accepted one, as acceptance counts for
// unknown hosts alone. The Unknown error carries the key type and fingerprint, so the caller can
// ask and then call again with the answer.
RemoteResult<void> check_host_key(const KnownHosts& store, std::string_view host, std::uint16_t port, const PublicKey& key,
                                  const std::optional<std::string>& accepted_fingerprint) {
  const HostKeyStatus status = lookup_host_key(store, host, port, key);
  if (std::holds_alternative<HostKeyStatus::Known>(status.kind)) return {};
  if (const auto* changed = std::get_if<HostKeyStatus::Changed>(&status.kind))
    return std::unexpected(RemoteError(RemoteError::HostKeyChanged{std::string(host), port, changed->expected, changed->got}));
  const auto& unknown = std::get<HostKeyStatus::Unknown>(status.kind);
  // The result of storing the key is the result of the check, so an accepted key that cannot be
  // written still fails.
  if (accepted_fingerprint && *accepted_fingerprint == unknown.fingerprint) return learn_host_key(store, host, port, key);
  return std::unexpected(RemoteError(RemoteError::UnknownHostKey{std::string(host), port, unknown.key_type, unknown.fingerprint}));
}

}  // namespace penwright::remote
