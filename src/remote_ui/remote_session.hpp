// What the UI thread and the remote session workers exchange: requests, the (connection id, event)
// pairs of the one event channel, and the UI's record of each running worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <penwright-io/encoding.hpp>
#include <penwright-remote/backend.hpp>
#include <penwright-remote/error.hpp>
#include <penwright-remote/safe_upload.hpp>
#include <platform/channel.hpp>

#include "files/file_load.hpp"
#include "remote_ui/account_file.hpp"
#include "remote_ui/remote_origin.hpp"

namespace penwright::remote_ui {

enum class ConnectionKind : std::uint8_t { Browser = 0, Transfer = 1, Test = 2 };

// Shared between a transfer row and the worker's request; set to ask the worker to stop.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// Self-contained requests; a copy shares the byte buffer and the cancel flag.
struct RemoteRequest {
  struct List {
    std::string path;
  };
  struct TestList {
    std::string path;  // blank: the start folder
  };
  // The worker decodes the file as it arrives, with the settings of the moment of asking.
  struct Open {
    std::string path;
    const io::EncodingDef* fallback = &io::default_encoding();
    io::LineEnding no_break_ending = io::LineEnding::Lf;
  };
  struct Download {
    std::string remote_path;
    std::filesystem::path local_path;  // of the target file
    CancelFlag cancel;
    std::uint64_t transfer_id = 0;
  };
  struct Upload {
    std::filesystem::path local_path;
    std::string remote_path;
    CancelFlag cancel;
    std::uint64_t transfer_id = 0;
    bool replace = false;  // unset: a file already at the remote path stops the upload
  };
  struct Save {
    std::optional<RemoteStamp> expected;
    std::string remote_path;
    std::shared_ptr<const std::string> bytes;
    CancelFlag cancel;
    std::uint64_t document_id = 0;  // returned in Saved, not read by the worker
    std::uint64_t edit_counter = 0;
    std::uint64_t transfer_id = 0;
    bool new_file = false;
  };
  struct Rename {
    std::string from;
    std::string to;
  };
  struct Delete {
    std::string path;
    bool folder = false;
  };
  struct CreateFolder {
    std::string path;
  };
  using Kind = std::variant<List, TestList, Open, Download, Upload, Save, Rename, Delete, CreateFolder>;
  Kind kind;
};

// Why a connection could not be made: an error of the backend, or a secret that is missing or was
// refused (with the server's message).
struct ConnectFailure {
  struct NeedPassword {
    std::optional<std::string> message;
  };
  struct NeedPassphrase {
    std::optional<std::string> message;
  };
  std::variant<remote::RemoteError, NeedPassword, NeedPassphrase> kind;
};

struct RemoteEvent {
  struct Connected {
    std::string start_folder;
    std::optional<std::string> password_used;  // found in the secret service for this connection
    bool control_encrypted = false;
    bool data_encrypted = false;
  };
  struct ConnectFailed {
    ConnectFailure failure;
  };
  struct Listing {
    std::string folder;
    std::expected<std::vector<remote::RemoteEntry>, remote::RemoteError> result;
    bool test = false;
  };
  struct Opened {
    std::string remote_path;
    std::expected<std::pair<files::LoadedText, RemoteStamp>, remote::RemoteError> result;
    std::shared_ptr<const StoredAccount> account;
  };
  struct Progress {
    std::optional<std::uint64_t> total;
    std::uint64_t done = 0;
    std::uint64_t transfer_id = 0;
  };
  struct TransferFinished {
    std::expected<void, remote::RemoteError> result;
    std::uint64_t transfer_id = 0;
    bool mode_kept = true;  // false: an upload replaced a file whose mode it could not keep
  };
  struct Saved {
    std::string remote_path;
    std::expected<remote::SafeUploadResult, remote::RemoteError> result;
    std::shared_ptr<const StoredAccount> account;
    std::uint64_t document_id = 0;
    std::uint64_t edit_counter = 0;
    std::uint64_t transfer_id = 0;
  };
  struct Done {
    std::string message;
    std::expected<void, remote::RemoteError> result;
  };
  // The idle session's keepalive found the connection gone (ConnectionLost); never a success.
  struct Lost {
    std::expected<void, remote::RemoteError> result;
  };
  // A store or clear job of a saved password ended: no reason on success. Sent with connection 0.
  struct PasswordNotStorable {
    std::optional<std::string> reason;
  };
  using Kind = std::variant<Connected, ConnectFailed, Listing, Opened, Progress, TransferFinished, Saved, Done,
                            PasswordNotStorable, Lost>;
  Kind kind;
};

using RemoteEventSender = platform::Sender<std::pair<std::uint64_t, RemoteEvent>>;
using RemoteEventReceiver = platform::Receiver<std::pair<std::uint64_t, RemoteEvent>>;

// Asks the window for a repaint; callable from any thread. Empty: does nothing.
using RepaintNotifier = std::function<void()>;

// What (re)opens a connection: a console account, or a file-transfer account with the requests
// that still wait for it.
struct ConnectRequest {
  struct Console {
    StoredAccount account;
  };
  struct FileTransfer {
    StoredAccount account;
    std::vector<RemoteRequest> unconfirmed;
    ConnectionKind kind = ConnectionKind::Browser;
  };
  std::variant<Console, FileTransfer> kind;
};

// One running worker. Dropping the record drops its request sender, which ends the worker.
struct RemoteConnection {
  platform::Sender<RemoteRequest> requests;
  StoredAccount account;
  RemoteCredentials credentials;
  std::vector<RemoteRequest> unconfirmed;  // sent before Connected, in sending order
  std::uint64_t outstanding = 0;
  bool connected = false;
  ConnectionKind kind = ConnectionKind::Browser;
};

}  // namespace penwright::remote_ui
