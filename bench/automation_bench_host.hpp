// A host for automation benchmarks: one document over a rope, a caret, Home/Down keys and typing;
// document_text copies the whole text as the real host does. Every other operation answers at once.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "penwright-automation/host.hpp"
#include "rope/rope.hpp"

namespace penwright::bench {

using namespace automation;

// Keeps one rope and a caret as a byte offset, which the calls that read, type or move the caret
// share. Typing and the two keys go through the rope's byte, character and line conversions, so a
// macro moves through the text as it would in an editor. The document id is not looked at, and
// operations outside this small core return a fixed answer and leave the text as it was.
class BenchHost : public AutomationHost {
 public:
  // With open false no document is listed or active, which is how the stop benchmark gets a run
  // without a document; the rope still holds the text.
  explicit BenchHost(std::string text, bool open = true) : text_(text), open_(open) {}
  const rope::Rope& text() const { return text_; }

  std::vector<DocumentId> documents() override { return open_ ? std::vector<DocumentId>{1} : std::vector<DocumentId>{}; }
  std::optional<DocumentId> active_document() override { return open_ ? std::optional<DocumentId>(1) : std::nullopt; }
  HostStatus activate_document(DocumentId) override { return {}; }
  HostResult<DocInfo> document_info(DocumentId id) override {
    DocInfo info;
    info.id = id;
    info.file_size = text_.len_bytes();
    info.caret_offset = info.anchor_offset = caret_;
    std::size_t line = text_.byte_to_line(caret_);
    info.line = line + 1;
    info.column = text_.byte_to_char(caret_) - text_.line_to_char(line);
    info.revision = revision_;
    return info;
  }
  HostResult<std::string> document_text(DocumentId) override { return text_.to_string(); }
  HostStatus select(DocumentId, std::uint64_t, std::uint64_t head) override {
    // Just the head is kept, so caret and anchor coincide in document_info and no selection exists
    // for insert_text to replace.
    caret_ = head;
    return {};
  }
  HostStatus insert_text(DocumentId, std::string_view text) override {
    // The rope inserts at a character index but the caret is in bytes, so it is converted first,
    // then moved by the byte size of the text to stand behind it.
    text_.insert(text_.byte_to_char(caret_), text);
    caret_ += text.size();
    ++revision_;
    return {};
  }
  HostStatus run_command_step(std::optional<DocumentId>, std::string_view, const nlohmann::json&) override { return {}; }
  HostStatus press_key(DocumentId, std::string_view key, bool) override {
    std::size_t line = text_.byte_to_line(caret_);
    if (key == "Home") {
      caret_ = text_.line_to_byte(line);
    } else if (key == "Down") {
      // On the last line there is no line to go to, so the caret goes to the end of the text.
      if (line + 1 >= text_.len_lines()) {
        caret_ = text_.len_bytes();
      } else {
        std::size_t column = text_.byte_to_char(caret_) - text_.line_to_char(line);
        std::size_t next = text_.line_to_char(line + 1);
        std::size_t length = text_.line_content(line + 1).size();
        // The column is cut to the next line's length: from column 10 onto a line of length 4 it
        // lands on column 4. The old column is not remembered, so a further Down starts from 4.
        caret_ = text_.char_to_byte(next + std::min(column, length));
      }
    }
    return {};
  }
  HostResult<bool> find(DocumentId, std::string_view, const FindOptions&) override { return false; }
  HostResult<std::uint64_t> replace(DocumentId, std::string_view, std::string_view, const FindOptions&) override {
    return 0;
  }
  HostResult<std::uint64_t> replace_in_files(const FilesRequest&) override { return 0; }
  AutomationDialect dialect() override { return 2; }
  void set_dialect(AutomationDialect) override {}
  HostResult<DocumentId> new_document() override { return 1; }
  HostResult<DocumentId> open_file(std::string_view) override { return 1; }
  HostStatus save_document(DocumentId) override { return {}; }
  HostStatus save_document_as(DocumentId, std::string_view) override { return {}; }
  HostStatus save_all() override { return {}; }
  HostStatus close_document(DocumentId, std::uint8_t) override { return {}; }
  std::string clipboard_text() override { return {}; }
  void set_clipboard_text(std::string_view) override {}
  // The proxy benchmark calls this one because a constant answer leaves almost nothing but the
  // round trip to time.
  std::uint8_t clipboard_index() override { return 0; }
  HostStatus select_clipboard(std::uint8_t) override { return {}; }
  std::optional<std::string> prompt_string(std::string_view) override { return std::nullopt; }
  std::optional<std::int64_t> prompt_number(std::string_view) override { return std::nullopt; }
  void message_box(std::string_view, std::string_view) override {}
  void output(const OutputAction&) override {}
  bool output_visible() override { return false; }
  HostStatus run_tool_named(std::string_view) override { return {}; }
  bool insert_mode() override { return true; }
  void set_insert_mode(bool) override {}
  void begin_undo_group(DocumentId) override {}
  void end_undo_group(DocumentId) override {}
  // An empty or reversed range, such as 5 to 5 or 5 to 3, gives an empty string without asking the
  // rope.
  HostResult<std::string> document_text_range(DocumentId, std::uint64_t from, std::uint64_t to) override {
    return to <= from ? std::string() : text_.slice_bytes(from, to);
  }

 private:
  rope::Rope text_;
  std::uint64_t caret_ = 0;
  // Counts insertions; caret moves leave it alone.
  std::uint64_t revision_ = 0;
  bool open_;
};

}  // namespace penwright::bench
