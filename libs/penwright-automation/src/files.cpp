// Macro collection and template files on the data-file JSON reader and writer.
#include "penwright-automation/files.hpp"

#include <array>
#include <unordered_set>

#include <fmt/format.h>

#include "brisa-json/enums.hpp"
#include "record_fields.hpp"
#include "brisa-json/reader.hpp"
#include "brisa-json/writer.hpp"
#include "penwright-automation/macro_text.hpp"

namespace penwright::automation {

namespace json = brisa::json;

namespace {

constexpr std::string_view macros_format = "penwright-macros";
constexpr std::string_view former_macros_format = "tassa-macros";
constexpr std::string_view templates_format = "penwright-templates";
constexpr std::string_view former_templates_format = "tassa-templates";

constexpr std::array<std::string_view, 2> on_find_failure_names{"stop", "continue"};
constexpr std::array<std::string_view, 3> scope_names{"global", "language", "project"};
constexpr std::array<json::ContentShape, 3> scope_shapes{{{false, "unit variant TemplateScope::Global"},
                                                          {true, "a string"},
                                                          {false, "unit variant TemplateScope::Project"}}};

struct StoredMacro {
  std::string name;
  std::optional<std::string> binding;
  std::size_t on_find_failure = 0;
  std::string source;
};

struct StoredCollection {
  std::string format;
  std::uint32_t version = 0;
  std::vector<StoredMacro> macros;
};

struct StoredTemplates {
  std::string format;
  std::uint32_t version = 0;
  TemplateSlots slots;
};

const json::RecordDescription<StoredMacro>& macro_description() {
  static const json::RecordDescription<StoredMacro> d{
      "StoredMacro",
      {{"name", [](json::Reader& r, StoredMacro& m) { return into(m.name, json::read_text, r); }, true},
       {"binding",
        [](json::Reader& r, StoredMacro& m) {
          return into(m.binding, [](json::Reader& q) { return json::read_optional(q, json::read_text); }, r);
        }},
       {"on_find_failure",
        [](json::Reader& r, StoredMacro& m) {
          return into(m.on_find_failure, [](json::Reader& q) { return json::read_variant_name(q, on_find_failure_names); },
                      r);
        }},
       {"source", [](json::Reader& r, StoredMacro& m) { return into(m.source, json::read_text, r); }, true}},
      4,
      {}};
  return d;
}

const json::RecordDescription<StoredCollection>& collection_description() {
  static const json::RecordDescription<StoredCollection> d{
      "StoredCollection",
      {{"format", [](json::Reader& r, StoredCollection& c) { return into(c.format, json::read_text, r); }, true},
       {"version", [](json::Reader& r, StoredCollection& c) { return into(c.version, json::read_u32, r); }, true},
       {"macros",
        [](json::Reader& r, StoredCollection& c) {
          return into(c.macros, [](json::Reader& q) {
            return json::read_list(q, [](json::Reader& s) { return json::read_record(s, macro_description()); });
          }, r);
        },
        true}},
      3,
      {}};
  return d;
}

json::ReadResult<TemplateScope> read_scope(json::Reader& r) {
  auto read = json::read_tag_and_content(
      r, {"kind", "value", "adjacently tagged enum TemplateScope", scope_names, scope_shapes});
  if (!read) return std::unexpected(std::move(read.error()));
  return TemplateScope{static_cast<TemplateScopeKind>(read->variant), read->content.value_or("")};
}

const json::RecordDescription<Template>& template_description() {
  static const json::RecordDescription<Template> d{
      "Template",
      {{"name", [](json::Reader& r, Template& t) { return into(t.name, json::read_text, r); }, true},
       {"scope", [](json::Reader& r, Template& t) { return into(t.scope, read_scope, r); }},
       {"body", [](json::Reader& r, Template& t) { return into(t.body, json::read_text, r); }, true}},
      2,
      {}};
  return d;
}

const json::RecordDescription<StoredTemplates>& templates_description() {
  static const json::RecordDescription<StoredTemplates> d{
      "StoredTemplates",
      {{"format", [](json::Reader& r, StoredTemplates& t) { return into(t.format, json::read_text, r); }, true},
       {"version", [](json::Reader& r, StoredTemplates& t) { return into(t.version, json::read_u32, r); }, true},
       {"slots",
        [](json::Reader& r, StoredTemplates& t) {
          return into(t.slots, [](json::Reader& q) {
            return json::read_list(q, [](json::Reader& s) {
              return json::read_optional(s, [](json::Reader& e) { return json::read_record(e, template_description()); });
            });
          }, r);
        },
        true}},
      3,
      {}};
  return d;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Whether the name is only Unicode white space (the text is UTF-8, checked by the reader).
bool is_blank(std::string_view name) {
  std::size_t i = 0;
  while (i < name.size()) {
    const auto c = static_cast<unsigned char>(name[i]);
    const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (std::size_t k = 1; k < n && i + k < name.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(name[i + k]) & 0x3F);
    if (!is_unicode_space(cp)) return false;
    i += n;
  }
  return true;
}

void write_scope(json::Writer& w, const TemplateScope& scope) {
  json::json_field_record(w, "scope", [&](json::Writer& inner) {
    json::json_field_variant_name(inner, "kind", scope_names[static_cast<std::size_t>(scope.kind)]);
    if (scope.kind == TemplateScopeKind::language) json::json_field_string(inner, "value", scope.language);
  });
}

}  // namespace

std::string macro_file_error_text(const MacroFileError& error) {
  struct Text {
    std::string operator()(const MacroFileError::NotACollection& e) const { return "not a macro collection: " + e.detail; }
    std::string operator()(const MacroFileError::Version& e) const {
      return fmt::format("macro collection version {} is newer than this editor supports", e.version);
    }
    std::string operator()(const MacroFileError::Parse& e) const { return fmt::format("macro {}: {}", e.name, e.error.text()); }
    std::string operator()(const MacroFileError::DuplicateName& e) const { return "two macros are named " + e.name; }
    std::string operator()(const MacroFileError::NoName&) const { return "a macro has no name"; }
  };
  return std::visit(Text{}, error.reason);
}

std::string write_macro_collection(const std::vector<Macro>& macros) {
  std::string out;
  // Macros hold text only, so the writer cannot fail.
  (void)json::write_pretty(out, [&](json::Writer& w) {
    w.open_object();
    json::json_field_string(w, "format", macros_format);
    json::json_field_number(w, "version", 1);
    json::json_field_records(w, "macros", std::span<const Macro>(macros), [](json::Writer& inner, const Macro& m) {
      json::json_field_string(inner, "name", m.name);
      if (m.binding) json::json_field_string(inner, "binding", *m.binding);
      json::json_field_variant_name(inner, "on_find_failure",
                                    on_find_failure_names[static_cast<std::size_t>(m.on_find_failure)]);
      json::json_field_string(inner, "source", format_macro(m.steps));
    });
    w.close_object();
  });
  return out;
}

std::expected<std::vector<Macro>, MacroFileError> read_macro_collection(std::string_view bytes) {
  const auto fail = [](auto reason) { return std::unexpected(MacroFileError{std::move(reason)}); };
  auto read = json::read_record_bytes(bytes, collection_description());
  if (!read) return fail(MacroFileError::NotACollection{read.error().text()});
  if (read->format != macros_format && read->format != former_macros_format)
    return fail(MacroFileError::NotACollection{"unknown format " + read->format});
  // Version 0 was never written; it reads as 1, so the refusal only ever speaks of newer files.
  if (read->version > 1) return fail(MacroFileError::Version{read->version});
  std::vector<Macro> macros;
  macros.reserve(read->macros.size());
  // Views of the names in `read`, which outlives the loop.
  std::unordered_set<std::string_view> names;
  for (StoredMacro& stored : read->macros) {
    if (is_blank(stored.name)) return fail(MacroFileError::NoName{});
    if (!names.insert(stored.name).second) return fail(MacroFileError::DuplicateName{stored.name});
    auto steps = parse_macro(stored.source);
    if (!steps) return fail(MacroFileError::Parse{stored.name, std::move(steps.error())});
    macros.push_back(Macro{stored.name, std::move(*steps), std::move(stored.binding),
                           static_cast<OnFindFailure>(stored.on_find_failure)});
  }
  return macros;
}

std::string write_templates(const TemplateSlots& slots) {
  std::string out;
  (void)json::write_pretty(out, [&](json::Writer& w) {
    w.open_object();
    json::json_field_string(w, "format", templates_format);
    json::json_field_number(w, "version", 1);
    w.key("slots");
    w.open_array();
    for (const auto& slot : slots) {
      w.element();
      if (!slot) {
        w.null();
        continue;
      }
      w.open_object();
      json::json_field_string(w, "name", slot->name);
      write_scope(w, slot->scope);
      json::json_field_string(w, "body", slot->body);
      w.close_object();
    }
    w.close_array();
    w.close_object();
  });
  return out;
}

std::expected<TemplateSlots, std::string> read_templates(std::string_view bytes) {
  auto read = json::read_record_bytes(bytes, templates_description());
  if (!read) return std::unexpected(read.error().text());
  if (read->format != templates_format && read->format != former_templates_format)
    return std::unexpected("unknown format " + read->format);
  if (read->version != 1) return std::unexpected(fmt::format("template file version {} is not supported", read->version));
  if (read->slots.size() < template_slot_count) read->slots.resize(template_slot_count);
  return std::move(read->slots);
}

}  // namespace penwright::automation
