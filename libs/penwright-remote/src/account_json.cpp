// Accounts to and from the data files' JSON.
#include "penwright-remote/account_json.hpp"

#include <array>

#include <brisa-json/enums.hpp>

namespace penwright::remote {

namespace json = brisa::json;

namespace {

// Maps accounts, and the protocol, sign-in and proxy values inside them, to and from JSON. Reading
// is driven by tables: a record description lists the keys, each with the member it fills and the
// reader for its value, and nested values go through deserialize_protocol, deserialize_auth and
// read_proxy. Writing is plain code that emits the same keys in the same order, so a change to one
// side needs its match on the other. Both directions share the name tables, whose positions must
// agree with the variant alternatives and enumeration values.
constexpr std::array<std::string_view, 4> protocol_names{"ftp", "ftps-explicit", "ftps-implicit", "sftp"};
constexpr std::array<std::string_view, 1> ftps_explicit_keys{"protect_data"};
constexpr std::array<std::string_view, 4> auth_names{"password", "key-file", "agent", "interactive"};
// Runs parallel to auth_names. Only the second entry, for key-file, has content, and
// deserialize_auth relies on that when it dereferences the content of variant 1.
constexpr std::array<json::ContentShape, 4> auth_shapes{{{false, "unit variant Auth::Password"},
                                                         {true, "path string"},
                                                         {false, "unit variant Auth::Agent"},
                                                         {false, "unit variant Auth::Interactive"}}};
constexpr std::array<std::string_view, 2> transfer_type_names{"binary", "ascii"};
constexpr std::array<std::string_view, 3> listing_profile_names{"auto", "unix", "windows"};
constexpr std::array<std::string_view, 2> proxy_kind_names{"socks5", "http-connect"};

// A record member read by `read` into `member`.
template <class R, class T, class Read>
json::RecordField<R> field(std::string_view key, T R::*member, Read read) {
  // Both member and read are captured by value, because the returned field is kept in a static
  // description long after this call has ended. On a failed read the error is passed on and the
  // record's member keeps its earlier value.
  return {key, [member, read](json::Reader& r, R& record) -> json::ReadResult<void> {
            auto value = read(r);
            if (!value) return std::unexpected(std::move(value.error()));
            record.*member = std::move(*value);
            return {};
          }};
}

// A name-string enumeration whose values follow `names`.
template <class E, std::size_t N>
auto name_reader(const std::array<std::string_view, N>& names) {
  // Holds a reference to the table, so names must outlive the reader; the tables passed here are
  // constants at namespace scope. The cast turns a position into a value: "ascii" is at index 1
  // and yields the TransferType whose value is 1.
  return [&names](json::Reader& r) -> json::ReadResult<E> {
    auto index = json::read_variant_name(r, names);
    if (!index) return std::unexpected(std::move(index.error()));
    return static_cast<E>(*index);
  };
}

template <class Read>
auto optional_of(Read read) {
  return [read](json::Reader& r) { return json::read_optional(r, read); };
}

// Gives optional_of a callable that takes only the reader. The description is fetched when a proxy
// is read, not while the account's own description is being built.
json::ReadResult<Proxy> read_proxy(json::Reader& r) { return json::read_record(r, proxy_description()); }

}  // namespace

json::ReadResult<Protocol> deserialize_protocol(json::Reader& r) {
  // The other fields are held back until the kind is known, because the kind decides which keys
  // are accepted for them below.
  auto tagged = json::read_tag_and_hold(r, "kind", "internally tagged enum Protocol", protocol_names);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  Protocol protocol;
  switch (tagged->variant) {
    case 0: protocol = Protocol::Ftp{}; break;
    case 1: protocol = Protocol::FtpsExplicit{}; break;
    case 2: protocol = Protocol::FtpsImplicit{}; break;
    // Index 3, sftp, is the one left over, as the index is a position in the four protocol_names.
    default: protocol = Protocol::Sftp{}; break;
  }
  // Points into the local protocol, so it is taken after the switch has settled the alternative;
  // assigning protocol again would leave it dangling.
  auto* explicit_tls = std::get_if<Protocol::FtpsExplicit>(&protocol.kind);
  // The list holds protect_data for ftps-explicit and is empty otherwise, which is exactly when
  // explicit_tls is null. The callback below dereferences that pointer without a check, so the two
  // must stay in step.
  const auto keys = explicit_tls ? std::span<const std::string_view>(ftps_explicit_keys) : std::span<const std::string_view>();
  auto read = json::read_held_variant(tagged->rest, "struct variant Protocol::FtpsExplicit", keys, keys.size(),
                                      [&](std::size_t, const json::HeldValue& value) -> json::ReadResult<void> {
                                        auto on = json::held_bool(value);
                                        if (!on) return std::unexpected(std::move(on.error()));
                                        explicit_tls->protect_data = *on;
                                        return {};
                                      });
  if (!read) return std::unexpected(std::move(read.error()));
  return protocol;
}

json::ReadResult<Auth> deserialize_auth(json::Reader& r) {
  auto read = json::read_tag_and_content(r, {"kind", "path", "adjacently tagged enum Auth", auth_names, auth_shapes});
  if (!read) return std::unexpected(std::move(read.error()));
  switch (read->variant) {
    case 0: return Auth::Password{};
    case 1: return Auth::KeyFile{std::move(*read->content)};
    case 2: return Auth::Agent{};
    default: return Auth::Interactive{};
  }
}

const json::RecordDescription<Proxy>& proxy_description() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. C++ runs this initialisation once even when several threads arrive together.
  static const json::RecordDescription<Proxy> d{
      "Proxy",
      {field("kind", &Proxy::kind, name_reader<ProxyKind>(proxy_kind_names)), field("host", &Proxy::host, json::read_text),
       field("port", &Proxy::port, json::read_u16), field("user", &Proxy::user, json::read_text),
       field("secret_ref", &Proxy::secret_ref, optional_of(json::read_text))},
      0,
      {}};
  return d;
}

const json::RecordDescription<Account>& account_description() {
  static const json::RecordDescription<Account> d{
      "Account",
      {field("id", &Account::id, json::read_text),
       field("label", &Account::label, json::read_text),
       field("protocol", &Account::protocol, deserialize_protocol),
       field("host", &Account::host, json::read_text),
       field("port", &Account::port, optional_of(json::read_u16)),
       field("user", &Account::user, json::read_text),
       field("auth", &Account::auth, deserialize_auth),
       field("save_password", &Account::save_password, json::read_bool),
       field("secret_ref", &Account::secret_ref, optional_of(json::read_text)),
       field("initial_remote_dir", &Account::initial_remote_dir, json::read_text),
       field("initial_local_dir", &Account::initial_local_dir, json::read_text),
       field("passive", &Account::passive, json::read_bool),
       field("ignore_pasv_address", &Account::ignore_pasv_address, json::read_bool),
       field("max_connections", &Account::max_connections, json::read_u8),
       field("probe_size_and_time", &Account::probe_size_and_time, json::read_bool),
       field("transfer_type", &Account::transfer_type, name_reader<TransferType>(transfer_type_names)),
       field("listing_profile", &Account::listing_profile, name_reader<ListingProfile>(listing_profile_names)),
       field("remote_filter", &Account::remote_filter, json::read_text),
       field("proxy", &Account::proxy, optional_of(read_proxy)),
       field("connect_timeout_secs", &Account::connect_timeout_secs, json::read_u64)},
      0,
      {}};
  return d;
}

json::ReadResult<Account> read_account_bytes(std::string_view bytes) {
  return json::read_record_bytes(bytes, account_description());
}

void serialize_protocol(json::Writer& w, const Protocol& protocol) {
  w.open_object();
  // The variant's index picks the name: an FtpsExplicit at position 1 with protection on gives
  // kind "ftps-explicit" followed by protect_data true. The other protocols write kind alone.
  json::json_field_text(w, "kind", protocol_names[protocol.kind.index()]);
  if (const auto* explicit_tls = std::get_if<Protocol::FtpsExplicit>(&protocol.kind))
    json::json_field_bool(w, "protect_data", explicit_tls->protect_data);
  w.close_object();
}

void serialize_auth(json::Writer& w, const Auth& auth) {
  w.open_object();
  json::json_field_variant_name(w, "kind", auth_names[auth.kind.index()]);
  // The path key goes out for key-file sign-in only, which mirrors the shapes that
  // deserialize_auth expects.
  if (const auto* key = std::get_if<Auth::KeyFile>(&auth.kind)) json::json_field_path(w, "path", key->path);
  w.close_object();
}

void serialize_transfer_type(json::Writer& w, TransferType type) {
  // The enumeration value is the index, without a bounds check, so a new TransferType needs its
  // name in the table before it can be written.
  w.string(transfer_type_names[static_cast<std::size_t>(type)]);
}

void serialize_listing_profile(json::Writer& w, ListingProfile profile) {
  // Indexed in the same unchecked way: the value 2 writes "windows".
  w.string(listing_profile_names[static_cast<std::size_t>(profile)]);
}

void serialize_proxy_kind(json::Writer& w, ProxyKind kind) { w.string(proxy_kind_names[static_cast<std::size_t>(kind)]); }

void serialize_proxy(json::Writer& w, const Proxy& proxy) {
  w.open_object();
  json_field_proxy_kind(w, "kind", proxy.kind);
  json::json_field_string(w, "host", proxy.host);
  json::json_field_u16(w, "port", proxy.port);
  json::json_field_string(w, "user", proxy.user);
  json::json_field_opt_string(w, "secret_ref", proxy.secret_ref);
  w.close_object();
}

void serialize_account(json::Writer& w, const Account& a) {
  w.open_object();
  json::json_field_string(w, "id", a.id);
  json::json_field_string(w, "label", a.label);
  json_field_protocol(w, "protocol", a.protocol);
  json::json_field_string(w, "host", a.host);
  json::json_field_opt_port(w, "port", a.port);
  json::json_field_string(w, "user", a.user);
  json_field_auth(w, "auth", a.auth);
  json::json_field_bool(w, "save_password", a.save_password);
  json::json_field_opt_string(w, "secret_ref", a.secret_ref);
  json::json_field_string(w, "initial_remote_dir", a.initial_remote_dir);
  json::json_field_string(w, "initial_local_dir", a.initial_local_dir);
  json::json_field_bool(w, "passive", a.passive);
  json::json_field_bool(w, "ignore_pasv_address", a.ignore_pasv_address);
  json::json_field_u8(w, "max_connections", a.max_connections);
  json::json_field_bool(w, "probe_size_and_time", a.probe_size_and_time);
  json_field_transfer_type(w, "transfer_type", a.transfer_type);
  json_field_listing_profile(w, "listing_profile", a.listing_profile);
  json::json_field_string(w, "remote_filter", a.remote_filter);
  json_field_opt_proxy(w, "proxy", a.proxy);
  json::json_field_u64(w, "connect_timeout_secs", a.connect_timeout_secs);
  w.close_object();
}

void json_field_account(json::Writer& w, std::string_view key, const Account& account) {
  // Writes a key and then its value, like the helpers after it, so it belongs between the
  // open_object and close_object of an enclosing object.
  w.key(key);
  serialize_account(w, account);
}

void json_field_protocol(json::Writer& w, std::string_view key, const Protocol& protocol) {
  w.key(key);
  serialize_protocol(w, protocol);
}

void json_field_auth(json::Writer& w, std::string_view key, const Auth& auth) {
  w.key(key);
  serialize_auth(w, auth);
}

void json_field_opt_proxy(json::Writer& w, std::string_view key, const std::optional<Proxy>& proxy) {
  w.key(key);
  // A missing proxy is written as null under its key rather than left out, and the reading side
  // takes the field through optional_of.
  if (proxy)
    serialize_proxy(w, *proxy);
  else
    w.null();
}

void json_field_transfer_type(json::Writer& w, std::string_view key, TransferType type) {
  w.key(key);
  serialize_transfer_type(w, type);
}

void json_field_listing_profile(json::Writer& w, std::string_view key, ListingProfile profile) {
  w.key(key);
  serialize_listing_profile(w, profile);
}

void json_field_proxy_kind(json::Writer& w, std::string_view key, ProxyKind kind) {
  w.key(key);
  serialize_proxy_kind(w, kind);
}

std::expected<std::string, std::string> account_json_text(const Account& account) {
  std::string text;
  // Only a starting capacity; the string grows beyond it when the account needs more.
  text.reserve(128);
  // The serializer returns nothing, so a failure shows up only in the result of write_pretty. The
  // partly filled text is then discarded and the caller gets the error alone.
  auto written = json::write_pretty(text, [&](json::Writer& w) { serialize_account(w, account); });
  if (!written) return std::unexpected(std::move(written.error()));
  return text;
}

}  // namespace penwright::remote
