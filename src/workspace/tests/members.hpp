// Test helpers: members, projects and files written shortly.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <platform/testing/support.hpp>

#include "workspace/project.hpp"

namespace penwright::workspace::testing {

inline Member file(fs::path path) { return Member{Member::File{std::move(path)}}; }
inline Member folder(fs::path path, std::optional<std::string> filter = std::nullopt, bool recursive = true) {
  return Member{Member::Folder{std::move(path), std::move(filter), recursive}};
}
inline Member group(std::string name, std::vector<Member> members) {
  return Member{Member::Group{std::move(name), std::move(members)}};
}

// A project whose file lies in `folder`, with these members.
inline Project in_folder(fs::path folder, std::vector<Member> members) {
  Project p;
  p.project_folder = std::move(folder);
  p.file_path = p.project_folder / "p.zevararuzovar";
  p.members = std::move(members);
  return p;
}

// A file of one byte, with the folders it needs.
inline void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  platform::testing::write_text(path, "x");
}

}  // namespace penwright::workspace::testing
