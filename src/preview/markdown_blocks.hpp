// The preview's Markdown subset: a line-based block parser and the inline runs of one block's text.
// No toolkit: the preview panel draws what these return.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace penwright::preview {

struct Heading {
  std::string text;
  std::uint32_t level = 1;  // 1 to 6
  friend bool operator==(const Heading&, const Heading&) = default;
};
struct Paragraph {
  std::string text;
  friend bool operator==(const Paragraph&, const Paragraph&) = default;
};
struct Bullet {
  std::string text;
  std::uint32_t indent = 0;  // leading white space in bytes, halved
  friend bool operator==(const Bullet&, const Bullet&) = default;
};
struct Numbered {
  std::string number;  // ASCII digits as written
  std::string text;
  friend bool operator==(const Numbered&, const Numbered&) = default;
};
struct Code {
  std::string text;  // each line followed by a line feed
  friend bool operator==(const Code&, const Code&) = default;
};
struct Quote {
  std::string text;
  friend bool operator==(const Quote&, const Quote&) = default;
};
struct Rule {
  friend bool operator==(const Rule&, const Rule&) = default;
};
struct Table {
  std::vector<std::vector<std::string>> rows;
  friend bool operator==(const Table&, const Table&) = default;
};

using MarkdownBlock = std::variant<Heading, Paragraph, Bullet, Numbered, Code, Quote, Rule, Table>;

std::vector<MarkdownBlock> parse_markdown_blocks(std::string_view text);

// Appends the buffer, trimmed, as a Paragraph when anything is left; empties it either way.
void flush_pending_text(std::string& buffer, std::vector<MarkdownBlock>& blocks);

enum class RunKind : std::uint8_t { Plain, Code, Strong, Emphasis };

struct InlineRun {
  RunKind kind = RunKind::Plain;
  std::string text;
  friend bool operator==(const InlineRun&, const InlineRun&) = default;
};

// The runs of a block's text by the four markers (code, strong, emphasis, link); runs never nest.
std::vector<InlineRun> markdown_inline_runs(std::string_view text);

// The text without leading and trailing Unicode White_Space.
std::string_view trim_white_space(std::string_view text);

}  // namespace penwright::preview
