// The project file: its records, reading with the version refusal, writing, the default project and
// the making of a new project. No toolkit.
//
// All operations run on the caller's thread (the UI thread for the workspace) and keep no state
// between calls. Errors are the texts the workspace shows behind its own leads.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace brisa::json {
class Reader;
class Writer;
struct JsonReadError;
}  // namespace brisa::json

namespace penwright::workspace {

namespace fs = std::filesystem;

inline constexpr std::string_view project_extension = "zevararuzovar";

// One entry of a member list. Paths are kept exactly as given, relative to the project folder or
// absolute, as their bytes: a std::filesystem::path splits itself into components when it is made,
// which would cost a project of 10,000 members a third of its reading.
struct Member {
  struct File {
    std::string path;
    friend bool operator==(const File&, const File&) = default;
  };
  struct Folder {
    std::string path;
    std::optional<std::string> filter;  // absent: the project's filter
    bool recursive = true;
    friend bool operator==(const Folder&, const Folder&) = default;
  };
  struct Group {
    std::string name;
    std::vector<Member> members;
    friend bool operator==(const Group&, const Group&);
  };
  std::variant<File, Folder, Group> kind;
  friend bool operator==(const Member&, const Member&) = default;
};

// The files open when the project was last closed.
struct ProjectSession {
  std::vector<fs::path> open;  // in tab order
  std::uint64_t active = 0;    // the active tab, counted over all tabs
  // The active tab's file as an index into `open`; none when that tab had no file, or in a file of an
  // older version, whose `active` counted untitled tabs and so cannot be told to name the right file.
  std::optional<std::uint64_t> active_open;
  friend bool operator==(const ProjectSession&, const ProjectSession&) = default;
};

// How the tag index is built. A "tags" object read without a key leaves that text empty.
struct TagOptions {
  std::string command;
  std::string args;
  std::string output;
  friend bool operator==(const TagOptions&, const TagOptions&) = default;
};

struct Project {
  std::uint32_t version = 1;
  std::string name;
  std::vector<Member> members;
  std::string filter = "*";
  bool exclude_hidden = true;
  std::optional<std::string> language_override;
  ProjectSession session;
  TagOptions tags{"ctags", "-R --fields=+n", "tags"};
  std::vector<fs::path> backup_include;
  // In memory only: the file as opened or created, and its parent (empty when it has none).
  fs::path file_path;
  fs::path project_folder;
  friend bool operator==(const Project&, const Project&) = default;
};

Project default_project();

// The file "{name}.zevararuzovar" in `folder` and the new project: the defaults, the name, and the
// folder itself as its one member. Nothing is written.
std::pair<fs::path, Project> project_file_name(const fs::path& folder, std::string_view name);

// Room for a session of some hundred thousand files; a larger file is no project.
inline constexpr std::uint64_t max_project_file_bytes = std::uint64_t{256} << 20;

// Reads the file as UTF-8 text and then as a project; sets `file_path`, `project_folder` and, when
// empty, `name` (the file stem). Only a regular file of at most max_project_file_bytes is read.
// Errors: the system's text, "not a regular file", "the file is larger than 256 MiB",
// "stream did not contain valid UTF-8",
// "Not a project file: {}" or "This project was saved by a newer version (format {})".
std::expected<Project, std::string> load_project(const fs::path& path);

// The records of a file's text, refusing a newer version; the in-memory fields stay empty.
std::expected<Project, std::string> parse_project(std::string_view text);

// The file's text; fails only with "path contains invalid UTF-8 characters".
std::expected<std::string, std::string> serialize_project(const Project& project);

// Writes the text to `file_path` through the atomic writer; the system's text of a failure.
std::expected<void, std::string> save_project(const Project& project);

// Writes the text to `file_path` only when nothing is there yet; the writer's text of a failure.
std::expected<void, std::string> create_project_file(const Project& project);

// The project as one object, every key in the file's order, in the writer's form.
void write_project(brisa::json::Writer& w, const Project& project);
// The writers of the nested records, the members between the braces (`serialize_member` writes
// group members through itself).
void serialize_member(brisa::json::Writer& w, const Member& member);
void serialize_tag_options(brisa::json::Writer& w, const TagOptions& tags);
void serialize_project_session(brisa::json::Writer& w, const ProjectSession& session);

// One member at the reader ("internally tagged enum Member"); a group's members are read from the
// values held for it, with the same messages.
std::expected<Member, brisa::json::JsonReadError> deserialize_member(brisa::json::Reader& r);

}  // namespace penwright::workspace
