// The remote account store's records and their JSON: the accounts, the default account and the
// recently opened remote files. The "account" object inside each record is the remote library's.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <brisa-json/reader.hpp>
#include <brisa-json/writer.hpp>
#include <penwright-remote/account.hpp>

namespace penwright::remote_ui {

enum class ConsoleKind : std::uint8_t { Ssh, Telnet };

// An account; with a console kind it is an SSH or Telnet console account.
struct StoredAccount {
  remote::Account account;
  std::optional<ConsoleKind> console;
  friend bool operator==(const StoredAccount&, const StoredAccount&) = default;
};

struct RecentRemote {
  std::string account_id;
  std::string path;
  friend bool operator==(const RecentRemote&, const RecentRemote&) = default;
};

struct AccountFile {
  std::uint32_t version = 0;
  std::optional<std::string> default_id;
  std::vector<StoredAccount> accounts;
  std::vector<RecentRemote> recent;
  friend bool operator==(const AccountFile&, const AccountFile&) = default;
};

// [SECTION] Writing

void serialize_console_kind(brisa::json::Writer& w, ConsoleKind kind);
void serialize_stored_account(brisa::json::Writer& w, const StoredAccount& stored);
void serialize_recent_remote(brisa::json::Writer& w, const RecentRemote& recent);
void serialize_account_file(brisa::json::Writer& w, const AccountFile& file);
void json_field_console_kind(brisa::json::Writer& w, std::string_view key, const std::optional<ConsoleKind>& kind);
void json_field_stored_accounts(brisa::json::Writer& w, std::string_view key, std::span<const StoredAccount> list);
void json_field_recent_remotes(brisa::json::Writer& w, std::string_view key, std::span<const RecentRemote> list);
// The file's pretty text, no line break after the last brace; fails only on a path that is not UTF-8.
std::expected<std::string, std::string> account_file_text(const AccountFile& file);

// [SECTION] Reading

// null, or "ssh" or "telnet" exactly (anything else is "unknown variant `{}`, expected `ssh` or
// `telnet`") as a string or as an object of that one key with the value null.
brisa::json::ReadResult<std::optional<ConsoleKind>> deserialize_console_kind(brisa::json::Reader& r);
brisa::json::ReadResult<StoredAccount> deserialize_stored_account(brisa::json::Reader& r);
brisa::json::ReadResult<RecentRemote> deserialize_recent_remote(brisa::json::Reader& r);
brisa::json::ReadResult<AccountFile> deserialize_account_file(brisa::json::Reader& r);
// A whole file of raw bytes; only white space may follow the value.
brisa::json::ReadResult<AccountFile> read_account_file(std::string_view bytes);

}  // namespace penwright::remote_ui
