// The automation settings record, tools and scripts on the data-file JSON reader and writer.
#include "penwright-automation/tools.hpp"

#include <array>
#include <functional>
#include <vector>

#include "brisa-json/enums.hpp"
#include "record_fields.hpp"

namespace penwright::automation {

namespace json = brisa::json;

namespace {

// Converts the automation settings, the tool list and the script list to and from JSON. Tools,
// scripts and the settings record each have a table whose entries hold a key, a reader and a
// writer; describe() builds the reading side from it and write_members() walks it for writing, so
// both directions share one definition. The tables and descriptions are function-local statics,
// built on first use. The serialize functions write only fields into an object opened by their
// caller, while the file_text functions add the outer braces.
constexpr std::array<std::string_view, 2> mode_names{"Executable", "Shell"};
// Positions in these arrays are the enum values, since enum_member casts between the two.
// Reordering or adding an enumerator needs the same change here.
constexpr std::array<std::string_view, 3> input_names{"None", "Selection", "Document"};
// These strings are what the file holds: output value 3 is written as ReplaceSelection. Renaming
// one means that files saved earlier no longer match it.
constexpr std::array<std::string_view, 5> output_names{"Discard", "OutputWindow", "NewDocument", "ReplaceSelection",
                                                       "InsertAtCaret"};
constexpr std::array<std::string_view, 3> dialect_names{"Caret", "Unix", "Perl"};

// One member of a record, named once for both directions: its key, its reader and its writer.
template <class R>
struct Member {
  // A view, not a copy, so the key must outlive the table; the string literals used below do.
  std::string_view key;
  std::function<json::ReadResult<void>(json::Reader&, R&)> read;
  // Writes the key as well as the value, which lets a member leave itself out of the file.
  std::function<void(json::Writer&, const R&)> write;
  // Matters for reading only; write_members ignores it.
  bool required = false;
};

// Takes over keys, readers and required flags, and leaves the writers behind. An empty
// make_default is passed for records that sit inside lists.
template <class R>
json::RecordDescription<R> describe(std::string_view name, const std::vector<Member<R>>& members,
                                    std::size_t array_min, std::function<R()> make_default) {
  json::RecordDescription<R> d{name, {}, array_min, std::move(make_default)};
  for (const auto& m : members) d.fields.push_back({m.key, m.read, m.required});
  return d;
}

// The order of the table is the order of the fields in the file.
template <class R>
void write_members(json::Writer& w, const R& record, const std::vector<Member<R>>& members) {
  for (const auto& m : members) m.write(w, record);
}

// The lambdas capture the key and the member pointer by value, because they live on in a static
// table after this call has returned.
template <class R>
Member<R> text_member(std::string_view key, std::string R::* member, bool required = false) {
  return {key, [member](json::Reader& r, R& o) { return into(o.*member, json::read_text, r); },
          [key, member](json::Writer& w, const R& o) { json::json_field_string(w, key, o.*member); }, required};
}

template <class R>
Member<R> bool_member(std::string_view key, bool R::* member) {
  return {key, [member](json::Reader& r, R& o) { return into(o.*member, json::read_bool, r); },
          [key, member](json::Writer& w, const R& o) { json::json_field_bool(w, key, o.*member); }};
}

template <class R>
Member<R> opt_text_member(std::string_view key, std::optional<std::string> R::* member) {
  // read_optional needs the text reader as a second argument, so a small lambda wraps both into
  // the one-argument reader that into() is given here.
  return {key,
          [member](json::Reader& r, R& o) {
            return into(o.*member, [](json::Reader& q) { return json::read_optional(q, json::read_text); }, r);
          },
          [key, member](json::Writer& w, const R& o) { json::json_field_opt_string(w, key, o.*member); }};
}

template <class R>
Member<R> opt_path_member(std::string_view key, std::optional<std::filesystem::path> R::* member) {
  return {key,
          [member](json::Reader& r, R& o) -> json::ReadResult<void> {
            auto text = json::read_optional(r, json::read_path_text);
            if (!text) return std::unexpected(std::move(text.error()));
            // Two layers are unwrapped: the outer one is the read result, checked above, the inner
            // one tells whether there was a path. Without one the field is reset, so no earlier
            // value stays behind.
            o.*member = *text ? std::optional<std::filesystem::path>(**text) : std::nullopt;
            return {};
          },
          [key, member](json::Writer& w, const R& o) { json::json_field_opt_path(w, key, o.*member); }};
}

// `names` is captured by reference, so it must be an array that lives as long as the table, such
// as the constants above; a temporary would dangle.
template <class R, class E, std::size_t N>
Member<R> enum_member(std::string_view key, E R::* member, const std::array<std::string_view, N>& names) {
  return {key,
          [member, &names](json::Reader& r, R& o) -> json::ReadResult<void> {
            auto index = json::read_variant_name(r, names);
            if (!index) return std::unexpected(std::move(index.error()));
            o.*member = static_cast<E>(*index);
            return {};
          },
          [key, member, &names](json::Writer& w, const R& o) {
            // The value indexes the names directly and must therefore be below N.
            json::json_field_variant_name(w, key, names[static_cast<std::size_t>(o.*member)]);
          }};
}

// A member that is a record of its own, read with `description` and written with `serialize`.
template <class R, class T>
Member<R> record_member(std::string_view key, T R::* member, const json::RecordDescription<T>& (*description)(),
                        void (*serialize)(json::Writer&, const T&)) {
  // The description comes as a function and is called only when a record is read, so building this
  // table doesn't build the nested description.
  return {key,
          [member, description](json::Reader& r, R& o) {
            return into(o.*member, [&](json::Reader& q) { return json::read_record(q, description()); }, r);
          },
          [key, member, serialize](json::Writer& w, const R& o) {
            json::json_field_record(w, key, [&](json::Writer& inner) { serialize(inner, o.*member); });
          }};
}

// None of these members is marked as required. A new ToolSpec field needs an entry here to be read
// and written at all.
const std::vector<Member<ToolSpec>>& tool_spec_members() {
  static const std::vector<Member<ToolSpec>> m{
      text_member("name", &ToolSpec::name),
      text_member("command", &ToolSpec::command),
      text_member("args", &ToolSpec::args),
      enum_member("mode", &ToolSpec::mode, mode_names),
      text_member("working_dir", &ToolSpec::working_dir),
      enum_member("input", &ToolSpec::input, input_names),
      enum_member("output", &ToolSpec::output, output_names),
      bool_member("save_before", &ToolSpec::save_before),
      bool_member("prompt_before", &ToolSpec::prompt_before),
      bool_member("terminal", &ToolSpec::terminal)};
  return m;
}

const std::vector<Member<ScriptEntry>>& script_entry_members() {
  static const std::vector<Member<ScriptEntry>> m{
      {"path",
       [](json::Reader& r, ScriptEntry& e) -> json::ReadResult<void> {
         // Read by hand because this path is not optional, unlike the fields opt_path_member
         // serves.
         auto text = json::read_path_text(r);
         if (!text) return std::unexpected(std::move(text.error()));
         e.path = *text;
         return {};
       },
       [](json::Writer& w, const ScriptEntry& e) { json::json_field_path(w, "path", e.path); }, true},
      text_member("label", &ScriptEntry::label, true),
      // Written only when set: no key, rather than null, for a script without a shortcut.
      {"shortcut",
       [](json::Reader& r, ScriptEntry& e) {
         return into(e.shortcut, [](json::Reader& q) { return json::read_optional(q, json::read_text); }, r);
       },
       [](json::Writer& w, const ScriptEntry& e) {
         if (e.shortcut) json::json_field_string(w, "shortcut", *e.shortcut);
       }}};
  return m;
}

const json::RecordDescription<ToolList>& tool_list_description() {
  // Static like the list description made from it, so it lasts as long, and declared first because
  // the next line uses it.
  static const json::RecordDescription<ToolSpec> spec = describe("ToolSpec", tool_spec_members(), 0, {});
  static const auto d = list_record("ToolList", "tools", &ToolList::tools, spec);
  return d;
}

const json::RecordDescription<ScriptRegistry>& script_registry_description() {
  // array_min is 2 here, where the table opens with two required members, path and label. The
  // other records pass 0 and mark none as required.
  static const json::RecordDescription<ScriptEntry> entry = describe("ScriptEntry", script_entry_members(), 2, {});
  static const auto d = list_record("ScriptRegistry", "scripts", &ScriptRegistry::scripts, entry);
  return d;
}

// The two nested records use the same key twice: the "tools" member holds a ToolList, which writes
// its own "tools" field, so the array sits one level further down.
const std::vector<Member<Stored>>& stored_members() {
  static const std::vector<Member<Stored>> m{
      {"version", [](json::Reader& r, Stored& s) { return into(s.version, json::read_u32, r); },
       [](json::Writer& w, const Stored& s) { json::json_field_number(w, "version", s.version); }},
      bool_member("show_post_record", &Stored::show_post_record),
      bool_member("warn_unsaved", &Stored::warn_unsaved),
      opt_path_member("auto_load", &Stored::auto_load),
      opt_path_member("macro_file", &Stored::macro_file),
      bool_member("macros_dirty", &Stored::macros_dirty),
      opt_text_member("last_macro", &Stored::last_macro),
      opt_text_member("load_hook", &Stored::load_hook),
      opt_text_member("save_hook", &Stored::save_hook),
      record_member("scripts", &Stored::scripts, script_registry_description, serialize_script_registry),
      record_member("tools", &Stored::tools, tool_list_description, serialize_tool_list),
      bool_member("script_list", &Stored::script_list),
      bool_member("macro_list", &Stored::macro_list),
      bool_member("template_list", &Stored::template_list),
      bool_member("tb_macros", &Stored::tb_macros),
      bool_member("tb_scripting", &Stored::tb_scripting),
      bool_member("tb_tools", &Stored::tb_tools),
      bool_member("tb_user_tools", &Stored::tb_user_tools),
      enum_member("dialect", &Stored::dialect, dialect_names),
      bool_member("uuid_upper", &Stored::uuid_upper)};
  return m;
}

const json::RecordDescription<Stored>& stored_description() {
  // Names its type explicitly because a lambda gives the compiler nothing to deduce
  // std::function<R()> from; the {} passed for the other records takes no part in deduction. The
  // default is a value-initialised Stored.
  static const auto d = describe<Stored>("Stored", stored_members(), 0, [] { return Stored{}; });
  return d;
}

}  // namespace

// Also serves as the per-item callback of serialize_tool_list.
void serialize_tool_spec(json::Writer& w, const ToolSpec& t) { write_members(w, t, tool_spec_members()); }

void serialize_tool_list(json::Writer& w, const ToolList& list) {
  // The key must stay equal to the one in tool_list_description, which is spelled separately.
  json::json_field_records(w, "tools", std::span<const ToolSpec>(list.tools), serialize_tool_spec);
}

void serialize_script_entry(json::Writer& w, const ScriptEntry& e) { write_members(w, e, script_entry_members()); }

void serialize_script_registry(json::Writer& w, const ScriptRegistry& registry) {
  // Bound in the same way to the key in script_registry_description.
  json::json_field_records(w, "scripts", std::span<const ScriptEntry>(registry.scripts), serialize_script_entry);
}

void serialize_stored(json::Writer& w, const Stored& s) { write_members(w, s, stored_members()); }

// On failure the text written so far is dropped and only the error is returned.
std::expected<std::string, std::string> stored_file_text(const Stored& stored) {
  std::string out;
  auto written = json::write_pretty(out, [&](json::Writer& w) {
    w.open_object();
    serialize_stored(w, stored);
    w.close_object();
  });
  if (!written) return std::unexpected(std::move(written.error()));
  return out;
}

// Gives an object with the single key "tools", the shape read_tool_list expects, rather than a
// bare array.
std::string tool_list_file_text(const ToolList& list) {
  std::string out;
  (void)json::write_pretty(out, [&](json::Writer& w) {
    w.open_object();
    serialize_tool_list(w, list);
    w.close_object();
  });
  return out;
}

// Uses the same member table as stored_file_text, so a field added to stored_members() is covered
// in both directions.
json::ReadResult<Stored> read_stored(std::string_view bytes) { return json::read_record_bytes(bytes, stored_description()); }

json::ReadResult<ToolList> read_tool_list(std::string_view bytes) {
  return json::read_record_bytes(bytes, tool_list_description());
}

}  // namespace penwright::automation
