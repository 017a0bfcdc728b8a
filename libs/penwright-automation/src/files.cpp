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
#include "utf8.hpp"

namespace penwright::automation {

namespace json = brisa::json;

namespace {

// Writes macro collections and template slot lists as pretty JSON with a format name and a
// version, and reads them back. Reading goes through record descriptions whose field functions
// fill a collecting struct; the format and the version are judged only after the whole record has
// been read. Macro sources are parsed while the list is still being read, so a refused macro is
// noted in the struct and weighed later against the format, the version and repeated names. Both
// readers also accept a former format name, while the writers put out only the current one.
constexpr std::string_view macros_format = "penwright-macros";
constexpr std::string_view former_macros_format = "tassa-macros";
constexpr std::string_view templates_format = "penwright-templates";
constexpr std::string_view former_templates_format = "tassa-templates";

// The position of a name is its stored value: reading casts the index to OnFindFailure and writing
// indexes with the cast value, so the order here must follow that enumeration.
constexpr std::array<std::string_view, 2> on_find_failure_names{"stop", "continue"};
// Indexed by TemplateScopeKind in both directions; scope_shapes runs parallel to it, so a new kind
// needs an entry in both at the same position.
constexpr std::array<std::string_view, 3> scope_names{"global", "language", "project"};
constexpr std::array<json::ContentShape, 3> scope_shapes{{{false, "unit variant TemplateScope::Global"},
                                                          {true, "a string"},
                                                          {false, "unit variant TemplateScope::Project"}}};

// Holds all of a macro record but its source, which goes to the shared buffer.
struct StoredMacro {
  std::string name;
  std::optional<std::string> binding;
  // An index into on_find_failure_names; a record without the field keeps 0, "stop".
  std::size_t on_find_failure = 0;
};

// The macros as they are read: each source is decoded into one buffer, which keeps its room from
// macro to macro, and parsed at once. After the first macro refused for its name or its text the
// rest is only read through, since the whole file is refused then.
struct StoredCollection {
  std::string format;
  std::uint32_t version = 0;
  std::vector<Macro> macros;  // those before `refusal`
  std::optional<MacroFileError> refusal;  // NoName or Parse
  // Holds the source of the record read last. It must be parsed before the next record is read,
  // which overwrites it.
  std::string source;
};

struct StoredTemplates {
  std::string format;
  std::uint32_t version = 0;
  TemplateSlots slots;
};

// A macro record whose source is decoded into `source`.
json::RecordDescription<StoredMacro> macro_description(std::string& source) {
  // Returned by value and not kept static like the other descriptions, because the source field
  // captures a reference to the caller's buffer; the description must not outlive that buffer.
  return {"StoredMacro",
          {{"name", [](json::Reader& r, StoredMacro& m) { return into(m.name, json::read_text, r); }, true},
           {"binding",
            [](json::Reader& r, StoredMacro& m) {
              return into(m.binding, [](json::Reader& q) { return json::read_optional(q, json::read_text); }, r);
            }},
           {"on_find_failure",
            [](json::Reader& r, StoredMacro& m) {
              return into(m.on_find_failure,
                          [](json::Reader& q) { return json::read_variant_name(q, on_find_failure_names); }, r);
            }},
           {"source",
            [&source](json::Reader& r, StoredMacro&) -> json::ReadResult<void> {
              // Another JSON type is refused here, before the buffer is touched and before
              // read_string, which is called only at an opening quote.
              if (r.peek_token() != '"') return r.invalid_type("a string");
              source.clear();
              return r.read_string(source);
            },
            true}},
          4,
          {}};
}

// Checks and parses one macro as soon as its record is read.
void take_macro(StoredCollection& c, StoredMacro&& stored) {
  // The first refusal stands: later records neither replace it nor add macros, so `macros` holds
  // just those that came before it.
  if (c.refusal) return;
  // The name is checked before the source, so a macro with a blank name and a faulty source is
  // refused as NoName.
  if (is_blank(stored.name)) {
    c.refusal = MacroFileError{MacroFileError::NoName{}};
    return;
  }
  auto steps = parse_macro(c.source);
  if (!steps) {
    // The name travels with the parse error because read_macro_collection still has to compare it
    // with the names of the earlier macros.
    c.refusal = MacroFileError{MacroFileError::Parse{std::move(stored.name), std::move(steps.error())}};
    return;
  }
  c.macros.push_back(Macro{std::move(stored.name), std::move(*steps), std::move(stored.binding),
                           static_cast<OnFindFailure>(stored.on_find_failure)});
}

// The list of macro records, each taken as it is read (the list reader's grammar and positions).
json::ReadResult<void> read_macros(json::Reader& r, StoredCollection& c) {
  // Built once for the whole list; it stays bound to c.source, the same buffer take_macro parses
  // after each record.
  const auto element = macro_description(c.source);
  if (r.peek_token() != '[') return r.invalid_type("a sequence");
  if (auto entered = r.enter(); !entered) return std::unexpected(std::move(entered.error()));
  for (bool first = true;;) {
    auto more = r.next_element(first);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    auto stored = json::read_record(r, element);
    if (!stored) {
      // An error whose line is still 0 has no position yet and gets one here, with ']' as the
      // closing character of this list. An error that already has a line is passed on unchanged.
      if (stored.error().line == 0) return std::unexpected(r.end_check_and_place(std::move(stored.error()), ']'));
      return std::unexpected(std::move(stored.error()));
    }
    take_macro(c, std::move(*stored));
  }
  // Pairs with the enter above. The error returns skip it, since they end the reading altogether.
  r.leave();
  return {};
}

const json::RecordDescription<StoredCollection>& collection_description() {
  static const json::RecordDescription<StoredCollection> d{
      "StoredCollection",
      {{"format", [](json::Reader& r, StoredCollection& c) { return into(c.format, json::read_text, r); }, true},
       {"version", [](json::Reader& r, StoredCollection& c) { return into(c.version, json::read_u32, r); }, true},
       {"macros", read_macros, true}},
      3,
      {}};
  return d;
}

json::ReadResult<TemplateScope> read_scope(json::Reader& r) {
  auto read = json::read_tag_and_content(
      r, {"kind", "value", "adjacently tagged enum TemplateScope", scope_names, scope_shapes});
  if (!read) return std::unexpected(std::move(read.error()));
  // Only the language kind carries content, so global and project get an empty language.
  return TemplateScope{static_cast<TemplateScopeKind>(read->variant), read->content.value_or("")};
}

// Scope may be missing from a record; the template then keeps the default of its member, global.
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
          // Three readers nested from the outside in: the list, a slot that may be null, and the
          // template record. A null becomes an empty slot, so the templates after it keep their
          // numbers.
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

void write_scope(json::Writer& w, const TemplateScope& scope) {
  json::json_field_record(w, "scope", [&](json::Writer& inner) {
    json::json_field_variant_name(inner, "kind", scope_names[static_cast<std::size_t>(scope.kind)]);
    // The key is left out for global and project, in line with scope_shapes, where only language
    // takes a string.
    if (scope.kind == TemplateScopeKind::language) json::json_field_string(inner, "value", scope.language);
  });
}

}  // namespace

std::string macro_file_error_text(const MacroFileError& error) {
  // One overload per reason: std::visit does not compile when an alternative of the variant has
  // none, so a new reason needs its text here.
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
      // A macro without a binding gets no key at all, and reading a record without the key leaves
      // the binding empty again.
      if (m.binding) json::json_field_string(inner, "binding", *m.binding);
      json::json_field_variant_name(inner, "on_find_failure",
                                    on_find_failure_names[static_cast<std::size_t>(m.on_find_failure)]);
      // The steps are stored as macro text, not as JSON, so whatever format_macro writes must be
      // readable by parse_macro.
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
  // The format comes before the version, since a version number means something only within a
  // known format.
  if (read->format != macros_format && read->format != former_macros_format)
    return fail(MacroFileError::NotACollection{"unknown format " + read->format});
  // Version 0 was never written; it reads as 1, so the refusal only ever speaks of newer files.
  if (read->version > 1) return fail(MacroFileError::Version{read->version});
  // Every macro before the first refused one is in `macros`: a repeated name among them, or the
  // refused one's, comes first.
  std::unordered_set<std::string_view> names;
  for (const Macro& m : read->macros)
    if (!names.insert(m.name).second) return fail(MacroFileError::DuplicateName{m.name});
  if (read->refusal) {
    // With a good macro "A" followed by a second "A" whose source does not parse, the answer is
    // DuplicateName and not the parse error. A NoName refusal has no name to compare and is
    // returned as it is.
    if (const auto* parse = std::get_if<MacroFileError::Parse>(&read->refusal->reason); parse && names.contains(parse->name))
      return fail(MacroFileError::DuplicateName{parse->name});
    return std::unexpected(std::move(*read->refusal));
  }
  // The explicit move is needed because a member of a local is not moved implicitly on return;
  // without it the whole list would be copied.
  return std::move(read->macros);
}

std::string write_templates(const TemplateSlots& slots) {
  std::string out;
  (void)json::write_pretty(out, [&](json::Writer& w) {
    w.open_object();
    json::json_field_string(w, "format", templates_format);
    json::json_field_number(w, "version", 1);
    w.key("slots");
    w.open_array();
    // Every slot is written, an empty one as null, because a slot's number is nothing but its
    // place in the array.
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
  // Stricter than the macro reader: only version 1 passes, so 0 is refused as well.
  if (read->version != 1) return std::unexpected(fmt::format("template file version {} is not supported", read->version));
  // Short lists are padded with empty slots and long ones kept whole: 12 slots become 50, while 60
  // stay 60.
  if (read->slots.size() < template_slot_count) read->slots.resize(template_slot_count);
  return std::move(read->slots);
}

}  // namespace penwright::automation
