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
#include <unordered_map>

#include "workspace/member_listing.hpp"
#include "workspace/project.hpp"

namespace brisa::ui {
class Ui;
}

namespace penwright::workspace {

// The folder nodes' listings, by node id. A node's entry lives while the node is drawn open: closing
// and opening it again is the explicit refresh. Entries of nodes no longer drawn go at the next call
// of a later frame; a holder that stops drawing the tree for good clears the nodes.
struct ProjectTreeCache {
  std::function<void()> repaint;  // called from the listing jobs; the holder sets it
  std::unordered_map<std::uint32_t, FolderNodeListing> nodes;
  std::uint64_t pass = 0;  // the frame the nodes were last swept in
};

// Draws `member` at `depth` (0 for a member of the project itself). `lowered_filter` is the name
// filter lower-cased; rows it rejects are not drawn. A click on a file row sets `open` to the file's
// path resolved against the project folder (a later click in the frame replaces an earlier one).
void show_member_tree(brisa::ui::Ui& ui, const Project& project, const Member& member, std::string_view lowered_filter,
                      std::optional<fs::path>& open, int depth, ProjectTreeCache& cache);

}  // namespace penwright::workspace
