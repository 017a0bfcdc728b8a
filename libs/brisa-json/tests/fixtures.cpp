// The fixture records' readers and writers.
#include "fixtures.hpp"

namespace brisa::json::fixtures {

namespace {

// Describes the fixture records to the reader and writes them back with the field writers. A
// description pairs each key with a small function that reads one value and stores it through
// `into`, which passes an error on and otherwise moves the value into the member. Tagged values
// have their own readers, which fetch the variant index first and then whatever belongs to that
// variant. The serializers walk the members in the order the descriptions list them.
template <class T, class Read>
auto into(T& target, Read&& read, Reader& r) -> ReadResult<void> {
  auto value = read(r);
  if (!value) return std::unexpected(std::move(value.error()));
  target = std::move(*value);
  return {};
}

constexpr std::array<std::string_view, 1> ftps_explicit_keys{"protect_data"};
// Indexed by variant like `auth_names`, so the two must keep the same order. The flag is true for
// the one variant that carries a path, and the text is what an error message names as expected.
constexpr std::array<ContentShape, 4> auth_shapes{{{false, "unit variant Auth::Password"},
                                                   {true, "path string"},
                                                   {false, "unit variant Auth::Agent"},
                                                   {false, "unit variant Auth::Interactive"}}};

}  // namespace

ReadResult<Protocol> deserialize_protocol(Reader& r) {
  // The tag may come after the members, so everything else is held until the variant is known.
  auto tagged = read_tag_and_hold(r, "kind", "internally tagged enum Protocol", protocol_names);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  // `protect_data` starts false and stays so for the variants without members.
  Protocol protocol{tagged->variant, false};
  // Index 1 is `ftps-explicit` in `protocol_names`; reordering that table would break this test
  // and the one in `serialize_protocol`.
  const bool members = tagged->variant == 1;
  // Other variants pass no keys and a count of 0, which is why `["sftp",1]` is refused as too
  // long. The callback ignores its index because there is a single key.
  auto read = read_held_variant(tagged->rest, "struct variant Protocol::FtpsExplicit",
                                members ? std::span<const std::string_view>(ftps_explicit_keys)
                                        : std::span<const std::string_view>(),
                                members ? 1 : 0,
                                [&](std::size_t, const HeldValue& value) -> ReadResult<void> {
                                  auto b = held_bool(value);
                                  if (!b) return std::unexpected(std::move(b.error()));
                                  protocol.protect_data = *b;
                                  return {};
                                });
  if (!read) return std::unexpected(std::move(read.error()));
  return protocol;
}

ReadResult<Auth> deserialize_auth(Reader& r) {
  auto read = read_tag_and_content(r, {"kind", "path", "adjacently tagged enum Auth", auth_names, auth_shapes});
  if (!read) return std::unexpected(std::move(read.error()));
  return Auth{read->variant, std::move(read->content)};
}

// `variant` must be a valid index into `protocol_names`. {1, true} gives the kind and
// `protect_data`, {3, false} the kind alone.
void serialize_protocol(Writer& w, std::string_view key, const Protocol& protocol) {
  json_field_tagged(w, key, "kind", protocol_names[protocol.variant], [&](Writer& inner) {
    if (protocol.variant == 1) json_field_bool(inner, "protect_data", protocol.protect_data);
  });
}

void serialize_auth(Writer& w, std::string_view key, const Auth& auth) {
  // A named local, so that the pointer passed below stays valid during the call. The fallback is
  // not written: without a path the pointer is null and the key is left out.
  const std::filesystem::path path = auth.path.value_or("");
  json_field_tag_and_path(w, key, "kind", auth_names[auth.variant], "path", auth.path ? &path : nullptr);
}

const RecordDescription<Account>& account_description() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid. No
  // member is marked required, so an absent key leaves the default from `Account`.
  static const RecordDescription<Account> d{
      "Account",
      {{"host", [](Reader& r, Account& a) { return into(a.host, read_text, r); }},
       {"port", [](Reader& r, Account& a) { return into(a.port, [](Reader& q) { return read_optional(q, read_u16); }, r); }},
       {"max_connections", [](Reader& r, Account& a) { return into(a.max_connections, read_u8, r); }},
       {"timeout", [](Reader& r, Account& a) { return into(a.timeout, read_u64, r); }},
       {"passive", [](Reader& r, Account& a) { return into(a.passive, read_bool, r); }},
       {"transfer_type",
        [](Reader& r, Account& a) {
          // The lambda binds the name table, because `into` calls its reader with the `Reader`
          // alone.
          return into(a.transfer_type, [](Reader& q) { return read_variant_name(q, transfer_type_names); }, r);
        }},
       {"console",
        [](Reader& r, Account& a) {
          // Null has to be taken by `read_optional` first; the name reader refuses it, as it does
          // for `transfer_type`.
          return into(a.console, [](Reader& q) {
            return read_optional(q, [](Reader& s) { return read_variant_name(s, console_kind_names); });
          }, r);
        }},
       {"output",
        [](Reader& r, Account& a) {
          return into(a.output, [](Reader& q) { return read_variant_name(q, tool_output_names); }, r);
        }},
       {"protocol", [](Reader& r, Account& a) { return into(a.protocol, deserialize_protocol, r); }},
       {"auth", [](Reader& r, Account& a) { return into(a.auth, deserialize_auth, r); }},
       {"paths", [](Reader& r, Account& a) { return into(a.paths, [](Reader& q) { return read_list(q, read_path_text); }, r); }}},
      0,
      {}};
  return d;
}

void serialize_account(Writer& w, const Account& a) {
  w.open_object();
  json_field_string(w, "host", a.host);
  json_field_opt_port(w, "port", a.port);
  json_field_u8(w, "max_connections", a.max_connections);
  json_field_u64(w, "timeout", a.timeout);
  json_field_bool(w, "passive", a.passive);
  json_field_variant_name(w, "transfer_type", transfer_type_names[a.transfer_type]);
  // An absent console is written as null and its key kept, unlike an entry's `shortcut`.
  json_field_opt_variant_name(w, "console",
                              a.console ? std::optional<std::string_view>(console_kind_names[*a.console]) : std::nullopt);
  json_field_variant_name(w, "output", tool_output_names[a.output]);
  serialize_protocol(w, "protocol", a.protocol);
  serialize_auth(w, "auth", a.auth);
  // `json_field_path_list` takes a span of paths, so the strings are converted into a vector that
  // outlives the call.
  std::vector<std::filesystem::path> paths(a.paths.begin(), a.paths.end());
  json_field_path_list(w, "paths", paths);
  w.close_object();
}

const RecordDescription<EntryList>& entry_list_description() {
  // Members marked `true` are required, and the 2 after the list matches their number. In array
  // form `["p","l"]` is therefore enough while `["p"]` is refused. The position in the list is
  // also the position in the array.
  static const RecordDescription<Entry> entry{
      "ScriptEntry",
      {{"path", [](Reader& r, Entry& e) { return into(e.path, read_path_text, r); }, true},
       {"label", [](Reader& r, Entry& e) { return into(e.label, read_text, r); }, true},
       {"shortcut", [](Reader& r, Entry& e) { return into(e.shortcut, [](Reader& q) { return read_optional(q, read_text); }, r); }}},
      2,
      {}};
  static const RecordDescription<EntryList> d{
      "EntryList",
      {{"entries",
        [](Reader& r, EntryList& l) {
          // `entry` can be used without a capture because it is static.
          return into(l.entries, [](Reader& q) { return read_list(q, [](Reader& s) { return read_record(s, entry); }); }, r);
        },
        true},
       {"version", [](Reader& r, EntryList& l) { return into(l.version, read_u32, r); }}},
      1,
      [] { return EntryList{{}, 1}; }};
  return d;
}

void serialize_entry_list(Writer& w, const EntryList& list) {
  w.open_object();
  json_field_records(w, "entries", std::span<const Entry>(list.entries), [](Writer& inner, const Entry& e) {
    json_field_path(inner, "path", e.path);
    json_field_string(inner, "label", e.label);
    // Leaving the key out still reads back as an absent shortcut, since that member is not
    // required.
    if (e.shortcut) json_field_string(inner, "shortcut", *e.shortcut);
  });
  json_field_number(w, "version", list.version);
  w.close_object();
}

}  // namespace brisa::json::fixtures
