// The FTP session: its control connection in the clear, under AUTH TLS or under implicit TLS,
// replies and commands, connecting and logging in, features, the current folder, aborting a
// transfer and quitting.
//
// Every call blocks and is made by the one thread that owns the session. Commands are sent as UTF-8;
// nothing is logged, and the password goes nowhere but into the PASS line.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <platform/socket.hpp>

#include "penwright-remote/account.hpp"
#include "penwright-remote/backend.hpp"
#include "penwright-remote/ftp_stream.hpp"

namespace penwright::remote {

// One reply: the three-digit code and the text after it (a multi-line reply's lines joined by "\n").
struct FtpReply {
  std::uint16_t code = 0;
  std::string text;
  friend bool operator==(const FtpReply&, const FtpReply&) = default;
};

enum class FtpType : std::uint8_t { NotSet, Binary, Ascii };

// The session record every FTP operation works on, and the FTP and FTPS backend. Destroying it
// runs ftp_quit.
struct FtpBackend final : RemoteBackend {
  FtpBackend() = default;
  FtpBackend(const FtpBackend&) = delete;
  FtpBackend& operator=(const FtpBackend&) = delete;
  ~FtpBackend() override;

  RemoteResult<std::string> current_dir() override;
  RemoteResult<void> change_dir(std::string_view path) override;
  // MLSD while the server offers it and the profile is auto, else LIST; filtered by remote_filter.
  RemoteResult<std::vector<RemoteEntry>> list_dir(std::string_view path) override;
  RemoteResult<RemoteStat> stat(std::string_view path) override;
  RemoteResult<std::string> read_file(std::string_view path, const ProgressCallback& progress,
                                      const CancelFlag& cancel) override;
  // STOR gives no mode: a create mode that withholds read from group or others first stores an
  // empty file and sets its mode, then stores the bytes onto it.
  RemoteResult<void> write_file(std::string_view path, std::string_view bytes, const ProgressCallback& progress,
                                const CancelFlag& cancel, std::optional<std::uint32_t> create_mode) override;
  RemoteResult<void> rename(std::string_view from, std::string_view to) override;
  RemoteResult<void> delete_file(std::string_view path) override;
  RemoteResult<void> make_dir(std::string_view path) override;
  RemoteResult<void> remove_dir(std::string_view path) override;
  Encryption encryption() const override { return {control.is_tls(), data_protected}; }
  bool rename_replaces() const override { return !windows_server; }
  void close() override;
  // NOOP; any reply will do.
  RemoteResult<void> keep_alive() override;
  // "LIST {path}": the line named as the path's last component (or as the whole path).
  RemoteResult<FileFacts> file_facts(std::string_view path) override;
  // "SITE CHMOD"; a refusal is NotSupported.
  RemoteResult<void> set_mode(std::string_view path, std::uint32_t mode) override;

  // Closed after a 421 reply, after the server ends the stream, and after ftp_quit.
  FtpStream control;
  std::string pending;      // received bytes that do not form a whole line yet
  std::string server_name;  // the account's host: the TLS name of every connection
  Account account;
  std::chrono::seconds connect_timeout{1};
  std::shared_ptr<TlsConfig> tls_config;  // FTPS only
  bool has_mlst = false;
  bool has_size = false;
  bool has_mdtm = false;
  bool has_utf8 = false;
  bool epsv_refused = false;
  bool windows_server = false;
  bool abort_unanswered = false;  // a short ABOR wait ran out
  platform::SocketAddress peer_addr;
  platform::SocketAddress local_addr;
  bool data_protected = false;  // "PROT P" accepted
  FtpType current_type = FtpType::NotSet;
};

// The password an anonymous login gives when the user gave none; library-wide, "visitor01@" at first.
std::string anonymous_password();
void set_anonymous_password(std::string password);

// Connects, secures, logs in, learns the features and enters the account's start folder.
RemoteResult<std::unique_ptr<FtpBackend>> ftp_connect(const Account& account, const Credentials& credentials,
                                                      const TlsTrust& trust);

// The next line, without its line end; invalid UTF-8 reads as U+FFFD. A line over 64 KiB fails
// with Protocol and closes the connection.
RemoteResult<std::string> ftp_read_line(FtpBackend& session);
// The next reply. A 421 closes the connection and fails with ConnectionLost; a reply over 10,000
// lines or 1 MiB fails with Protocol and closes it.
RemoteResult<FtpReply> ftp_read_reply(FtpBackend& session);
// Sends one command line; a command holding CR or LF is refused before anything is sent.
RemoteResult<void> ftp_send(FtpBackend& session, std::string_view command);
// Sends and returns the reply, whatever its code.
RemoteResult<FtpReply> ftp_command(FtpBackend& session, std::string_view command);
// As ftp_command; a code outside 200-299 fails with Protocol "{verb}: {text}".
RemoteResult<FtpReply> ftp_command_ok(FtpBackend& session, std::string_view command);
RemoteResult<void> ftp_login(FtpBackend& session, const std::optional<std::string>& password);
// FEAT, "OPTS UTF8 ON" and SYST; never fails.
void ftp_negotiate_features(FtpBackend& session);
// How long ABOR's reply is awaited: the control connection's time-out, or a few seconds once the
// data connection failed or went silent (the server is likely as slow to answer).
enum class AbortWait : std::uint8_t { Normal, Short };
// Drops the data stream, sends ABOR and reads its replies (the second for at most 1.5 s); never
// fails. A short wait left unanswered makes QUIT's reply awaited as briefly.
void ftp_abort_transfer(FtpBackend& session, FtpStream data, AbortWait wait = AbortWait::Normal);
// CWD: NotFound on 550.
RemoteResult<void> ftp_change_dir(FtpBackend& session, std::string_view path);
// QUIT and the graceful end of the control connection; never fails, a second call does nothing.
void ftp_quit(FtpBackend& session);
// AUTH TLS accepted: the control connection goes under TLS.
RemoteResult<void> ftp_secure_control(FtpBackend& session);
// A new data socket, under TLS when data is protected.
RemoteResult<FtpStream> ftp_secure_data(FtpBackend& session, platform::Socket socket);

// Data connections. Each lives for one transfer and is closed before the operation that opened it
// returns; a failed transfer leaves the session usable.

// The port of a valid 229 EPSV reply, and the address and port of a valid 227 PASV reply.
std::optional<std::uint16_t> parse_epsv_reply(const FtpReply& reply);
std::optional<platform::SocketAddress> parse_pasv_reply(const FtpReply& reply);
// A connected socket for a passive transfer: EPSV until the server refuses it, then PASV. Through a
// proxy the data goes to the account's host (as the control does) unless PASV named a trusted address.
RemoteResult<platform::Socket> ftp_open_data(FtpBackend& session);
// The data connection once the server accepted `command` with a preliminary reply, in passive or
// active mode, under TLS when data is protected.
RemoteResult<FtpStream> ftp_start_transfer(FtpBackend& session, std::string_view command);
// The error for a transfer command the server refused with `reply`.
RemoteError data_command_error(std::string_view command, const FtpReply& reply);
// "TYPE I" or "TYPE A", sent only when the type differs from the current one.
RemoteResult<void> ensure_transfer_type(FtpBackend& session, FtpType type);

enum class TransferKind : std::uint8_t { Listing, File };  // failures as Listing, or as Transfer
// Every byte until the end, received straight into the result (reserved at min(total, 256 MiB)),
// then the finish. A listing over 256 MiB, a line over 64 KiB or more than a million lines is
// aborted and fails with Listing "the server's listing is too long". A download that ends short of `total`, or ends under TLS without close_notify
// while not at `total`, fails: its bytes may be cut short.
RemoteResult<std::string> ftp_receive_all(FtpBackend& session, FtpStream data, std::optional<std::uint64_t> total,
                                          const ProgressCallback& progress, const CancelFlag& cancel,
                                          TransferKind kind);
// Sends `bytes` in chunks of 64 KiB from the caller's buffer, then the finish.
RemoteResult<void> ftp_send_all(FtpBackend& session, FtpStream data, std::string_view bytes,
                                const ProgressCallback& progress, const CancelFlag& cancel);
// Graceful end, drain, close, then the completion reply: outside 2xx fails with the kind's error.
RemoteResult<void> ftp_finish_transfer(FtpBackend& session, FtpStream data, TransferKind kind);

// ASCII line ends: CR LF to LF in place (a lone CR stays), and LF to CR LF (an LF with a CR before
// it stays).
void ascii_to_local(std::string& bytes);
std::string ascii_to_network(std::string_view bytes);

// Whether `name` matches one of the patterns of a remote filter ("*", "?", ASCII case ignored);
// O(name x pattern), as backtracking over every run of "*" would answer.
bool filter_pattern_matches(std::string_view pattern, std::string_view name);
// The entries a remote filter keeps: folders, and the rest that match one of its patterns.
std::vector<RemoteEntry> apply_remote_filter(std::vector<RemoteEntry> entries, std::string_view filter);
// The permission bits (0o777) of a listing's permission text such as "rwxr-sr-T".
std::optional<std::uint32_t> mode_from_permissions(std::string_view permissions);

}  // namespace penwright::remote
