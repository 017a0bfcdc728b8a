// The Structure panel: the tree of the active XML or JSON document at the window's right edge.
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "app/app.hpp"
#include "textops/structure.hpp"

namespace brisa::ui {
class Ui;
}

namespace penwright::textops {

// Lays out a side panel of the given width and runs the body inside it.
using StructureFrame = std::function<void(float width, const std::function<void()>& body)>;

// Called once a frame: nothing while the mode is Hidden or no document is active. A leaf click
// records the caret in the back history and selects the leaf's text.
void draw_structure_panel(app::App& app, brisa::ui::Ui& ui, const StructureFrame& frame);

using ByteRange = std::pair<std::uint64_t, std::uint64_t>;

// One row of the tree (the rows are laid out flat so that only those in view are drawn): a section
// header for a node with children, which gives whether it is open now, or a leaf whose click stores
// its range in `clicked`.
bool show_tree_node(const StructureNode& node, std::uint32_t depth, std::optional<ByteRange>& clicked);

}  // namespace penwright::textops
