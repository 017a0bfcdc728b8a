// The SFTP backend's operations: each resolves its path against the current folder, makes its
// requests through the client and maps failures by the operation's fallback kind.
#include "backend.hpp"

#include <algorithm>
#include <deque>
#include <new>

#include <fmt/format.h>
#include <libssh/libssh.h>

namespace penwright::remote::sftp {

namespace {

// The stretch of an upload between two looks at the cancel flag and two progress calls. One chunk
// may need several write requests when the client's cap is smaller.
constexpr std::size_t chunk_size = 32768;
// Reads are asked for ahead of their answers, so a download does not wait a full round trip for
// each piece.
constexpr std::size_t reads_in_flight = 16;
constexpr std::size_t writes_in_flight = 8;
// The server's stated size is not relied on for more than 256 MiB of memory up front; a larger
// file makes the buffer grow as bytes arrive.
constexpr std::uint64_t reserve_limit = 256ull << 20;

// The type sits in the high bits of the permissions, as in a POSIX mode: 0100644 masked with
// 0170000 leaves 0100000, a file. Without permissions the kind cannot be told and is Other.
EntryKind kind_of(std::optional<std::uint32_t> permissions) {
  if (!permissions) return EntryKind::Other;
  switch (*permissions & 0170000) {
  case 0040000: return EntryKind::Folder;
  case 0120000: return EntryKind::Symlink;
  case 0100000: return EntryKind::File;
  default: return EntryKind::Other;
  }
}

std::optional<RemoteTime> time_of(std::optional<std::uint32_t> seconds) {
  if (!seconds) return std::nullopt;
  return RemoteTime(std::chrono::seconds(*seconds));
}

std::unexpected<RemoteError> mapped(const Failure& f, std::string_view path, Fallback fallback) {
  return std::unexpected(map_sftp_error(f, path, fallback));
}
// A connection that went away mid-transfer is lost, not a failed transfer: the session is gone.
std::unexpected<RemoteError> transfer(const Failure& f) {
  if (f.kind == FailureKind::Io || f.kind == FailureKind::Timeout) return mapped(f, {}, Fallback::Transfer);
  return std::unexpected(RemoteError(RemoteError::Transfer{failure_text(f)}));
}

// Code 4 is SFTP's general failure, which names no cause.
bool bare_failure(const Failure& f) { return f.kind == FailureKind::Status && f.code == 4; }

// An attribute block is a word of flags followed by the flagged fields, here the permissions
// alone. Mode 0644 becomes the bytes 00 00 01 A4 after the flags.
std::string attrs_mode(std::uint32_t mode) {
  std::string body;
  put_u32(body, attr_permissions);
  put_u32(body, mode & 07777);
  return body;
}

}  // namespace

RemoteEntry entry_from_attributes(const Name& name) {
  RemoteEntry e;
  e.name = name.name;
  e.kind = kind_of(name.attributes.permissions);
  if (e.kind != EntryKind::Folder) e.size = name.attributes.size;
  e.modified = time_of(name.attributes.modified);
  if (const auto mode = name.attributes.permissions) {
    // Bit 0400 shifted right by `i` picks the nine permission bits from left to right, so mode
    // 0644 becomes "rw-r--r--".
    std::string text(9, '-');
    for (int i = 0; i < 9; ++i)
      if (*mode & (0400u >> i)) text[static_cast<std::size_t>(i)] = "rwx"[i % 3];
    e.permissions = std::move(text);
  }
  return e;
}

namespace {

class SftpBackend final : public RemoteBackend {
public:
  SftpBackend(std::unique_ptr<Client> client, std::string folder, SshParts ssh)
      : ssh_(std::move(ssh)), client_(std::move(client)), folder_(std::move(folder)) {}
  // close() may have run already when this calls it, so it has to bear a second call.
  ~SftpBackend() override { close(); }

  RemoteResult<std::string> current_dir() override { return folder_; }

  // The smallest request there is; it also lets the session answer what the server sent meanwhile.
  RemoteResult<void> keep_alive() override {
    auto answer = client_->realpath(".");
    if (!answer) return mapped(answer.error(), ".", Fallback::Protocol);
    return {};
  }

  RemoteResult<void> change_dir(std::string_view path) override {
    // The folder changes only after both requests succeed, so a failed call leaves later relative
    // paths as they were. Errors name the path that was asked for, not its canonical form.
    const std::string r = resolve(path);
    auto canonical = client_->realpath(r);
    if (!canonical) return mapped(canonical.error(), r, Fallback::Protocol);
    auto attributes = client_->stat(*canonical);
    if (!attributes) return mapped(attributes.error(), r, Fallback::Protocol);
    if (kind_of(attributes->permissions) != EntryKind::Folder)
      return std::unexpected(RemoteError::Protocol{r + " is not a folder"});
    folder_ = std::move(*canonical);
    return {};
  }

  RemoteResult<std::vector<RemoteEntry>> list_dir(std::string_view path) override {
    const std::string r = resolve(path);
    auto names = client_->read_dir(r);
    if (!names) return mapped(names.error(), r, Fallback::Listing);
    std::vector<RemoteEntry> entries;
    entries.reserve(names->size());
    for (const Name& name : *names) {
      // A name with a folder part would lead a download outside the chosen folder.
      if (name.name == "." || name.name == ".." || name.name.empty() ||
          name.name.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
        continue;
      entries.push_back(entry_from_attributes(name));
    }
    std::ranges::stable_sort(entries, {}, &RemoteEntry::name);
    return entries;
  }

  RemoteResult<RemoteStat> stat(std::string_view path) override {
    const std::string r = resolve(path);
    auto attributes = client_->stat(r);
    if (!attributes) return mapped(attributes.error(), r, Fallback::Protocol);
    return RemoteStat{attributes->size, time_of(attributes->modified)};
  }

  RemoteResult<std::string> read_file(std::string_view path, const ProgressCallback& progress,
                                      const CancelFlag& cancel) override {
    std::string bytes;
    // With no receiver, download gathers the whole file in `bytes`. After a failure the part that
    // came is dropped.
    if (auto read = download(path, progress, cancel, bytes, {}); !read) return std::unexpected(std::move(read.error()));
    return bytes;
  }
  RemoteResult<void> read_file_to(std::string_view path, const ProgressCallback& progress, const CancelFlag& cancel,
                                  const ReceivedBytes& received) override {
    // Holds one answer at a time, since download clears it after each hand-over; memory use does
    // not grow with the file.
    std::string piece;
    return download(path, progress, cancel, piece, received);
  }
  RemoteResult<void> write_file(std::string_view path, std::string_view bytes, const ProgressCallback& progress,
                                const CancelFlag& cancel, std::optional<std::uint32_t> create_mode) override;

  RemoteResult<void> rename(std::string_view from, std::string_view to) override {
    const std::string r = resolve(from);
    std::string target;
    // The request carries two length-prefixed paths, and the second must be resolved here, because
    // simple() is given the first one apart.
    put_text(target, resolve(to));
    if (auto done = client_->simple(fxp_rename, r, target); !done) return mapped(done.error(), r, Fallback::Protocol);
    return {};
  }
  RemoteResult<void> delete_file(std::string_view path) override { return one(fxp_remove, path); }
  // A bare "Failure" status (all sftp-server says) is read by what a stat or listing shows.
  RemoteResult<void> make_dir(std::string_view path) override {
    const std::string r = resolve(path);
    // Four zero bytes are an attribute block with no flags set, so the server chooses the new
    // folder's mode.
    auto done = client_->simple(fxp_mkdir, r, std::string(4, '\0'));
    if (done) return {};
    // The `false` asks about the path itself, not what a link leads to, so a link pointing to
    // nothing is also found to be in the way.
    if (bare_failure(done.error()) && client_->stat(r, false)) return std::unexpected(RemoteError::Protocol{r + ": already exists"});
    return mapped(done.error(), r, Fallback::Protocol);
  }
  RemoteResult<void> remove_dir(std::string_view path) override {
    const std::string r = resolve(path);
    auto done = client_->simple(fxp_rmdir, r, {});
    if (done) return {};
    if (bare_failure(done.error())) {
      // The listing serves just to explain the failure. If it fails too, or holds nothing but "."
      // and "..", the server's first error is returned.
      const auto names = client_->read_dir(r);
      if (names && std::ranges::any_of(*names, [](const Name& n) { return n.name != "." && n.name != ".."; }))
        return std::unexpected(RemoteError::Protocol{r + ": the folder is not empty"});
    }
    return mapped(done.error(), r, Fallback::Protocol);
  }
  Encryption encryption() const override { return {true, true}; }
  // This answer makes safe_upload move the old file aside before it renames the new one into
  // place.
  bool rename_replaces() const override { return false; }

  void close() override {
    // Later requests fail as on a lost connection.
    client_->end();
    // Comes after the client's end, and is skipped when the backend was built without a session.
    if (ssh_.session) ssh_disconnect(ssh_.session->handle());
  }

  RemoteResult<FileFacts> file_facts(std::string_view path) override {
    const std::string r = resolve(path);
    auto attributes = client_->stat(r, false);
    if (!attributes) return mapped(attributes.error(), r, Fallback::Protocol);
    // A link is described as itself, with its target read by a second request; if that fails the
    // whole call fails, so a Symlink result has its link_target set.
    FileFacts facts{kind_of(attributes->permissions), std::nullopt, std::nullopt};
    if (attributes->permissions) facts.mode = *attributes->permissions & 0777;
    if (facts.kind == EntryKind::Symlink) {
      auto target = client_->readlink(r);
      if (!target) return mapped(target.error(), r, Fallback::Protocol);
      facts.link_target = std::move(*target);
    }
    return facts;
  }

  RemoteResult<void> set_mode(std::string_view path, std::uint32_t mode) override {
    // The mask is narrower than the one in attrs_mode, so set-id and sticky bits are not sent. It
    // matches the mask in file_facts, which lets a mode read there be compared after it is set.
    return one(fxp_setstat, path, attrs_mode(mode & 0777));
  }

private:
  // An absolute path is taken as it is and an empty one means the current folder. With the folder
  // at "/home/u", "a" becomes "/home/u/a".
  std::string resolve(std::string_view path) const {
    if (path.starts_with('/')) return std::string(path);
    if (path.empty()) return folder_;
    return remote_child_path(folder_, path);
  }

  RemoteResult<void> one(std::uint8_t type, std::string_view path, std::string_view tail = {}) {
    const std::string r = resolve(path);
    if (auto done = client_->simple(type, r, tail); !done) return mapped(done.error(), r, Fallback::Protocol);
    return {};
  }

  // The file's bytes onto `into`; with `received`, each answer is handed to it and `into` holds that
  // one answer only.
  RemoteResult<void> download(std::string_view path, const ProgressCallback& progress, const CancelFlag& cancel,
                              std::string& into, const ReceivedBytes& received);

  SshParts ssh_;  // first, so that the channel is freed before its session
  std::unique_ptr<Client> client_;
  std::string folder_;
};

RemoteResult<void> SftpBackend::download(std::string_view path, const ProgressCallback& progress,
                                         const CancelFlag& cancel, std::string& result, const ReceivedBytes& received) {
  const std::string r = resolve(path);
  std::optional<std::uint64_t> total;
  // A failed stat is no error here: the total stays unknown, progress reports it so, and the end
  // is found from the server's answers.
  if (auto attributes = client_->stat(r)) total = attributes->size;
  auto handle = client_->open(r, open_read, std::nullopt);
  if (!handle) return mapped(handle.error(), r, Fallback::Transfer);
  std::uint64_t done = 0;
  if (total && !received) {
    try {
      result.reserve(static_cast<std::size_t>(std::min(*total, reserve_limit)));
    } catch (const std::bad_alloc&) {
      // The size is only a hint: the buffer grows as the bytes come.
    }
  }
  // Offset and length are kept with the id so that a short answer can be matched with the gap it
  // leaves.
  struct Request {
    std::uint64_t offset;
    std::uint32_t length;
    std::uint32_t id;
  };
  std::deque<Request> out;
  std::uint64_t ask = 0;
  const std::uint32_t cap = client_->read_cap();
  auto drop_all = [&] {
    for (const Request& q : out) client_->abandon(q.id);
    out.clear();
  };
  // A read request is the handle, a 64-bit offset and a 32-bit length, in that order.
  auto request = [&](std::uint64_t offset, std::uint32_t length) -> Result<std::uint32_t> {
    std::string body;
    put_text(body, *handle);
    put_u64(body, offset);
    put_u32(body, length);
    return client_->send(fxp_read, body);
  };
  // Every failure after the open leaves through here, so that no request still in `out` stays
  // waited for and the handle is given up.
  auto fail = [&](const Failure& f) {
    drop_all();
    client_->drop_handle(*handle);
    return transfer(f);
  };
  for (;;) {
    // Looked at once per answer, so a cancel takes effect after at most the answer being waited
    // for.
    if (cancel.load()) {
      drop_all();
      (void)client_->close_handle(*handle);
      return std::unexpected(RemoteError::Cancelled{});
    }
    // The `<=` asks for one read at the very end, so its end-of-file answer is already on the way:
    // with a total of 65536 and a cap of 32768 the offsets are 0, 32768 and 65536. An empty queue
    // is filled whatever the total, which keeps front() valid and lets a file that grew be read
    // on.
    while (out.size() < reads_in_flight && (out.empty() || !total || ask <= *total)) {
      auto id = request(ask, cap);
      if (!id) return fail(id.error());
      out.push_back({ask, cap, *id});
      ask += cap;
    }
    const Request front = out.front();
    out.pop_front();
    const std::size_t had = result.size();
    // Waits for the oldest request, not for whichever answer comes first, and the data is appended
    // to `result`. A reply is handed back only when it was not data.
    auto reply = client_->await_data(front.id, result, front.length);
    if (!reply) return fail(reply.error());
    if (*reply) {
      if ((*reply)->type != fxp_status) return fail(Failure{FailureKind::Unexpected, 0, {}});
      Reader status((*reply)->body);
      auto code = status.u32();
      // End of file is the normal way out. The requests queued behind it lie further on and are
      // abandoned.
      if (code && *code == status_eof) {
        drop_all();
        (void)client_->close_handle(*handle);
        return {};
      }
      auto message = status.text();
      // A status too short to hold a code counts as the general failure, 4.
      return fail(Failure{FailureKind::Status, code.value_or(4), message ? std::string(*message) : std::string()});
    }
    const std::size_t got = result.size() - had;
    // Data of no length is taken as the end. Treated as a short answer, it would ask for the same
    // range again without end.
    if (got == 0) {
      drop_all();
      (void)client_->close_handle(*handle);
      return {};
    }
    if (got < front.length) {
      // A short answer: its gap is asked for before anything later is delivered.
      const std::uint64_t gap = front.offset + got;
      // An answer of 20000 bytes to a request for 32768 at offset 0 puts a request for 12768 bytes
      // at 20000 to the front of the queue.
      const auto rest = front.length - static_cast<std::uint32_t>(got);
      auto id = request(gap, rest);
      if (!id) return fail(id.error());
      out.push_front({gap, rest, *id});
    }
    done += got;
    // Replies are taken in file order, so what came is the next piece of the file.
    if (received) {
      received(result);
      result.clear();
    }
    if (progress) progress({done, total});
  }
}

RemoteResult<void> SftpBackend::write_file(std::string_view path, std::string_view bytes,
                                           const ProgressCallback& progress, const CancelFlag& cancel,
                                           std::optional<std::uint32_t> create_mode) {
  const std::string r = resolve(path);
  // Opening empties an existing file at once, so a later failure or cancel leaves it short.
  // safe_upload therefore writes to a temporary.
  auto handle = client_->open(r, open_write | open_create | open_truncate, create_mode);
  if (!handle) return mapped(handle.error(), r, Fallback::Transfer);
  std::deque<std::uint32_t> out;
  auto fail = [&](const Failure& f) {
    for (std::uint32_t id : out) client_->abandon(id);
    client_->drop_handle(*handle);
    return transfer(f);
  };
  // The loop below does not run for an empty file, so this is its one progress call.
  if (bytes.empty() && progress) progress({0, 0});
  // The handle travels in every write request, so its size counts towards what one request can
  // carry.
  const std::uint32_t cap = client_->write_cap(handle->size());
  std::uint64_t offset = 0;
  while (offset < bytes.size()) {
    // The connection still works on a cancel, so the answers to the writes already sent are taken
    // in, whatever they say, before the handle is closed.
    if (cancel.load()) {
      for (std::uint32_t id : out) (void)client_->status_ok(id);
      out.clear();
      (void)client_->close_handle(*handle);
      return std::unexpected(RemoteError::Cancelled{});
    }
    const std::uint64_t end = std::min<std::uint64_t>(offset + chunk_size, bytes.size());
    while (offset < end) {
      // With a cap of 30000, a chunk of 32768 goes out as 30000 and 2768 bytes.
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(cap, end - offset));
      // With the window full, the oldest answer is awaited before another write goes out. A failed
      // write therefore shows some requests later, not at once.
      if (out.size() == writes_in_flight) {
        const std::uint32_t oldest = out.front();
        out.pop_front();
        if (auto done = client_->status_ok(oldest); !done) return fail(done.error());
      }
      std::string body;
      put_text(body, *handle);
      put_u64(body, offset);
      auto id = client_->send(fxp_write, body, bytes.substr(offset, n));
      if (!id) return fail(id.error());
      out.push_back(*id);
      offset += n;
    }
    // Counts bytes sent; up to eight of the writes may still be unanswered.
    if (progress) progress({offset, bytes.size()});
  }
  // Without this wait, a failure of the last writes would go unseen and the upload would count as
  // done.
  while (!out.empty()) {
    const std::uint32_t oldest = out.front();
    out.pop_front();
    if (auto done = client_->status_ok(oldest); !done) return fail(done.error());
  }
  // A failed close fails the upload, as a server may report there that the data could not be
  // stored.
  if (auto closed = client_->close_handle(*handle); !closed) return transfer(closed.error());
  return {};
}

}  // namespace

RemoteResult<std::unique_ptr<RemoteBackend>> make_backend(std::unique_ptr<Client> client, std::string_view initial_dir,
                                                          SshParts ssh) {
  // An empty start folder becomes ".", which the server turns into the absolute path of the folder
  // the session begins in.
  const std::string start = initial_dir.empty() ? std::string(".") : std::string(initial_dir);
  auto folder = client->realpath(start);
  // OpenSSH names a missing last part too: the STAT makes a missing start folder NotFound.
  auto attributes = folder ? client->stat(*folder) : std::unexpected(folder.error());
  // A failed realpath has passed its error into `attributes`, so this one test covers both
  // requests, and `folder` holds a value from here on.
  if (!attributes) {
    client.reset();  // the channel before its session
    return mapped(attributes.error(), start, Fallback::Protocol);
  }
  if (kind_of(attributes->permissions) != EntryKind::Folder) {
    // Resetting by hand frees the channel while `ssh` still holds the session, without leaning on
    // the order in which parameters are destroyed.
    client.reset();
    return std::unexpected(RemoteError::Protocol{start + " is not a folder"});
  }
  return std::make_unique<SftpBackend>(std::move(client), std::move(*folder), std::move(ssh));
}

}  // namespace penwright::remote::sftp
