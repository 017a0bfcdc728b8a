// The Document record: one open text on a rope with its file, write-back settings, history and line marks.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <penwright-io/encoding.hpp>
#include <rope/rope.hpp>

#include "doc/disk_stamp.hpp"
#include "doc/history_types.hpp"
#include "doc/selection.hpp"

namespace penwright::doc {

// Positions are char indices (Unicode scalar values) and lines are 0-based; both unsigned 64-bit.
// Queries that clamp say so; the others abort on an index past the end, because callers take their
// indices from the same Document in the same frame.

// The terminator given to new line breaks; the numbers are stored in settings and recovery files.
using LineEnding = io::LineEnding;

// "\n", "\r\n" or "\r".
std::string_view line_ending_text(LineEnding ending);

// Lives on the UI thread; owned by the App's documents map under its id. Not copyable, because the
// id names one document: take a copy of `text` for a snapshot.
struct Document {
  // An empty document: one empty line, no path, not modified, a fresh id.
  Document(LineEnding ending, std::string_view encoding_name);
  // A document holding a decoded file's text; no undo step, not modified. The text must be valid UTF-8.
  static Document from_text(std::string_view text, LineEnding ending, std::string_view encoding_name);

  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  Document(Document&&) = default;
  Document& operator=(Document&&) = default;

  // Id of the Transaction on top of the undo stack when the text last matched the file (0: empty
  // stack); absent when no undo position matches the file any more.
  std::optional<std::uint64_t> saved_id = 0;
  // Undo depth when an undo group opened; absent when none is open.
  std::optional<std::size_t> undo_group_start;
  std::vector<Transaction> undo_stack;  // oldest first, no depth limit
  std::vector<Transaction> redo_stack;  // the next one to redo last
  std::deque<std::uint64_t> edit_positions;  // oldest first, at most max_edit_positions
  std::vector<LineChange> change_log;        // by revision, at most max_change_log
  std::optional<std::filesystem::path> path;
  std::optional<DiskStamp> disk_stamp;
  rope::Rope text;
  std::string_view encoding;         // a name from the encoding table; lives for the whole run
  std::string_view language = "text";  // a language id; lives for the whole run
  std::uint64_t id = 0;
  std::set<std::uint64_t> bookmarks;
  std::map<std::uint64_t, std::string> bookmark_names;  // moves and drops with its bookmark
  std::uint64_t revision = 0;  // one more for each applied, undone or redone EditOp
  std::set<std::uint64_t> modified_lines;  // changed since the last save
  std::set<std::uint64_t> saved_lines;     // changed before a save and not since
  bool bom = false;
  bool read_only = false;
  bool group_closed = true;  // the next typing step may not merge into the previous one
  bool grouped_undo = true;
  bool forced_modified = false;
  bool replacement_allowed = false;
  LineEnding line_ending = LineEnding::Lf;
};

inline constexpr std::size_t max_edit_positions = 200;
inline constexpr std::size_t max_change_log = 256;

// The id the next Document will take (for tests and diagnostics; ids come from a process-wide counter).
std::uint64_t peek_next_document_id();

// [SECTION] Line and char queries
std::uint64_t line_count(const Document& doc);  // line breaks + 1
std::uint64_t char_count(const Document& doc);
std::uint64_t char_to_line(const Document& doc, std::uint64_t position);  // position clamped to char_count
std::uint64_t line_start_char(const Document& doc, std::uint64_t line);   // line clamped to the last line
std::uint64_t line_end_char(const Document& doc, std::uint64_t line);     // before the terminator; clamped
std::string line_text(const Document& doc, std::uint64_t line);           // without terminator; aborts past the end
std::string_view line_terminator_at(const Document& doc, std::uint64_t line);  // "" for the last line; aborts past the end
std::string text_of_range(const Document& doc, std::uint64_t a, std::uint64_t b);  // either order; aborts past the end
// Whether chars a..b hold exactly `text`, compared in place; either order; aborts past the end.
bool range_equals(const Document& doc, std::uint64_t a, std::uint64_t b, std::string_view text);
char32_t document_char_at(const Document& doc, std::uint64_t position);  // aborts at or past the end
bool ends_with_line_break(const Document& doc);
// The tab title: the file name (invalid UTF-8 shown as U+FFFD), the whole path when it has no file
// name, or "Untitled-" and the id.
std::string document_title(const Document& doc);
std::expected<std::uint64_t, rope::OutOfRange> rope_char_to_line(const Document& doc, std::uint64_t position);
std::expected<std::uint64_t, rope::OutOfRange> rope_line_to_char(const Document& doc, std::uint64_t line);

}  // namespace penwright::doc
