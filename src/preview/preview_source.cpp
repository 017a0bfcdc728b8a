/*
 * Maps styles and languages to preview settings and keeps the parsed content of a document
 * current. PreviewSource::update is built to be called repeatedly: it first collects a finished
 * job, then returns what it has if the key matches or a job is running, and otherwise parses, in
 * place or on a detached thread. That thread touches no members; it works on copies and answers
 * through the channel whose receiving end is results_.
 */
#include "preview/preview_source.hpp"

#include "preview/html_preview.hpp"

#include <thread>

namespace penwright::preview {

std::string_view preview_style_name(PreviewStyle style) {
  switch (style) {
    case PreviewStyle::Large: return "Large style";
    case PreviewStyle::Compact: return "Compact style";
    case PreviewStyle::Default: break;
  }
  return "Default style";
}

float preview_base_size(PreviewStyle style) {
  return style == PreviewStyle::Large ? 15 : style == PreviewStyle::Compact ? 12 : 14;
}

float preview_gap(PreviewStyle style) { return style == PreviewStyle::Compact ? 4 : 8; }

PreviewStyle next_preview_style(PreviewStyle style) {
  return style == PreviewStyle::Default ? PreviewStyle::Large
         : style == PreviewStyle::Large ? PreviewStyle::Compact
                                        : PreviewStyle::Default;
}

PreviewKind preview_kind(std::string_view language) {
  return language == "markdown" ? PreviewKind::Markdown : language == "xml" ? PreviewKind::Html : PreviewKind::Other;
}

PreviewContent make_preview_content(PreviewKind kind, std::string_view text) {
  PreviewContent content;
  if (kind == PreviewKind::Markdown) content.blocks = parse_markdown_blocks(text);
  if (kind != PreviewKind::Html) return content;
  const std::string lines = html_preview_text(text);
  for (std::size_t start = 0; start < lines.size();) {
    // The last line may lack a feed; min then ends it at the text's end, and feed + 1 stops the
    // loop.
    const auto feed = std::min(lines.find('\n', start), lines.size());
    std::string_view line(lines.data() + start, feed - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Trimming serves only the test; the line is stored with its own spaces.
    if (!trim_white_space(line).empty()) content.html_lines.emplace_back(line);
    start = feed + 1;
  }
  return content;
}

const PreviewContent* PreviewSource::update(const PreviewKey& key, const rope::Rope& text,
                                            const std::function<void()>& repaint) {
  if (results_) {
    if (auto result = results_->try_receive()) {
      results_.reset();
      job_.reset();
      // Records the key the job was started with, not the caller's, so a result that is already
      // outdated fails the comparison below and is parsed again.
      shown_ = result->key;
      content_ = std::move(result->content);
      ++generation_;
    }
  }
  // The pointer returned stays owned by content_ and is good only until a later update replaces
  // the content.
  if (shown_ == key || job_) return content_.get();
  if (text.len_bytes() <= preview_job_threshold) {
    content_ = std::make_shared<const PreviewContent>(make_preview_content(key.kind, text.to_string()));
    shown_ = key;
    ++generation_;
    return content_.get();
  }
  // One job at a time; one that ends behind the document's revision is followed by the next from
  // the text as it is then.
  auto [sender, receiver] = platform::make_channel<Result>();
  results_.emplace(std::move(receiver));
  job_ = key;
  // Everything is captured by value because the detached thread may outlive this object. What
  // `repaint` refers to must therefore last until the thread has called it.
  std::thread([key, copy = text, repaint, sender = std::move(sender)]() mutable {
    auto content = std::make_shared<const PreviewContent>(make_preview_content(key.kind, copy.to_string()));
    sender.send(Result{key, std::move(content)});
    // Called after the send, so that the redraw can find the result waiting.
    if (repaint) repaint();
  }).detach();
  return content_.get();
}

}  // namespace penwright::preview
