// What the preview panel draws, kept with the document, revision and language it came from: parsed
// again only when one of them changes, and on a job from a rope copy for a text over 1 MiB, while
// the panel keeps showing the previous result.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <platform/channel.hpp>
#include <rope/rope.hpp>

#include "preview/markdown_blocks.hpp"

namespace penwright::preview {

enum class PreviewStyle : std::uint8_t { Default = 0, Large = 1, Compact = 2 };

std::string_view preview_style_name(PreviewStyle style);
float preview_base_size(PreviewStyle style);
float preview_gap(PreviewStyle style);
PreviewStyle next_preview_style(PreviewStyle style);

inline constexpr std::uint64_t preview_job_threshold = 1u << 20;

enum class PreviewKind : std::uint8_t { Markdown, Html, Other };
PreviewKind preview_kind(std::string_view language);

struct PreviewContent {
  std::vector<MarkdownBlock> blocks;    // Markdown
  std::vector<std::string> html_lines;  // HTML: the lines that are not blank
};

PreviewContent make_preview_content(PreviewKind kind, std::string_view text);

struct PreviewKey {
  std::uint64_t document = 0;
  std::uint64_t revision = 0;
  PreviewKind kind = PreviewKind::Other;
  friend bool operator==(const PreviewKey&, const PreviewKey&) = default;
};

class PreviewSource {
 public:
  // The content for the document as it is, or the last one while a job prepares it; none before
  // the first. `repaint` is called from the job's thread when its result is sent.
  const PreviewContent* update(const PreviewKey& key, const rope::Rope& text, const std::function<void()>& repaint);
  // Moves on whenever the content shown changes: the drawer's laid-out blocks depend on it.
  std::uint64_t generation() const { return generation_; }
  bool preparing() const { return job_.has_value(); }

 private:
  struct Result {
    PreviewKey key;
    std::shared_ptr<const PreviewContent> content;
  };
  std::optional<PreviewKey> shown_;
  std::shared_ptr<const PreviewContent> content_;
  std::optional<PreviewKey> job_;
  std::optional<platform::Receiver<Result>> results_;
  std::uint64_t generation_ = 0;
};

}  // namespace penwright::preview
