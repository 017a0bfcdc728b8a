// The project records on the data files' reader and writer, loading, saving and new projects; the
// member reader is in project_member_reader.cpp.
#include "workspace/project.hpp"

#include <array>
#include <span>

#include <brisa-atomic-write/atomic_write.hpp>
#include <brisa-json/reader.hpp>
#include <brisa-json/writer.hpp>
#include <fmt/format.h>
#include <platform/fs.hpp>

#include "doc/utf8_text.hpp"

namespace penwright::workspace {

namespace json = brisa::json;
using json::Reader;
using json::ReadResult;

namespace {

// Runs one value reader and moves its result into a field. The assignment comes after the error
// check, so a failed read leaves the target with the value it had, and the error goes on to the
// caller unchanged.
template <class T, class Read>
ReadResult<void> into(T& target, Read&& read, Reader& r) {
  auto value = read(r);
  if (!value) return std::unexpected(std::move(value.error()));
  target = std::move(*value);
  return {};
}

ReadResult<fs::path> read_path(Reader& r) {
  auto text = json::read_path_text(r);
  if (!text) return std::unexpected(std::move(text.error()));
  return fs::path(std::move(*text));
}

ReadResult<std::vector<fs::path>> read_paths(Reader& r) { return json::read_list(r, read_path); }

// The static is built on the first call and shared by later ones. Each entry pairs a key with the
// lambda that fills its field, and the keys have to match the ones serialize_project_session
// writes, or a saved value is not found again.
const json::RecordDescription<ProjectSession>& session_description() {
  static const json::RecordDescription<ProjectSession> d{
      "Session",
      {{"open", [](Reader& r, ProjectSession& s) { return into(s.open, read_paths, r); }},
       {"active", [](Reader& r, ProjectSession& s) { return into(s.active, json::read_u64, r); }},
       {"active_open",
        [](Reader& r, ProjectSession& s) {
          // read_optional needs the element's reader as a second argument, while `into` calls its
          // reader with the Reader alone, so a lambda joins the two.
          return into(s.active_open, [](Reader& q) { return json::read_optional(q, json::read_u64); }, r);
        }}},
      0,
      {}};
  return d;
}

const json::RecordDescription<TagOptions>& tag_options_description() {
  static const json::RecordDescription<TagOptions> d{
      "TagOptions",
      {{"command", [](Reader& r, TagOptions& t) { return into(t.command, json::read_text, r); }},
       {"args", [](Reader& r, TagOptions& t) { return into(t.args, json::read_text, r); }},
       {"output", [](Reader& r, TagOptions& t) { return into(t.output, json::read_text, r); }}},
      0,
      {}};
  return d;
}

// Of the three descriptions only this one ends with default_project; the nested ones end with an
// empty slot. `file_path` and `project_folder` have no entry because they are not part of the
// file's text, and load_project fills them in from the path.
const json::RecordDescription<Project>& project_description() {
  static const json::RecordDescription<Project> d{
      "Project",
      {{"version", [](Reader& r, Project& p) { return into(p.version, json::read_u32, r); }},
       {"name", [](Reader& r, Project& p) { return into(p.name, json::read_text, r); }},
       {"members",
        [](Reader& r, Project& p) {
          return into(p.members, [](Reader& q) { return json::read_list(q, deserialize_member); }, r);
        }},
       {"filter", [](Reader& r, Project& p) { return into(p.filter, json::read_text, r); }},
       {"exclude_hidden", [](Reader& r, Project& p) { return into(p.exclude_hidden, json::read_bool, r); }},
       {"language_override",
        [](Reader& r, Project& p) {
          return into(p.language_override, [](Reader& q) { return json::read_optional(q, json::read_text); }, r);
        }},
       {"session",
        [](Reader& r, Project& p) {
          return into(p.session, [](Reader& q) { return json::read_record(q, session_description()); }, r);
        }},
       {"tags",
        [](Reader& r, Project& p) {
          return into(p.tags, [](Reader& q) { return json::read_record(q, tag_options_description()); }, r);
        }},
       {"backup_include", [](Reader& r, Project& p) { return into(p.backup_include, read_paths, r); }}},
      0,
      default_project};
  return d;
}

// The field writers of the project's nested records.
void json_field_members(json::Writer& w, std::string_view key, std::span<const Member> members) {
  // Calls itself indirectly: serialize_member comes back here for a group, so the call depth
  // follows the nesting of groups and ends at files, folders and groups without members.
  json::json_field_records(w, key, members, serialize_member);
}

void json_field_tag_options(json::Writer& w, std::string_view key, const TagOptions& tags) {
  json::json_field_record(w, key, [&](json::Writer& inner) { serialize_tag_options(inner, tags); });
}

void json_field_project_session(json::Writer& w, std::string_view key, const ProjectSession& session) {
  json::json_field_record(w, key, [&](json::Writer& inner) { serialize_project_session(inner, session); });
}

// A path held as its bytes; a path that is not UTF-8 fails the writer.
void json_field_path_text(json::Writer& w, std::string_view key, std::string_view path) {
  w.key(key);
  // The key is already out when this check fails, which leaves the object unfinished. The partial
  // text is never handed on, because serialize_project returns the error instead.
  if (!json::is_utf8(path)) return w.fail();
  w.string(path);
}

}  // namespace

Project default_project() { return Project{}; }

// The extension is appended to the name as text, so a name with a dot keeps all of it: "v1.2" in
// /home/a gives /home/a/v1.2.zevararuzovar, where replacing an extension would have cut off the
// "2". `file` is copied into the project first and moved into the result last.
std::pair<fs::path, Project> project_file_name(const fs::path& folder, std::string_view name) {
  fs::path file = folder / fmt::format("{}.{}", name, project_extension);
  Project project = default_project();
  project.name = std::string(name);
  project.project_folder = folder;
  project.file_path = file;
  // The path "." is relative to the project folder, so the entry still holds when the folder is
  // moved. The nullopt means that the project's own filter applies.
  project.members.push_back(Member{Member::Folder{".", std::nullopt, true}});
  return {std::move(file), std::move(project)};
}

// The encoding is checked before any parsing, so a file in another encoding gets its own message
// and not one about the record's syntax.
std::expected<Project, std::string> parse_project(std::string_view text) {
  if (!json::is_utf8(text)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
  auto project = json::read_record_text(text, project_description());
  if (!project) return std::unexpected("Not a project file: " + project.error().text());
  // The version is looked at only after the whole record was read. A format 2 file whose fields
  // still fit gets this message, and one whose fields no longer fit gets the "Not a project file"
  // message above. Versions 0 and 1 pass.
  if (project->version > 1)
    return std::unexpected(fmt::format("This project was saved by a newer version (format {})", project->version));
  return std::move(*project);
}

std::expected<Project, std::string> load_project(const fs::path& path) {
  auto text = platform::read_file(path, max_project_file_bytes);
  if (!text) return std::unexpected(std::move(text.error().text));
  auto project = parse_project(*text);
  // The error is already worded for the user and the type is the same, so it is returned as it is.
  // The in-memory fields below are set only on a project that parsed.
  if (!project) return project;
  project->file_path = path;
  project->project_folder = path.parent_path();
  // A stored name wins. Without one, /home/a/Demo.zevararuzovar is called "Demo", with lossy_utf8
  // applied because a file name need not be valid UTF-8.
  if (project->name.empty()) project->name = doc::lossy_utf8(path.stem().native());
  return project;
}

// The last branch takes whatever is neither a file nor a folder. A fourth alternative in the
// variant would end up there and make std::get throw, so it needs its own branch here as well as
// in deserialize_member.
void serialize_member(json::Writer& w, const Member& member) {
  if (const auto* file = std::get_if<Member::File>(&member.kind)) {
    json::json_field_text(w, "kind", "file");
    json_field_path_text(w, "path", file->path);
  } else if (const auto* folder = std::get_if<Member::Folder>(&member.kind)) {
    json::json_field_text(w, "kind", "folder");
    json_field_path_text(w, "path", folder->path);
    json::json_field_opt_string(w, "filter", folder->filter);
    json::json_field_bool(w, "recursive", folder->recursive);
  } else {
    const auto& group = std::get<Member::Group>(member.kind);
    json::json_field_text(w, "kind", "group");
    json::json_field_string(w, "name", group.name);
    json_field_members(w, "members", group.members);
  }
}

void serialize_tag_options(json::Writer& w, const TagOptions& tags) {
  json::json_field_string(w, "command", tags.command);
  json::json_field_string(w, "args", tags.args);
  json::json_field_string(w, "output", tags.output);
}

void serialize_project_session(json::Writer& w, const ProjectSession& session) {
  json::json_field_path_list(w, "open", session.open);
  json::json_field_u64(w, "active", session.active);
  // Older versions skip this key and keep reading `active`.
  w.key("active_open");
  // The test asks whether an index is present, not whether it is nonzero: index 0 is the first
  // open file and is written as 0, while no index is written as null.
  if (session.active_open) w.unsigned_number(*session.active_open);
  else w.null();
}

// A field added here also needs an entry in project_description, or it is saved but not read back.
void write_project(json::Writer& w, const Project& p) {
  w.open_object();
  json::json_field_number(w, "version", p.version);
  json::json_field_string(w, "name", p.name);
  json_field_members(w, "members", p.members);
  json::json_field_string(w, "filter", p.filter);
  json::json_field_bool(w, "exclude_hidden", p.exclude_hidden);
  json::json_field_opt_string(w, "language_override", p.language_override);
  json_field_project_session(w, "session", p.session);
  json_field_tag_options(w, "tags", p.tags);
  json::json_field_path_list(w, "backup_include", p.backup_include);
  w.close_object();
}

// The reserve is only a starting capacity, and the string grows past it for larger projects.
std::expected<std::string, std::string> serialize_project(const Project& project) {
  std::string out;
  out.reserve(128);
  auto written = json::write_pretty(out, [&](json::Writer& w) { write_project(w, project); });
  if (!written) return std::unexpected(std::move(written.error()));
  return out;
}

namespace {

// The shared path of saving and creating; only the passed writer differs. The text is finished
// before that writer is called, so a project that cannot be serialized leaves the disk untouched.
template <class Write>
std::expected<void, std::string> write_project_file(const Project& project, Write write) {
  auto text = serialize_project(project);
  if (!text) return std::unexpected(std::move(text.error()));
  auto written = write(project.file_path, std::string_view(*text));
  if (!written) return std::unexpected(std::move(written.error().text));
  return {};
}

}  // namespace

// Needs `file_path` to be set, as load_project and project_file_name do. A project that comes
// straight from parse_project has none.
std::expected<void, std::string> save_project(const Project& project) {
  return write_project_file(project, [](const fs::path& p, std::string_view t) { return brisa::atomic_write::atomic_write(p, t); });
}

// create_project uses this one, so a new project with the name of an existing file ends in an
// error and does not replace that file.
std::expected<void, std::string> create_project_file(const Project& project) {
  return write_project_file(project,
                            [](const fs::path& p, std::string_view t) { return brisa::atomic_write::atomic_create_new(p, t); });
}

}  // namespace penwright::workspace
