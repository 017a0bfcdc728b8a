// Records of the shapes the data files use, described for the reader and written by the field
// writers, so that the library's rules are checked without their owners.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brisa-json/enums.hpp"
#include "brisa-json/reader.hpp"
#include "brisa-json/writer.hpp"

namespace brisa::json::fixtures {

inline constexpr std::array<std::string_view, 2> transfer_type_names{"binary", "ascii"};
inline constexpr std::array<std::string_view, 2> console_kind_names{"ssh", "telnet"};
inline constexpr std::array<std::string_view, 5> tool_output_names{"Discard", "OutputWindow", "NewDocument",
                                                                   "ReplaceSelection", "InsertAtCaret"};
inline constexpr std::array<std::string_view, 4> protocol_names{"ftp", "ftps-explicit", "ftps-implicit", "sftp"};
inline constexpr std::array<std::string_view, 4> auth_names{"password", "key-file", "agent", "interactive"};

struct Protocol {
  std::size_t variant = 0;
  bool protect_data = false;  // ftps-explicit only
  friend bool operator==(const Protocol&, const Protocol&) = default;
};
struct Auth {
  std::size_t variant = 0;
  std::optional<std::string> path;  // key-file only
  friend bool operator==(const Auth&, const Auth&) = default;
};

ReadResult<Protocol> deserialize_protocol(Reader& r);
ReadResult<Auth> deserialize_auth(Reader& r);
void serialize_protocol(Writer& w, std::string_view key, const Protocol& protocol);
void serialize_auth(Writer& w, std::string_view key, const Auth& auth);

// An account-like record: every kind of member, enumerations included.
struct Account {
  std::string host;
  std::optional<std::uint16_t> port;
  std::uint8_t max_connections = 1;
  std::uint64_t timeout = 30;
  bool passive = true;
  std::size_t transfer_type = 0;
  std::optional<std::size_t> console;
  std::size_t output = 0;
  Protocol protocol;
  Auth auth;
  std::vector<std::string> paths;
  friend bool operator==(const Account&, const Account&) = default;
};
const RecordDescription<Account>& account_description();
void serialize_account(Writer& w, const Account& account);

// A tool-list-like record: one required list of records in array form "with 1 element".
struct Entry {
  std::string path;
  std::string label;
  std::optional<std::string> shortcut;  // left out when absent
  friend bool operator==(const Entry&, const Entry&) = default;
};
struct EntryList {
  std::vector<Entry> entries;
  std::uint32_t version = 1;
  friend bool operator==(const EntryList&, const EntryList&) = default;
};
const RecordDescription<EntryList>& entry_list_description();
void serialize_entry_list(Writer& w, const EntryList& list);

}  // namespace brisa::json::fixtures
