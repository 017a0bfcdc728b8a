// The project explorer tree: one node per member, groups and folders folding open and closed,
// files as rows that ask to open the file when clicked.
//
// UI thread only. The fold state lives with the toolkit under each node's id. An open folder node
// lists its folder on a job of its own (member_listing.hpp): the tree never walks a folder itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "workspace/member_listing.hpp"
#include "workspace/project.hpp"

namespace brisa::ui {
class Ui;
}

namespace penwright::workspace {

// A selectable row that draws `label` as it is (a "##" in a file name is no id separator), never
// shown selected, recorded for the accessibility tree as `role` named `name`; true when clicked.
bool plain_row(brisa::ui::Ui& ui, std::string_view label, std::string_view name, const char* role);

// Draws `member` at `depth` (0 for a member of the project itself). `lowered_filter` is the name
// filter lower-cased; rows it rejects are not drawn. A click on a file row sets `open` to the file's
// path resolved against the project folder (a later click in the frame replaces an earlier one).
void show_member_tree(brisa::ui::Ui& ui, const Project& project, const Member& member, std::string_view lowered_filter,
                      std::optional<fs::path>& open, int depth, ProjectTreeCache& cache);

}  // namespace penwright::workspace
