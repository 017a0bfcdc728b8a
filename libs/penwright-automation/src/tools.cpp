// The automation settings record, tools and scripts on the data-file JSON reader and writer.
#include "penwright-automation/tools.hpp"

#include <array>

#include "brisa-json/enums.hpp"
#include "record_fields.hpp"

namespace penwright::automation {

namespace json = brisa::json;

namespace {

constexpr std::array<std::string_view, 2> mode_names{"Executable", "Shell"};
constexpr std::array<std::string_view, 3> input_names{"None", "Selection", "Document"};
constexpr std::array<std::string_view, 5> output_names{"Discard", "OutputWindow", "NewDocument", "ReplaceSelection",
                                                       "InsertAtCaret"};
constexpr std::array<std::string_view, 3> dialect_names{"Caret", "Unix", "Perl"};

template <class E, std::size_t N>
auto enum_field(E& target, const std::array<std::string_view, N>& names, json::Reader& r) -> json::ReadResult<void> {
  auto index = json::read_variant_name(r, names);
  if (!index) return std::unexpected(std::move(index.error()));
  target = static_cast<E>(*index);
  return {};
}

template <class E, std::size_t N>
std::string_view name_of(E value, const std::array<std::string_view, N>& names) {
  return names[static_cast<std::size_t>(value)];
}

auto text_field(std::string ToolSpec::* member) {
  return [member](json::Reader& r, ToolSpec& t) { return into(t.*member, json::read_text, r); };
}
auto bool_field(bool ToolSpec::* member) {
  return [member](json::Reader& r, ToolSpec& t) { return into(t.*member, json::read_bool, r); };
}
auto stored_bool(bool Stored::* member) {
  return [member](json::Reader& r, Stored& s) { return into(s.*member, json::read_bool, r); };
}
auto stored_opt_text(std::optional<std::string> Stored::* member) {
  return [member](json::Reader& r, Stored& s) {
    return into(s.*member, [](json::Reader& q) { return json::read_optional(q, json::read_text); }, r);
  };
}
auto stored_opt_path(std::optional<std::filesystem::path> Stored::* member) {
  return [member](json::Reader& r, Stored& s) -> json::ReadResult<void> {
    auto text = json::read_optional(r, json::read_path_text);
    if (!text) return std::unexpected(std::move(text.error()));
    s.*member = *text ? std::optional<std::filesystem::path>(**text) : std::nullopt;
    return {};
  };
}

const json::RecordDescription<ToolSpec>& tool_spec_description() {
  static const json::RecordDescription<ToolSpec> d{
      "ToolSpec",
      {{"name", text_field(&ToolSpec::name)},
       {"command", text_field(&ToolSpec::command)},
       {"args", text_field(&ToolSpec::args)},
       {"mode", [](json::Reader& r, ToolSpec& t) { return enum_field(t.mode, mode_names, r); }},
       {"working_dir", text_field(&ToolSpec::working_dir)},
       {"input", [](json::Reader& r, ToolSpec& t) { return enum_field(t.input, input_names, r); }},
       {"output", [](json::Reader& r, ToolSpec& t) { return enum_field(t.output, output_names, r); }},
       {"save_before", bool_field(&ToolSpec::save_before)},
       {"prompt_before", bool_field(&ToolSpec::prompt_before)},
       {"terminal", bool_field(&ToolSpec::terminal)}},
      0,
      {}};
  return d;
}

const json::RecordDescription<ToolList>& tool_list_description() {
  static const auto d = list_record("ToolList", "tools", &ToolList::tools, tool_spec_description());
  return d;
}

const json::RecordDescription<ScriptRegistry>& script_registry_description() {
  static const json::RecordDescription<ScriptEntry> entry{
      "ScriptEntry",
      {{"path",
        [](json::Reader& r, ScriptEntry& e) -> json::ReadResult<void> {
          auto text = json::read_path_text(r);
          if (!text) return std::unexpected(std::move(text.error()));
          e.path = *text;
          return {};
        },
        true},
       {"label", [](json::Reader& r, ScriptEntry& e) { return into(e.label, json::read_text, r); }, true},
       {"shortcut",
        [](json::Reader& r, ScriptEntry& e) {
          return into(e.shortcut, [](json::Reader& q) { return json::read_optional(q, json::read_text); }, r);
        }}},
      2,
      {}};
  static const auto d = list_record("ScriptRegistry", "scripts", &ScriptRegistry::scripts, entry);
  return d;
}

const json::RecordDescription<Stored>& stored_description() {
  static const json::RecordDescription<Stored> d{
      "Stored",
      {{"version", [](json::Reader& r, Stored& s) { return into(s.version, json::read_u32, r); }},
       {"show_post_record", stored_bool(&Stored::show_post_record)},
       {"warn_unsaved", stored_bool(&Stored::warn_unsaved)},
       {"auto_load", stored_opt_path(&Stored::auto_load)},
       {"macro_file", stored_opt_path(&Stored::macro_file)},
       {"macros_dirty", stored_bool(&Stored::macros_dirty)},
       {"last_macro", stored_opt_text(&Stored::last_macro)},
       {"load_hook", stored_opt_text(&Stored::load_hook)},
       {"save_hook", stored_opt_text(&Stored::save_hook)},
       {"scripts",
        [](json::Reader& r, Stored& s) {
          return into(s.scripts, [](json::Reader& q) { return json::read_record(q, script_registry_description()); }, r);
        }},
       {"tools",
        [](json::Reader& r, Stored& s) {
          return into(s.tools, [](json::Reader& q) { return json::read_record(q, tool_list_description()); }, r);
        }},
       {"script_list", stored_bool(&Stored::script_list)},
       {"macro_list", stored_bool(&Stored::macro_list)},
       {"template_list", stored_bool(&Stored::template_list)},
       {"tb_macros", stored_bool(&Stored::tb_macros)},
       {"tb_scripting", stored_bool(&Stored::tb_scripting)},
       {"tb_tools", stored_bool(&Stored::tb_tools)},
       {"tb_user_tools", stored_bool(&Stored::tb_user_tools)},
       {"dialect", [](json::Reader& r, Stored& s) { return enum_field(s.dialect, dialect_names, r); }},
       {"uuid_upper", stored_bool(&Stored::uuid_upper)}},
      0,
      [] { return Stored{}; }};
  return d;
}

}  // namespace

void serialize_tool_spec(json::Writer& w, const ToolSpec& t) {
  json::json_field_string(w, "name", t.name);
  json::json_field_string(w, "command", t.command);
  json::json_field_string(w, "args", t.args);
  json::json_field_variant_name(w, "mode", name_of(t.mode, mode_names));
  json::json_field_string(w, "working_dir", t.working_dir);
  json::json_field_variant_name(w, "input", name_of(t.input, input_names));
  json::json_field_variant_name(w, "output", name_of(t.output, output_names));
  json::json_field_bool(w, "save_before", t.save_before);
  json::json_field_bool(w, "prompt_before", t.prompt_before);
  json::json_field_bool(w, "terminal", t.terminal);
}

void serialize_tool_list(json::Writer& w, const ToolList& list) {
  json::json_field_records(w, "tools", std::span<const ToolSpec>(list.tools), serialize_tool_spec);
}

void serialize_script_entry(json::Writer& w, const ScriptEntry& e) {
  json::json_field_path(w, "path", e.path);
  json::json_field_string(w, "label", e.label);
  if (e.shortcut) json::json_field_string(w, "shortcut", *e.shortcut);
}

void serialize_script_registry(json::Writer& w, const ScriptRegistry& registry) {
  json::json_field_records(w, "scripts", std::span<const ScriptEntry>(registry.scripts), serialize_script_entry);
}

void serialize_stored(json::Writer& w, const Stored& s) {
  json::json_field_number(w, "version", s.version);
  json::json_field_bool(w, "show_post_record", s.show_post_record);
  json::json_field_bool(w, "warn_unsaved", s.warn_unsaved);
  json::json_field_opt_path(w, "auto_load", s.auto_load);
  json::json_field_opt_path(w, "macro_file", s.macro_file);
  json::json_field_bool(w, "macros_dirty", s.macros_dirty);
  json::json_field_opt_string(w, "last_macro", s.last_macro);
  json::json_field_opt_string(w, "load_hook", s.load_hook);
  json::json_field_opt_string(w, "save_hook", s.save_hook);
  json::json_field_record(w, "scripts", [&](json::Writer& inner) { serialize_script_registry(inner, s.scripts); });
  json::json_field_record(w, "tools", [&](json::Writer& inner) { serialize_tool_list(inner, s.tools); });
  json::json_field_bool(w, "script_list", s.script_list);
  json::json_field_bool(w, "macro_list", s.macro_list);
  json::json_field_bool(w, "template_list", s.template_list);
  json::json_field_bool(w, "tb_macros", s.tb_macros);
  json::json_field_bool(w, "tb_scripting", s.tb_scripting);
  json::json_field_bool(w, "tb_tools", s.tb_tools);
  json::json_field_bool(w, "tb_user_tools", s.tb_user_tools);
  json::json_field_variant_name(w, "dialect", name_of(s.dialect, dialect_names));
  json::json_field_bool(w, "uuid_upper", s.uuid_upper);
}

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

std::string tool_list_file_text(const ToolList& list) {
  std::string out;
  (void)json::write_pretty(out, [&](json::Writer& w) {
    w.open_object();
    serialize_tool_list(w, list);
    w.close_object();
  });
  return out;
}

json::ReadResult<Stored> read_stored(std::string_view bytes) { return json::read_record_bytes(bytes, stored_description()); }

json::ReadResult<ToolList> read_tool_list(std::string_view bytes) {
  return json::read_record_bytes(bytes, tool_list_description());
}

}  // namespace penwright::automation
