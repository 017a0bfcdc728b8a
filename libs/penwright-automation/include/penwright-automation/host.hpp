// AutomationHost: the one interface through which macros and scripts act on the editor, with its
// records. The UI-thread implementation applies each operation to the App; the macro worker's proxy
// sends each one to the UI thread and waits for the answer.
//
// Conventions every implementation keeps:
// - A document is named by its id; an id that is not open (or that no tab shows, for operations
//   needing carets) fails with "document {} is not open". begin/end_undo_group ignore such an id.
// - Offsets are bytes into the UTF-8 form of the whole text, from 0; lines count from 1, columns
//   count characters from 0.
// - Failures are texts meant for the user; the caller adds where it happened.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace penwright::automation {

using DocumentId = std::uint64_t;
template <class T>
using HostResult = std::expected<T, std::string>;
using HostStatus = std::expected<void, std::string>;

// Automation dialect: 0 caret regex, 1 Unix regex, 2 Perl regex.
using AutomationDialect = std::uint8_t;

// [SECTION] Records

// What document_info answers.
struct DocInfo {
  std::optional<std::filesystem::path> path;  // absent for an untitled document
  std::uint64_t id = 0;
  std::uint64_t file_size = 0;      // length of the whole text in UTF-8 bytes
  std::uint64_t caret_offset = 0;   // head of the primary selection of the pane showing it
  std::uint64_t anchor_offset = 0;  // equal to caret_offset when nothing is selected
  std::uint64_t line = 1;           // of the caret, from 1
  std::uint64_t column = 0;         // characters from the line start to the caret
  bool column_mode = false;         // the window's rectangular selection switch
  bool hex_mode = false;            // shown as bytes
  bool modified = false;
  // One more for each applied, undone or redone edit: equal revisions of one id mean equal texts,
  // so callers compare it instead of fetching the text.
  std::uint64_t revision = 0;
  friend bool operator==(const DocInfo&, const DocInfo&) = default;
};

// The argument of output, in variant order.
namespace output_action {
struct Clear { bool operator==(const Clear&) const = default; };
struct Copy { bool operator==(const Copy&) const = default; };
struct ShowOutput { bool on = true; bool operator==(const ShowOutput&) const = default; };
struct ShowStatus { bool on = true; bool operator==(const ShowStatus&) const = default; };
struct ShowWindow { bool on = true; bool operator==(const ShowWindow&) const = default; };
struct Write { std::string line; bool operator==(const Write&) const = default; };
}  // namespace output_action
using OutputAction = std::variant<output_action::Clear, output_action::Copy, output_action::ShowOutput,
                                  output_action::ShowStatus, output_action::ShowWindow, output_action::Write>;

// A column restriction of a search: a match starts at display column from_col or later and, with
// to_col, ends at to_col or earlier (display columns from 0, tabs to the next tab stop).
struct ColumnRange {
  std::uint64_t from_col = 0;
  std::optional<std::uint64_t> to_col;
  friend bool operator==(const ColumnRange&, const ColumnRange&) = default;
};

// The argument of find and replace.
struct FindOptions {
  std::optional<ColumnRange> columns;
  bool match_case = false;
  bool match_word = false;
  bool reg_exp = false;        // in the automation dialect
  bool preserve_case = false;
  bool search_down = true;
  bool replace_all = false;
  bool select_text = false;    // find extends the selection from its anchor to the match
  bool search_ascii = true;    // carried; the editor does not read it
  std::uint8_t mode = 0;       // 0 the document, 1 its selection (whole document when empty), 2 all open documents
  friend bool operator==(const FindOptions&, const FindOptions&) = default;
};

// Which files replace_in_files searches.
enum class FilesScope : std::uint8_t { Folder = 0, OpenDocuments = 1, FavoriteFiles = 2, Project = 3 };

// The argument of replace_in_files: a find without a replacement, else a replace.
struct FilesRequest {
  std::string pattern;
  std::string directory_start;               // Folder scope; relative paths are resolved by the host
  std::string search_in_files_types = "*";   // file-name patterns separated by ";"
  std::optional<std::string> replacement;
  bool match_case = false;
  bool match_word = false;
  bool reg_exp = false;
  bool preserve_case = false;                // carried
  bool search_subs = false;
  bool ignore_hidden_subs = false;
  bool unicode_search = false;               // carried
  bool display_lines_do_not_match = false;
  bool reverse_search = false;
  bool use_output_window = false;
  bool log_changes = false;
  FilesScope files_to_search = FilesScope::Folder;
  friend bool operator==(const FilesRequest&, const FilesRequest&) = default;
};

// A question for the user, in variant order.
namespace host_prompt {
struct GetString { std::string prompt; bool operator==(const GetString&) const = default; };
struct GetNumber { std::string prompt; bool operator==(const GetNumber&) const = default; };
struct MessageBox { std::string text, title; bool operator==(const MessageBox&) const = default; };
}  // namespace host_prompt
using HostPrompt = std::variant<host_prompt::GetString, host_prompt::GetNumber, host_prompt::MessageBox>;

// The user's answer to a HostPrompt, in variant order.
namespace dialog_answer {
struct Dismissed { bool operator==(const Dismissed&) const = default; };
struct Text { std::optional<std::string> text; bool operator==(const Text&) const = default; };        // absent: cancelled
struct Integer { std::optional<std::int64_t> value; bool operator==(const Integer&) const = default; };  // absent: cancelled
}  // namespace dialog_answer
using DialogAnswer = std::variant<dialog_answer::Dismissed, dialog_answer::Text, dialog_answer::Integer>;

// [SECTION] The interface

// Operations are applied one at a time, in the order issued, each seeing every effect of the ones
// before it. The slot order below is the interface's; keep it.
class AutomationHost {
 public:
  virtual ~AutomationHost() = default;

  virtual std::vector<DocumentId> documents() = 0;                                       // 0: tab order, each once
  virtual std::optional<DocumentId> active_document() = 0;                               // 1
  virtual HostStatus activate_document(DocumentId id) = 0;                               // 2
  virtual HostResult<DocInfo> document_info(DocumentId id) = 0;                          // 3
  virtual HostResult<std::string> document_text(DocumentId id) = 0;                      // 4: the whole text
  virtual HostStatus select(DocumentId id, std::uint64_t anchor, std::uint64_t head) = 0;  // 5
  virtual HostStatus insert_text(DocumentId id, std::string_view text) = 0;              // 6: LF breaks
  // 7: with the document's tab active, or on the active document without an id.
  virtual HostStatus run_command_step(std::optional<DocumentId> id, std::string_view command,
                                      const nlohmann::json& params) = 0;
  virtual HostStatus press_key(DocumentId id, std::string_view key, bool extend) = 0;    // 8
  virtual HostResult<bool> find(DocumentId id, std::string_view query, const FindOptions& options) = 0;  // 9
  // 10: the number of replacements.
  virtual HostResult<std::uint64_t> replace(DocumentId id, std::string_view query, std::string_view replacement,
                                            const FindOptions& options) = 0;
  // 11: replacements made; for a find the hits, or with reverse_search the files without a hit.
  virtual HostResult<std::uint64_t> replace_in_files(const FilesRequest& request) = 0;
  virtual AutomationDialect dialect() = 0;                                               // 12
  virtual void set_dialect(AutomationDialect dialect) = 0;                               // 13: stores any value
  virtual HostResult<DocumentId> new_document() = 0;                                     // 14
  virtual HostResult<DocumentId> open_file(std::string_view path) = 0;                   // 15
  virtual HostStatus save_document(DocumentId id) = 0;                                   // 16
  virtual HostStatus save_document_as(DocumentId id, std::string_view path) = 0;         // 17
  virtual HostStatus save_all() = 0;                                                     // 18
  // 19: mode 0 as the user would, 1 save first then close, 2 (or any other) close without saving.
  virtual HostStatus close_document(DocumentId id, std::uint8_t mode) = 0;
  virtual std::string clipboard_text() = 0;                                              // 20: active register
  virtual void set_clipboard_text(std::string_view text) = 0;                            // 21
  virtual std::uint8_t clipboard_index() = 0;                                            // 22: 0 to 9
  virtual HostStatus select_clipboard(std::uint8_t index) = 0;                           // 23
  virtual std::optional<std::string> prompt_string(std::string_view prompt) = 0;         // 24: absent if cancelled
  virtual std::optional<std::int64_t> prompt_number(std::string_view prompt) = 0;        // 25: absent if cancelled
  virtual void message_box(std::string_view text, std::string_view title) = 0;           // 26
  virtual void output(const OutputAction& action) = 0;                                   // 27
  virtual bool output_visible() = 0;                                                     // 28
  virtual HostStatus run_tool_named(std::string_view name) = 0;                          // 29
  virtual bool insert_mode() = 0;                                                        // 30: false for overwrite
  virtual void set_insert_mode(bool insert) = 0;                                         // 31
  virtual void begin_undo_group(DocumentId id) = 0;                                      // 32
  virtual void end_undo_group(DocumentId id) = 0;                                        // 33

  // 34: bytes [from, to) of the text, without copying the rest. Empty when from or to lies inside a
  // character, or when to ≤ from. Errors: "document {} is not open"; "offset {} is past the end of
  // the document ({} bytes)" for the first end past the text.
  virtual HostResult<std::string> document_text_range(DocumentId id, std::uint64_t from, std::uint64_t to) = 0;
};

// The error text of "document {} is not open".
std::string document_not_open(DocumentId id);

}  // namespace penwright::automation
