// The Structure panel's model: the tree of an XML or JSON document, built on a background job
// from a rope copy, and the cache the App keeps of it. No toolkit here.
//
// Threads: the cache and its job handle belong to the UI thread. A job owns its rope copy and
// sends one result on its channel, then asks for a frame; only one job runs at a time, and a result
// for a text that has changed since is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <platform/channel.hpp>
#include <rope/rope.hpp>

#include "commands/command_state.hpp"

namespace penwright::textops {

using StructureMode = commands::StructurePanel;

struct StructureNode {
  std::string label;
  std::vector<StructureNode> children;
  std::uint64_t start = 0;  // byte range of the node's text in the document
  std::uint64_t end = 0;
  bool duplicate_key = false;  // a JSON member whose key repeats an earlier one of its object
};

// Nothing built, the error text "{} at line {}, column {}", or the root.
using StructureContent = std::variant<std::monostate, std::string, StructureNode>;

// What a build is for: the document's number, its count of text changes, and the mode.
struct StructureKey {
  std::uint64_t document_number = 0;
  std::uint64_t edit_count = 0;
  StructureMode mode = StructureMode::Hidden;

  friend bool operator==(const StructureKey&, const StructureKey&) = default;
};

struct StructureBuild {
  StructureKey key;
  StructureContent content;
};

// One running build; its destructor waits for the thread, which cannot be interrupted mid-parse.
class StructureJob {
 public:
  StructureJob(StructureKey key, rope::Rope text, std::function<void()> repaint);
  StructureJob(const StructureJob&) = delete;
  StructureJob& operator=(const StructureJob&) = delete;
  // Inline: the App that owns the cache is destroyed where the build's library is not linked.
  ~StructureJob() {
    if (thread_.joinable()) thread_.join();
  }

  const StructureKey& key() const { return key_; }
  // The result once the thread has sent it.
  std::optional<StructureBuild> poll();

 private:
  StructureKey key_;
  std::optional<platform::Receiver<StructureBuild>> results_;
  std::thread thread_;
};

// A row of the drawn tree: the node and its depth.
struct StructureRow {
  const StructureNode* node = nullptr;
  std::uint32_t depth = 0;
};

struct StructureCache {
  StructureKey key;  // what `content` was built for
  StructureContent content;
  std::unique_ptr<StructureJob> job;  // the build under way, if any
  std::function<void()> repaint;      // safe from any thread; the App sets it
  // The rows in view order for the open sections; `rows_valid` is cleared when a section opens or closes.
  std::vector<StructureRow> rows;
  bool rows_valid = false;
  float width = 280;
};

// Drives the cache for the active document (`key` absent: none): takes in a finished build, drops
// a stale one, and starts a build when the content is for another text or mode and none runs.
void update_structure(StructureCache& cache, const std::optional<StructureKey>& key, const rope::Rope* text);
// True while a build runs: the panel shows the former content with a "Building…" line.
bool structure_building(const StructureCache& cache);

// The whole build on the calling thread.
StructureContent build_structure(std::string_view text, StructureMode mode);

// An open node shows at most this many of its children, with no row for the rest.
inline constexpr std::size_t structure_children_shown = 5'000;

// The visible rows: a node with children shows its children (the first structure_children_shown)
// when `is_open(node, depth)`.
std::vector<StructureRow> structure_rows(const StructureNode& root,
                                         const std::function<bool(const StructureNode&, std::uint32_t)>& is_open);

}  // namespace penwright::textops
