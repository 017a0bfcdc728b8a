// The rules every remote window and the remote worker share: naming and checking accounts, when a
// password is needed and where a saved one is found, labels, sizes and times, remote paths and the
// file filter, and the operations on the stored accounts and the recent remote files.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <penwright-remote/backend.hpp>

#include "remote_ui/account_file.hpp"
#include "remote_ui/account_form.hpp"
#include "remote_ui/remote_origin.hpp"

namespace penwright::remote_ui {

// [SECTION] Accounts

// The label trimmed; else "{user}@{host}" or the host as stored; else "(new account)".
std::string account_display_name(const remote::Account& account);
// "FTP", "FTPS", "SFTP", "SSH" or "Telnet".
std::string_view short_kind_label(const StoredAccount& account);
bool kind_is_encrypted(const StoredAccount& account);
// The account's port, else its connection kind's.
std::uint16_t account_port(const StoredAccount& account);
bool account_needs_password(const StoredAccount& account);
// A saved password for an account that needs one and has none yet; also copied into `credentials`.
// Any failure of the secret service counts as nothing saved.
std::optional<std::string> lookup_saved_password(const StoredAccount& account, RemoteCredentials& credentials);
std::optional<std::string> check_account_form(const StoredAccount& account);
// Empty (after trimming): no port; else 1 to 65535 with an optional "+".
std::expected<std::optional<std::uint16_t>, std::string> parse_port(std::string_view text);
// The trimmed name, or why it cannot name a remote file.
std::expected<std::string, std::string> check_remote_name(std::string_view text);
// The name when it can become a local file name.
std::optional<std::string> safe_local_name(std::string_view name);

// [SECTION] Labels and texts

// "Cancelled", or "{kind label} — {error text}".
std::string remote_error_kind_label(const remote::RemoteError& error);
std::string encryption_label(bool control_encrypted, bool data_encrypted);
RemoteOrigin remote_origin(const StoredAccount& account, std::string remote_path, std::optional<RemoteStamp> stamp,
                           std::optional<std::filesystem::path> local_path);
std::string format_byte_size(std::uint64_t count);
// "YYYY-MM-DD HH:MM" in UTC; empty before 1970.
std::string format_remote_time(remote::RemoteTime time);

// [SECTION] Remote paths and the filter

std::string join_remote_path(std::string_view folder, std::string_view name);
std::string parent_remote_folder(std::string_view path);
std::string remote_file_name(std::string_view path);
// ";"-separated pieces, the first that matches decides: a wildcard pattern ("*", "?") over the whole
// lower-cased name, else a substring. An empty filter matches everything.
bool matches_remote_filter(std::string_view filter, std::string_view name);
// The same filter read once, for many names already lower-cased by `settings::lower_cased`.
class RemoteFilter {
public:
  explicit RemoteFilter(std::string_view filter);
  bool matches_lowered(std::string_view lower_name) const;

private:
  bool everything_ = false;
  std::vector<std::string> substrings_;
  std::vector<std::u32string> patterns_;
};

// [SECTION] The stored accounts and the recent files

const StoredAccount* find_stored_account(const std::vector<StoredAccount>& accounts, std::string_view id);
void upsert_stored_account(std::vector<StoredAccount>& accounts, StoredAccount account);
std::optional<StoredAccount> remove_stored_account(AccountFile& file, std::string_view id);
inline constexpr std::size_t max_recent_remotes = 15;
void add_recent_remote(AccountFile& file, std::string account_id, std::string path);
std::string new_account_id(const std::vector<StoredAccount>& accounts);
StoredAccount duplicate_account(const StoredAccount& account, const std::vector<StoredAccount>& accounts);

// [SECTION] The account form

// The form of a stored account; `editing` keeps its id as the edited account's. An untouched form
// is not modified.
AccountForm form_from_account(const StoredAccount& account, bool editing);
// The edited account with the field texts applied, or the first problem of the texts.
std::expected<StoredAccount, std::string> account_from_form(const AccountForm& form);
// A password typed, a text that does not convert, or any field that differs from the saved state.
bool form_is_modified(const AccountForm& form);

}  // namespace penwright::remote_ui
