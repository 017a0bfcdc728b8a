// The JSON layout of an account, as the remote accounts file holds it: the record readers and
// writers on the data files' one reader and pretty writer.
//
// Written: every key, in declared order; absent optional values as null; the protocol as an object
// tagged inside by "kind", the authentication as "kind" plus "path". Read: keys in any order, absent
// keys take their defaults, unknown keys skipped, repeated keys refused, and no partial record.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <brisa-json/reader.hpp>
#include <brisa-json/writer.hpp>

#include "penwright-remote/account.hpp"

namespace penwright::remote {

// [SECTION] Reading

// "struct Account" and "struct Proxy", for the account store's records that hold them.
const brisa::json::RecordDescription<Account>& account_description();
const brisa::json::RecordDescription<Proxy>& proxy_description();
brisa::json::ReadResult<Protocol> deserialize_protocol(brisa::json::Reader& r);
brisa::json::ReadResult<Auth> deserialize_auth(brisa::json::Reader& r);
// A whole text holding one account, from raw bytes whose strings must be UTF-8.
brisa::json::ReadResult<Account> read_account_bytes(std::string_view bytes);

// [SECTION] Writing

// The records as values, each at the writer's current place.
void serialize_account(brisa::json::Writer& w, const Account& account);
void serialize_proxy(brisa::json::Writer& w, const Proxy& proxy);
void serialize_protocol(brisa::json::Writer& w, const Protocol& protocol);
void serialize_auth(brisa::json::Writer& w, const Auth& auth);
void serialize_transfer_type(brisa::json::Writer& w, TransferType type);
void serialize_listing_profile(brisa::json::Writer& w, ListingProfile profile);
void serialize_proxy_kind(brisa::json::Writer& w, ProxyKind kind);

// The same as members of an enclosing object: the key, then the value.
void json_field_account(brisa::json::Writer& w, std::string_view key, const Account& account);
void json_field_protocol(brisa::json::Writer& w, std::string_view key, const Protocol& protocol);
void json_field_auth(brisa::json::Writer& w, std::string_view key, const Auth& auth);
void json_field_opt_proxy(brisa::json::Writer& w, std::string_view key, const std::optional<Proxy>& proxy);
void json_field_transfer_type(brisa::json::Writer& w, std::string_view key, TransferType type);
void json_field_listing_profile(brisa::json::Writer& w, std::string_view key, ListingProfile profile);
void json_field_proxy_kind(brisa::json::Writer& w, std::string_view key, ProxyKind kind);

// The pretty text of one account; fails only on a key file path that is not UTF-8 ("path contains
// invalid UTF-8 characters").
std::expected<std::string, std::string> account_json_text(const Account& account);

}  // namespace penwright::remote
