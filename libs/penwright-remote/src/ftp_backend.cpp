// The FTP and FTPS backend: the operations of the remote interface as commands and transfers.
#include <fmt/format.h>

#include "ftp_data.hpp"
#include "penwright-remote/ftp.hpp"
#include "penwright-remote/ftp_list.hpp"
#include "penwright-remote/time.hpp"
#include "white_space.hpp"

namespace penwright::remote {

namespace {


// Turns the remote operations into FTP commands on the control connection, and listings, downloads
// and uploads into data transfers run by the ftp_* helpers. A transfer's last reply arrives on
// that same control connection, so each transfer is carried through to its end before the next
// command goes out. The session remembers what it learned about the server: whether MLSD is worth
// trying, which optional commands exist and which transfer type is set. Refusals come back as
// RemoteError values, with 550 read as NotFound where the command names an existing path.
FtpType wanted_type(const Account& account) {
  return account.transfer_type == TransferType::Ascii ? FtpType::Ascii : FtpType::Binary;
}

// An empty path gives the bare verb, "MLSD" and not "MLSD " with a trailing space; the server then
// lists its current directory.
std::string with_path(std::string_view verb, std::string_view path) {
  return path.empty() ? std::string(verb) : fmt::format("{} {}", verb, path);
}

// The transfer helpers take a flag by reference and poll it; this one serves the transfers whose
// callers have no way to cancel.
const CancelFlag never_cancelled{false};

// Runs a listing from command to final reply, so the control connection is free for the next
// command when this returns. A listing has no size known beforehand, hence no total.
RemoteResult<std::string> receive_listing(FtpBackend& session, const std::string& command) {
  auto data = ftp_start_transfer(session, command);
  if (!data) return std::unexpected(data.error());
  auto bytes = ftp_receive_all(session, std::move(*data), std::nullopt, {}, never_cancelled, TransferKind::Listing);
  if (!bytes) return std::unexpected(bytes.error());
  return lossy_utf8(*bytes);
}

// A reply to a command with a path: 2xx done, 550 NotFound, else Protocol "{verb}: {text}".
RemoteResult<void> path_command(FtpBackend& session, std::string_view verb, std::string_view path) {
  const auto reply = ftp_command(session, fmt::format("{} {}", verb, path));
  if (!reply) return std::unexpected(reply.error());
  if (positive_reply(*reply)) return {};
  if (reply->code == 550) return std::unexpected(RemoteError::NotFound{std::string(path)});
  return std::unexpected(RemoteError::Protocol{fmt::format("{}: {}", verb, trimmed_reply(*reply))});
}

// Sends the bytes as they are: the transfer type must already be set and the line ends already
// converted, which write_file does first.
RemoteResult<void> store(FtpBackend& session, std::string_view path, std::string_view bytes,
                         const ProgressCallback& progress, const CancelFlag& cancel) {
  auto data = ftp_start_transfer(session, fmt::format("STOR {}", path));
  if (!data) return std::unexpected(data.error());
  return ftp_send_all(session, std::move(*data), bytes, progress, cancel);
}

}  // namespace

// Takes the path between the quotes of the PWD reply, where a doubled quote stands for one quote
// in the path: "/a""b" gives /a"b. Text after the closing quote is ignored. A reply with no quote,
// or with one that is not closed, falls through to the Protocol error.
RemoteResult<std::string> FtpBackend::current_dir() {
  const auto reply = ftp_command_ok(*this, "PWD");
  if (!reply) return std::unexpected(reply.error());
  const std::string_view text = reply->text;
  const std::size_t open = text.find('"');
  if (open != std::string_view::npos) {
    std::string path;
    for (std::size_t i = open + 1; i < text.size(); ++i) {
      if (text[i] != '"') {
        path += text[i];
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        path += '"';
        // Steps over the second quote of the pair; otherwise the next round would take it for the
        // closing one.
        ++i;
      } else {
        return path;
      }
    }
  }
  return std::unexpected(RemoteError::Protocol{fmt::format("PWD: {}", trimmed_reply(*reply))});
}

RemoteResult<void> FtpBackend::change_dir(std::string_view path) { return ftp_change_dir(*this, path); }

RemoteResult<std::vector<RemoteEntry>> FtpBackend::list_dir(std::string_view path) {
  if (has_mlst && account.listing_profile == ListingProfile::Auto) {
    auto text = receive_listing(*this, with_path("MLSD", path));
    if (text) return apply_remote_filter(parse_mlsd_listing(*text), account.remote_filter);
    // Only a Listing error leads on to LIST; a lost connection, for example, would fail there as
    // well and is returned at once.
    if (!text.error().is<RemoteError::Listing>()) return std::unexpected(text.error());
    // Remembered for the session, so later listings go straight to LIST without a failed MLSD each
    // time.
    has_mlst = false;
  }
  auto text = receive_listing(*this, with_path("LIST", path));
  if (!text) return std::unexpected(text.error());
  return apply_remote_filter(parse_listing(*text, account.listing_profile), account.remote_filter);
}

RemoteResult<RemoteStat> FtpBackend::stat(std::string_view path) {
  // A server may count SIZE in the current type, where ASCII line ends change the number; Binary
  // makes it the count of bytes stored.
  if (auto type = ensure_transfer_type(*this, FtpType::Binary); !type) return std::unexpected(type.error());
  RemoteStat result;
  bool missing = false;
  if (has_size || account.probe_size_and_time) {
    const auto reply = ftp_command(*this, fmt::format("SIZE {}", path));
    if (!reply) return std::unexpected(reply.error());
    if (reply->code == 213) result.size = unsigned_decimal(trim_white_space(reply->text));
    missing = reply->code == 550;
  }
  if (has_mdtm || account.probe_size_and_time) {
    const auto reply = ftp_command(*this, fmt::format("MDTM {}", path));
    if (!reply) return std::unexpected(reply.error());
    if (reply->code == 213) result.modified = parse_mlsd_time(reply->text);
    missing = missing || reply->code == 550;
  }
  // A 550 to one command alone proves little, since a server may refuse SIZE for a folder and
  // still answer MDTM. NotFound needs a 550 and no fact from either. When neither command is
  // tried, the result is a success with both fields empty.
  if (missing && !result.size && !result.modified) return std::unexpected(RemoteError::NotFound{std::string(path)});
  return result;
}

RemoteResult<std::string> FtpBackend::read_file(std::string_view path, const ProgressCallback& progress,
                                                const CancelFlag& cancel) {
  const FtpType type = wanted_type(account);
  std::optional<std::uint64_t> total;
  // The size is asked only for Binary: after an ASCII transfer the number of bytes received need
  // not match it, and ftp_receive_all would report a short download.
  if (type == FtpType::Binary) {
    auto facts = stat(path);
    // The size is a help, not a condition: when stat fails for another reason than a lost
    // connection, the download goes on without a total and RETR gives the verdict.
    if (facts) total = facts->size;
    else if (facts.error().is<RemoteError::ConnectionLost>()) return std::unexpected(std::move(facts.error()));
  }
  if (auto set = ensure_transfer_type(*this, type); !set) return std::unexpected(set.error());
  auto data = ftp_start_transfer(*this, fmt::format("RETR {}", path));
  if (!data) return std::unexpected(data.error());
  auto bytes = ftp_receive_all(*this, std::move(*data), total, progress, cancel, TransferKind::File);
  if (bytes && type == FtpType::Ascii) ascii_to_local(*bytes);
  return bytes;
}

RemoteResult<void> FtpBackend::write_file(std::string_view path, std::string_view bytes,
                                          const ProgressCallback& progress, const CancelFlag& cancel,
                                          std::optional<std::uint32_t> create_mode) {
  const FtpType type = wanted_type(account);
  if (auto set = ensure_transfer_type(*this, type); !set) return std::unexpected(set.error());
  // True when group or others lack read permission: 0600 & 0044 is 0 and 0640 & 0044 is 0040, so
  // both take the detour, while 0644 goes straight to the upload. Both results are dropped, so a
  // server without SITE CHMOD still gets the file.
  if (create_mode && (*create_mode & 0044) != 0044) {
    // The bytes never sit readable under a wider mode: an empty file takes the mode first.
    (void)store(*this, path, {}, {}, never_cancelled);
    (void)set_mode(path, *create_mode);
  }
  // The converted string is a temporary that lives until store returns, so the view into it holds.
  // Progress counts the converted bytes, not those of the caller.
  if (type == FtpType::Ascii) return store(*this, path, ascii_to_network(bytes), progress, cancel);
  return store(*this, path, bytes, progress, cancel);
}

RemoteResult<void> FtpBackend::rename(std::string_view from, std::string_view to) {
  const auto reply = ftp_command(*this, fmt::format("RNFR {}", from));
  if (!reply) return std::unexpected(reply.error());
  // 350 means the server holds the old name and waits for the new one; RNTO has to be the very
  // next command.
  if (reply->code == 350) {
    if (auto done = ftp_command_ok(*this, fmt::format("RNTO {}", to)); !done) return std::unexpected(done.error());
    return {};
  }
  if (reply->code == 550) return std::unexpected(RemoteError::NotFound{std::string(from)});
  return std::unexpected(RemoteError::Protocol{fmt::format("RNFR: {}", trimmed_reply(*reply))});
}

RemoteResult<void> FtpBackend::delete_file(std::string_view path) { return path_command(*this, "DELE", path); }

RemoteResult<void> FtpBackend::keep_alive() {
  // Any reply will do, even a refusal: it shows that the connection lives. Only a failure to get
  // one is an error.
  if (auto reply = ftp_command(*this, "NOOP"); !reply) return std::unexpected(std::move(reply.error()));
  return {};
}

RemoteResult<void> FtpBackend::make_dir(std::string_view path) {
  if (auto done = ftp_command_ok(*this, fmt::format("MKD {}", path)); !done) return std::unexpected(done.error());
  return {};
}

RemoteResult<void> FtpBackend::remove_dir(std::string_view path) {
  if (auto done = ftp_command_ok(*this, fmt::format("RMD {}", path)); !done) return std::unexpected(done.error());
  return {};
}

void FtpBackend::close() { ftp_quit(*this); }

RemoteResult<FileFacts> FtpBackend::file_facts(std::string_view path) {
  // LIST, not MLST: several servers give wrong or no link facts there; LIST shows the link itself.
  auto started = ftp_begin_transfer(*this, fmt::format("LIST {}", path));
  if (!started) return std::unexpected(started.error());
  if (const auto* refusal = std::get_if<FtpReply>(&*started)) {
    if (refusal->code == 550) return std::unexpected(RemoteError::NotFound{std::string(path)});
    return std::unexpected(data_command_error("LIST", *refusal));
  }
  auto bytes = ftp_receive_all(*this, std::move(std::get<FtpStream>(*started)), std::nullopt, {}, never_cancelled,
                               TransferKind::Listing);
  if (!bytes) return std::unexpected(bytes.error());
  std::string_view name = path;
  while (name.size() > 1 && name.ends_with('/')) name.remove_suffix(1);
  // Keeps the last component, as LIST lines are compared by name: "/srv/www/" has lost its slash
  // above and becomes "www" here.
  if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  for (auto& entry : parse_listing(lossy_utf8(*bytes), account.listing_profile)) {
    // A server that names the line by the whole path gives no such entry: NotFound, a plain save.
    if (entry.name != name) continue;
    FileFacts facts{entry.kind, std::nullopt, std::move(entry.link_target)};
    // Without permissions in the line the mode stays empty, so a caller can tell "unknown" from
    // mode 0.
    if (entry.permissions) facts.mode = mode_from_permissions(*entry.permissions);
    return facts;
  }
  return std::unexpected(RemoteError::NotFound{std::string(path)});
}

RemoteResult<void> FtpBackend::set_mode(std::string_view path, std::uint32_t mode) {
  // The mask drops the file type and the special bits, and the width keeps three octal digits:
  // 0100644 is sent as 644, 0044 as 044.
  const auto reply = ftp_command(*this, fmt::format("SITE CHMOD {:03o} {}", mode & 0777, path));
  if (!reply) return std::unexpected(reply.error());
  if (!positive_reply(*reply)) return std::unexpected(RemoteError::NotSupported{fmt::format("SITE CHMOD: {}", trimmed_reply(*reply))});
  return {};
}

}  // namespace penwright::remote
