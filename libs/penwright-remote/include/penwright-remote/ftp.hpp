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

// The session record every FTP operation works on. Destroying it runs ftp_quit.
struct FtpBackend {
  FtpBackend() = default;
  FtpBackend(const FtpBackend&) = delete;
  FtpBackend& operator=(const FtpBackend&) = delete;
  ~FtpBackend();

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
// Drops the data stream, sends ABOR and reads its replies (the second for at most 1.5 s); never fails.
void ftp_abort_transfer(FtpBackend& session, FtpStream data);
// CWD: NotFound on 550.
RemoteResult<void> ftp_change_dir(FtpBackend& session, std::string_view path);
// QUIT and the graceful end of the control connection; never fails, a second call does nothing.
void ftp_quit(FtpBackend& session);
// AUTH TLS accepted: the control connection goes under TLS.
RemoteResult<void> ftp_secure_control(FtpBackend& session);
// A new data socket, under TLS when data is protected.
RemoteResult<FtpStream> ftp_secure_data(FtpBackend& session, platform::Socket socket);

}  // namespace penwright::remote
