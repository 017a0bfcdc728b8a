// The remote account store's records to and from the data files' JSON.
#include "remote_ui/account_file.hpp"

#include <array>

#include <brisa-json/enums.hpp>
#include <penwright-remote/account_json.hpp>

namespace penwright::remote_ui {

namespace json = brisa::json;

namespace {

// Indexed by the value of ConsoleKind when writing and searched for the index when reading, so the
// order must follow the enum: Ssh is 0, Telnet is 1.
constexpr std::array<std::string_view, 2> console_kind_names{"ssh", "telnet"};

// Makes one row of a record description from a member pointer and a read function. The value is
// moved into the record only after a good read; on failure the error goes up and the member keeps
// what it had.
template <class R, class T, class Read>
json::RecordField<R> field(std::string_view key, T R::*member, Read read, bool required = false) {
  return {key,
          [member, read](json::Reader& r, R& record) -> json::ReadResult<void> {
            auto value = read(r);
            if (!value) return std::unexpected(std::move(value.error()));
            record.*member = std::move(*value);
            return {};
          },
          required};
}

// Gives the remote library's own description the one-argument shape that field() calls.
json::ReadResult<remote::Account> read_account(json::Reader& r) {
  return json::read_record(r, remote::account_description());
}

json::ReadResult<std::optional<std::string>> read_optional_text(json::Reader& r) {
  return json::read_optional(r, json::read_text);
}

const json::RecordDescription<StoredAccount>& stored_account_description() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The two descriptions below work the same way.
  static const json::RecordDescription<StoredAccount> d{
      "StoredAccount",
      {field("account", &StoredAccount::account, read_account),
       field("console", &StoredAccount::console, deserialize_console_kind)},
      0,
      {}};
  return d;
}

const json::RecordDescription<RecentRemote>& recent_remote_description() {
  static const json::RecordDescription<RecentRemote> d{
      "RecentRemote",
      {field("account_id", &RecentRemote::account_id, json::read_text, true),
       field("path", &RecentRemote::path, json::read_text, true)},
      2,
      {}};
  return d;
}

const json::RecordDescription<AccountFile>& account_file_description() {
  // No field here is marked required, whereas a recent entry requires both of its own. The lists
  // hand each element to the public readers further down, which fetch their own descriptions.
  static const json::RecordDescription<AccountFile> d{
      "AccountFile",
      {field("version", &AccountFile::version, json::read_u32),
       field("default_id", &AccountFile::default_id, read_optional_text),
       field("accounts", &AccountFile::accounts,
             [](json::Reader& r) { return json::read_list(r, deserialize_stored_account); }),
       field("recent", &AccountFile::recent,
             [](json::Reader& r) { return json::read_list(r, deserialize_recent_remote); })},
      0,
      {}};
  return d;
}

}  // namespace

// The index is not checked, so the kind must be one of the two enumerators.
void serialize_console_kind(json::Writer& w, ConsoleKind kind) {
  w.string(console_kind_names[static_cast<std::size_t>(kind)]);
}

// An absent kind is passed on as an absent name together with the key; the library function
// decides how that is written.
void json_field_console_kind(json::Writer& w, std::string_view key, const std::optional<ConsoleKind>& kind) {
  json::json_field_opt_variant_name(
      w, key, kind ? std::optional<std::string_view>(console_kind_names[static_cast<std::size_t>(*kind)]) : std::nullopt);
}

void serialize_stored_account(json::Writer& w, const StoredAccount& stored) {
  remote::json_field_account(w, "account", stored.account);
  json_field_console_kind(w, "console", stored.console);
}

void serialize_recent_remote(json::Writer& w, const RecentRemote& recent) {
  json::json_field_string(w, "account_id", recent.account_id);
  json::json_field_string(w, "path", recent.path);
}

void json_field_stored_accounts(json::Writer& w, std::string_view key, std::span<const StoredAccount> list) {
  json::json_field_records(w, key, list, serialize_stored_account);
}

void json_field_recent_remotes(json::Writer& w, std::string_view key, std::span<const RecentRemote> list) {
  json::json_field_records(w, key, list, serialize_recent_remote);
}

// Writes the fields without the braces around them, which account_file_text opens and closes.
void serialize_account_file(json::Writer& w, const AccountFile& file) {
  json::json_field_number(w, "version", file.version);
  json::json_field_opt_string(w, "default_id", file.default_id);
  json_field_stored_accounts(w, "accounts", file.accounts);
  json_field_recent_remotes(w, "recent", file.recent);
}

// Ten accounts and five recent entries reserve 256 + 10240 + 960 = 11456 bytes. The reserve is
// only an estimate, and a longer text still grows the string.
std::expected<std::string, std::string> account_file_text(const AccountFile& file) {
  std::string out;
  // An account takes about 800 bytes pretty-printed: one allocation instead of a copy per doubling.
  out.reserve(256 + file.accounts.size() * 1024 + file.recent.size() * 192);
  auto written = json::write_pretty(out, [&](json::Writer& w) {
    w.open_object();
    serialize_account_file(w, file);
    w.close_object();
  });
  // Whatever was written before the failure is dropped with the local string, so a caller gets the
  // full text or an error, never a part.
  if (!written) return std::unexpected(std::move(written.error()));
  return out;
}

// The optional reader takes care of null, and the inner function sees only a present value. The
// cast holds because the index is a position in console_kind_names, which has one name per
// enumerator.
json::ReadResult<std::optional<ConsoleKind>> deserialize_console_kind(json::Reader& r) {
  return json::read_optional(r, [](json::Reader& inner) -> json::ReadResult<ConsoleKind> {
    auto index = json::read_variant_name(inner, console_kind_names);
    if (!index) return std::unexpected(std::move(index.error()));
    return static_cast<ConsoleKind>(*index);
  });
}

json::ReadResult<StoredAccount> deserialize_stored_account(json::Reader& r) {
  return json::read_record(r, stored_account_description());
}

json::ReadResult<RecentRemote> deserialize_recent_remote(json::Reader& r) {
  return json::read_record(r, recent_remote_description());
}

// For a reader that already stands at the value; read_account_file starts from the raw bytes with
// the same description.
json::ReadResult<AccountFile> deserialize_account_file(json::Reader& r) {
  return json::read_record(r, account_file_description());
}

json::ReadResult<AccountFile> read_account_file(std::string_view bytes) {
  return json::read_record_bytes(bytes, account_file_description());
}

}  // namespace penwright::remote_ui
