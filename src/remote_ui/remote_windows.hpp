// The records the remote windows keep in the remote state: the account form and the Account
// Manager, the transfer rows, and the slots of the remote prompts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "remote_ui/account_file.hpp"
#include "remote_ui/account_form.hpp"
#include "remote_ui/remote_session.hpp"

namespace penwright::remote_ui {

// What the Account Manager was asked to do next.
struct ManagerAction {
  struct SelectAccount {
    std::string account_id;
  };
  struct NewAccount {
    std::uint8_t connection_kind = 0;  // 0..6, as the form numbers them
  };
  struct CloseManager {};
  std::variant<SelectAccount, NewAccount, CloseManager> kind;
};

struct AccountManager {
  std::optional<std::uint64_t> testing_connection;  // absent: no Test Connection runs
  AccountForm form;
  bool test_failed = false;
  std::optional<std::string> test_result;
  std::optional<ManagerAction> pending_action;  // held while the Unsaved Account Changes prompt asks
  bool remove_prompt_open = false;
  bool console_mode = false;  // opened for console accounts
  bool return_to_console = false;  // opened from the console panel: the keyboard goes back there
};

struct TransferState {
  struct Running {};
  struct Done {};
  struct Failed {
    std::string message;
  };
  struct Cancelled {};
  std::variant<Running, Done, Failed, Cancelled> kind;
};

struct TransferRow {
  bool total_known = false;
  std::uint64_t total = 0;
  std::uint64_t done = 0;
  std::string name;  // "Download {}", "Upload {}" or "Save {}"
  TransferState state;
  CancelFlag cancel;
  std::uint64_t id = 0;
  bool refresh = false;  // an upload-files row: its end lists the panel's folder again
};

struct HostKeyPrompt {
  std::string host;
  std::uint16_t port = 0;
  std::string key_type;
  std::string fingerprint;
  ConnectRequest request;
};

// Asks for a password or a key passphrase; the typed text lives only in memory.
struct PasswordPrompt {
  std::string typed;
  std::optional<std::string> message;  // the server's refusal
  ConnectRequest request;
  bool passphrase = false;
  bool save_in_keyring = false;
  bool focus_request = false;
};

// Remote File Changed, or File Exists when `exists` is set.
struct ConflictPrompt {
  std::string account_id;
  std::string remote_path;
  std::uint64_t document_id = 0;
  bool exists = false;
};

// Where a prompt of the panel acts, taken when it opened: browsing or switching account while it
// is open changes nothing of what it does. Absent connection: the panel was not connected.
struct PromptPlace {
  std::string folder;
  std::optional<std::uint64_t> connection;
};

struct DeleteItem {
  std::string name;
  std::string path;  // the full remote path
  bool folder = false;
};
struct DeletePrompt {
  std::vector<DeleteItem> items;  // in selection order
  PromptPlace place;
};

struct RenamePrompt {
  std::string old_name;
  std::string new_name;  // starts equal to the old name
  PromptPlace place;
};

struct NewFolderPrompt {
  std::string name;  // starts empty
  PromptPlace place;
};

// Upload Files whose chosen names are already on the server: nothing is sent until answered.
struct ReplaceItem {
  std::filesystem::path local_path;
  std::string remote_path;
  std::string name;
  bool exists = false;  // listed on the server when chosen: sent with replace
};
struct ReplacePrompt {
  std::vector<ReplaceItem> items;  // in the order chosen
  PromptPlace place;
};

struct SaveToPrompt {
  std::string destination;
  std::optional<std::string> account_id;
  std::optional<std::string> error;
  std::uint64_t document_id = 0;
};

}  // namespace penwright::remote_ui
