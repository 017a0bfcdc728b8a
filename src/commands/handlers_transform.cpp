// The text transformation commands: case, indentation, tabs and spaces, trimming, JSON, Base64 and
// line comments.
#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "commands/dispatcher_handlers.hpp"
#include "commands/dispatcher_seams.hpp"
#include "commands/transforms.hpp"
#include "doc/history.hpp"
#include "editor/line_ops.hpp"
#include "files/save_encode.hpp"
#include "lang/language.hpp"

namespace penwright::commands {

namespace {

bool is_break(char ch) { return ch == '\n' || ch == '\r'; }

// Columns count chars; a line break starts column 0 again.
bool is_continuation(char ch) { return (static_cast<unsigned char>(ch) & 0xC0) == 0x80; }

// Clamping has to come after set_text, because the limit is the length of the new text, which
// trimming or tab conversion can make shorter.
void replace_whole_text(doc::Document& document, editor::EditorView& view, const std::string& text) {
  doc::set_text(document, text, view.selections);
  editor::clamp_selections(view, doc::char_count(document));
}

// A marker the language lacks becomes an empty string, so the comment functions get "" for it
// rather than a missing value.
editor::CommentMarkers markers_of(const doc::Document& document) {
  const lang::LanguageDef& language = lang::language_by_id(document.language);
  return {language.line_comment.value_or(""), language.block_open.value_or(""), language.block_close.value_or("")};
}

// Rewrites the primary selection, or the whole document when that selection is empty, as indented
// or compact JSON. Other selections play no part in choosing the range. A failure only sets the
// status message and leaves the text unchanged.
void reformat(const Call& c, doc::Document& document, editor::EditorView& view, bool pretty) {
  doc::Selection range = editor::primary_selection(view);
  if (range.anchor == range.head) range = {0, doc::char_count(document)};
  const std::string text = doc::text_of_range(document, range.start(), range.end());
  const std::string indent = c.options.insert_spaces ? std::string(c.options.tab_width, ' ') : std::string("\t");
  auto result = reformat_json(text, pretty, indent, doc::line_ending_text(document.line_ending));
  if (!result) {
    app::set_status(c.app, result.error(), app::StatusKind::Problem);
    return;
  }
  // Ends the open typing group first, so that the replacement does not join the typing before it.
  close_typing_group(document);
  if (auto after = doc::replace_ranges(document, doc::TransactionKind::Standalone, {{range.start(), range.end()}},
                                       {result->text}))
    editor::set_selections(view, *after);
  // Notes are shown only after a successful run and share one status message, joined with "; ".
  if (!result->notes.empty()) {
    std::string joined;
    for (const std::string& note : result->notes) joined += (joined.empty() ? "" : "; ") + note;
    app::set_status(c.app, joined, app::StatusKind::Information);
  }
}

}  // namespace

// Expands each tab to the next tab stop, not to a fixed number of spaces. With width 4, the tab in
// "ab\tc" is met at column 2 and becomes 2 spaces, while a tab at column 4 becomes 4. Columns
// count code points, so UTF-8 continuation bytes do not move the column.
std::string tabs_to_spaces(std::string_view text, std::uint64_t tab_width) {
  // A width of 0 would divide by zero in the remainder below, so it counts as 1.
  const std::uint64_t width = tab_width == 0 ? 1 : tab_width;
  std::string out;
  out.reserve(text.size());
  std::uint64_t column = 0;
  for (char ch : text) {
    if (ch == '\t') {
      const std::uint64_t spaces = width - column % width;
      out.append(spaces, ' ');
      column += spaces;
      continue;
    }
    out += ch;
    if (is_break(ch)) column = 0;
    else if (!is_continuation(ch)) ++column;
  }
  return out;
}

// Converts only the run of spaces at the start of each line; later spaces are copied as they are.
// With width 4, 6 leading spaces become one tab and 2 spaces. A line that begins with a tab has a
// run of 0 and stays unchanged.
std::string spaces_to_tabs(std::string_view text, std::uint64_t tab_width) {
  const std::uint64_t width = tab_width == 0 ? 1 : tab_width;
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t run = 0;
    while (i + run < text.size() && text[i + run] == ' ') ++run;
    out.append(run / width, '\t');
    out.append(run % width, ' ');
    i += run;
    while (i < text.size() && !is_break(text[i])) out += text[i++];
    while (i < text.size() && is_break(text[i])) {
      // A CR LF pair or a lone break ends the line; the next line starts with its own run.
      out += text[i++];
      if (out.back() == '\r' && i < text.size() && text[i] == '\n') out += text[i++];
      break;
    }
  }
  return out;
}

std::optional<DispatchResult> run_transform_command(const Call& c) {
  static constexpr std::string_view ids[] = {
      "format.to-upper-case", "format.to-lower-case", "format.capitalize", "format.invert-case",
      "format.add-indents", "format.remove-indents", "format.tabs-to-spaces", "format.spaces-to-tabs-leading",
      "format.trim-trailing-spaces", "format.reformat-json", "format.compress-json", "edit.encode-base64",
      "edit.decode-base64", "edit.comment-add", "edit.comment-remove", "edit.comment-selection",
      "edit.uncomment-selection"};
  const std::string& id = c.call.id;
  // This test must come first because the chain below ends in a plain else: an id outside the list
  // would run as a comment command. A new command therefore needs both an entry in the list and a
  // branch below.
  if (std::find(std::begin(ids), std::end(ids), id) == std::end(ids)) return std::nullopt;
  const std::optional<app::DocumentView> dv = app::active_document_view(c.app);
  if (!dv) return DispatchResult::Done;
  doc::Document& document = dv->entry.document;
  editor::EditorView& view = dv->view;

  if (id == "format.to-upper-case") uppercase_selections(document, view);
  else if (id == "format.to-lower-case") lowercase_selections(document, view);
  else if (id == "format.capitalize") capitalize_selections(document, view);
  else if (id == "format.invert-case") invert_case_selections(document, view);
  else if (id == "format.add-indents" || id == "format.remove-indents")
    editor::indent_lines(document, view, c.options, id == "format.remove-indents");
  else if (id == "format.tabs-to-spaces")
    replace_whole_text(document, view, tabs_to_spaces(document.text.to_string(), c.options.tab_width));
  else if (id == "format.spaces-to-tabs-leading")
    replace_whole_text(document, view, spaces_to_tabs(document.text.to_string(), c.options.tab_width));
  else if (id == "format.trim-trailing-spaces")
    replace_whole_text(document, view, files::trim_trailing_whitespace(document.text.to_string()));
  else if (id == "format.reformat-json" || id == "format.compress-json")
    reformat(c, document, view, id == "format.reformat-json");
  else if (id == "edit.encode-base64") encode_selections_base64(document, view);
  else if (id == "edit.decode-base64") {
    // The selections are checked before anything is decoded, so when the check fails the user gets
    // the message and the decode step does not run.
    if (selections_decode_as_base64(document, view)) decode_selections_base64(document, view);
    else app::set_status(c.app, std::string(not_base64_message), app::StatusKind::Problem);
  } else {
    const editor::CommentMarkers markers = markers_of(document);
    const bool add = id == "edit.comment-add" || id == "edit.comment-selection";
    // comment_lines is not told whether to add or remove, so this check decides whether it may run
    // at all. When the wanted direction does not apply to the selected lines, the command does
    // nothing.
    const bool applies = add ? editor::comment_add_applies(document, view, markers)
                             : editor::comment_remove_applies(document, view, markers);
    if (applies) editor::comment_lines(document, view, markers);
  }
  return DispatchResult::Done;
}

}  // namespace penwright::commands
