// The Structure panel's model: building the tree from the JSON or XML parse, the build job and the
// rows in view order.
#include "textops/structure.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <penwright-text/json_tree.hpp>
#include <penwright-text/xml.hpp>

#include "app/replacement_texts.hpp"

namespace penwright::textops {

namespace {

// Copies label, byte range and duplicate mark, then recurses, so the call depth follows the
// nesting of the document. The result does not refer to the parse tree.
StructureNode from_json(const text::JsonNode& node) {
  StructureNode out{text::json_node_label(node), {}, node.start, node.end, node.duplicate_key};
  out.children.reserve(node.children.size());
  for (const text::JsonNode& child : node.children) out.children.push_back(from_json(child));
  return out;
}

std::string xml_label(const text::XmlDocument& document, const text::XmlNode& element) {
  std::vector<std::pair<std::string, std::string>> attributes;
  // The count is capped by the number of attributes because first() must not ask for more than the
  // span holds.
  for (const text::XmlAttribute& a : document.attributes_of(element).first(std::min<std::size_t>(3, element.attributes.count)))
    attributes.emplace_back(a.name, a.value);
  const std::vector<std::string> summaries = app::attribute_summaries(attributes, 3);
  if (summaries.empty()) return fmt::format("<{}>", element.name);
  return fmt::format("<{} {}>", element.name, fmt::join(summaries, " "));
}

StructureNode from_xml(const text::XmlDocument& document, const text::XmlNode& element) {
  StructureNode out{xml_label(document, element), {}, element.span.start, element.span.end, false};
  out.children.reserve(element.children.count);
  for (const text::XmlNode& child : document.children(element)) out.children.push_back(from_xml(document, child));
  return out;
}

// Appends the node and then its open descendants, parents before children. The rows point into the
// tree, so they are valid only while that tree is neither moved nor destroyed.
void add_rows(std::vector<StructureRow>& rows, const StructureNode& node, std::uint32_t depth,
              const std::function<bool(const StructureNode&, std::uint32_t)>& is_open) {
  rows.push_back({&node, depth});
  if (node.children.empty() || !is_open(node, depth)) return;
  const std::size_t shown = std::min(node.children.size(), structure_children_shown);
  for (std::size_t i = 0; i < shown; ++i) add_rows(rows, node.children[i], depth + 1, is_open);
}

}  // namespace

StructureContent build_structure(std::string_view text, StructureMode mode) {
  if (mode == StructureMode::Json) {
    const auto tree = text::parse_json_document(text);
    if (!tree) return fmt::format("{} at line {}, column {}", tree.error().message, tree.error().line, tree.error().column);
    return from_json(*tree);
  }
  if (mode == StructureMode::Xml) {
    const auto tree = text::xml_structure(text);
    if (!tree) return fmt::format("{} at line {}, column {}", tree.error().message, tree.error().line, tree.error().column);
    return from_xml(*tree, tree->top_level().front());
  }
  // Hidden builds nothing; update_structure reads monostate as "no content yet".
  return std::monostate{};
}

StructureJob::StructureJob(StructureKey key, rope::Rope text, std::function<void()> repaint) : key_(key) {
  auto [sender, receiver] = platform::make_channel<StructureBuild>();
  results_.emplace(std::move(receiver));
  // The thread captures its own key, rope and sender and not `this`, so it shares no member with
  // the job object.
  thread_ = std::thread([key, text = std::move(text), repaint = std::move(repaint), sender = std::move(sender)]() mutable {
    // The result is sent before the repaint is asked for, so the frame that follows can find it.
    sender.send({key, build_structure(text.to_string(), key.mode)});
    if (repaint) repaint();
  });
}

std::optional<StructureBuild> StructureJob::poll() { return results_->try_receive(); }

void update_structure(StructureCache& cache, const std::optional<StructureKey>& key, const rope::Rope* text) {
  if (cache.job) {
    if (auto done = cache.job->poll()) {
      // Resetting the job joins its thread. The result has been sent by then, so at most the
      // repaint call is still to finish.
      cache.job.reset();
      if (key && done->key == *key) {
        cache.key = done->key;
        cache.content = std::move(done->content);
        // The rows point into the content just replaced and have to be laid out again before use.
        cache.rows_valid = false;
      }
    }
  }
  // A running job holds back a new one. When a stale result was dropped above, the job is already
  // gone and the next build starts in this same call.
  if (!key || text == nullptr || key->mode == StructureMode::Hidden || cache.job) return;
  // An error text counts as content too, so a document that fails to parse is not parsed again
  // until its key changes.
  if (!std::holds_alternative<std::monostate>(cache.content) && cache.key == *key) return;
  cache.job = std::make_unique<StructureJob>(*key, *text, cache.repaint);
}

bool structure_building(const StructureCache& cache) { return cache.job != nullptr; }

std::vector<StructureRow> structure_rows(const StructureNode& root,
                                         const std::function<bool(const StructureNode&, std::uint32_t)>& is_open) {
  std::vector<StructureRow> rows;
  add_rows(rows, root, 0, is_open);
  return rows;
}

}  // namespace penwright::textops
