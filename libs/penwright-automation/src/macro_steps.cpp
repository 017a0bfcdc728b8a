// The plain steps of a macro and the If conditions, each through the host.
#include <fmt/format.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "macro_step_exec.hpp"
#include "penwright-automation/simple_ops.hpp"
#include "utf8.hpp"

namespace penwright::automation {

namespace {

using Result = std::expected<StepResult, MacroErrorReason>;

// Turns a host's error text into a StepFailed reason. The bare std::unexpected converts to every
// std::expected here that carries MacroErrorReason, so the same helper serves steps, the caret
// read and the conditions.
std::unexpected<MacroErrorReason> failed(std::string text) {
  return std::unexpected(MacroErrorReason(macro_error::StepFailed{std::move(text)}));
}
std::unexpected<MacroErrorReason> no_document() { return std::unexpected(MacroErrorReason(macro_error::NoDocument{})); }

// A host status as a step result.
Result done(const HostStatus& status) {
  if (!status) return failed(status.error());
  return StepResult::Next;
}
// For host calls that also answer a value: the value is dropped and only success or the error text
// goes on. A step that needs the value, such as Find, must read it itself instead of calling this.
template <class T>
Result done(const HostResult<T>& result) {
  if (!result) return failed(result.error());
  return StepResult::Next;
}

// The name parts IfExtIs and IfNameIs compare: "" and "" without a path.
struct NameParts {
  std::string stem, extension;
};
NameParts name_parts(const std::optional<std::filesystem::path>& path) {
  if (!path) return {};
  std::string name = path->filename().string();
  // Only the last dot splits, so "a.tar.gz" gives stem "a.tar" and extension "gz", without the
  // dot.
  auto dot = name.rfind('.');
  // A leading dot belongs to the name: ".profile" is all stem and has no extension, as does a name
  // with no dot at all.
  if (dot == std::string::npos || name == ".." || dot == 0) return {name, ""};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// The character at `offset`, none at or past the end or inside a character.
std::optional<char32_t> char_at(std::string_view text, std::uint64_t offset) {
  if (offset >= text.size()) return std::nullopt;
  // UTF-8 continuation bytes have the form 10xxxxxx. In "é" (C3 A9), offset 0 decodes the
  // character and offset 1 yields none, so decoding never starts in the middle of a sequence.
  if ((static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) return std::nullopt;
  return utf8_decode_at(text, offset);
}

// Reads the character at the caret from the text cached in `exec`. The outer expected carries a
// host failure; the inner optional is empty when there is no character at the caret.
std::expected<std::optional<char32_t>, MacroErrorReason> caret_char(StepExecutor& exec, const DocInfo& info) {
  auto& cache = exec.text;
  // Moving the caret changes neither id nor revision, so a loop that steps through a file testing
  // characters fetches the whole text once. An edit or a switch to another document changes the
  // key and forces a new read.
  if (!cache || cache->id != info.id || cache->revision != info.revision) {
    auto text = exec.host.document_text(info.id);
    // Returns before the cache is assigned, so a failed read leaves the previous entry under its
    // own id and revision.
    if (!text) return failed(text.error());
    cache = StepExecutor::CachedText{info.id, info.revision, std::move(*text)};
  }
  return char_at(cache->text, info.caret_offset);
}

// Builds the options shared by Find and Replace from a step's flags and the run's selecting state.
FindOptions find_options(const FindFlags& f, bool selecting) {
  FindOptions o;
  o.match_case = f.MatchCase;
  o.match_word = f.MatchWord;
  o.reg_exp = f.RegExp;
  o.preserve_case = f.PreserveCase;
  // The step's flag names the upward direction while the option names the downward one, hence the
  // negation.
  o.search_down = !f.Up;
  o.replace_all = f.All;
  // Between StartSelect and EndSelect a search extends the selection even if the step itself
  // doesn't ask for it.
  o.select_text = f.Select || selecting;
  o.search_ascii = true;
  // AllFiles wins over InSelection when both are set.
  o.mode = f.AllFiles ? 2 : f.InSelection ? 1 : 0;
  return o;
}

// Builds one request for both file steps. FindInFiles passes no replacement and ReplInFiles passes
// one; that difference alone separates a search from a replacement.
FilesRequest files_request(const std::string& query, const std::string& folder, const std::string& patterns,
                           std::optional<std::string> replacement, const FilesFlags& f) {
  FilesRequest r;
  r.pattern = query;
  r.directory_start = folder;
  r.search_in_files_types = patterns;
  // Must come before the next line: the replacement is moved from there. It tests presence, not
  // content, so replacing matches with empty text still counts as a change.
  r.log_changes = replacement.has_value();
  r.replacement = std::move(replacement);
  r.match_case = f.MatchCase;
  r.match_word = f.MatchWord;
  r.reg_exp = f.RegExp;
  r.preserve_case = f.PreserveCase;
  r.search_subs = f.Recursive;
  r.ignore_hidden_subs = f.IgnoreHidden;
  r.unicode_search = f.Unicode;
  r.display_lines_do_not_match = f.NotMatching;
  r.reverse_search = false;
  r.use_output_window = f.Output;
  // The first flag set decides, in the order open files, favorites, project; with none set the
  // folder is searched.
  r.files_to_search = f.OpenFiles      ? FilesScope::OpenDocuments
                      : f.Favorites    ? FilesScope::FavoriteFiles
                      : f.ProjectFiles ? FilesScope::Project
                                       : FilesScope::Folder;
  return r;
}

// A search step's count or found answer: sets the found state, stops under `stop`.
StepResult searched(StepExecutor& exec, bool hit, OnFindFailure on_find_failure) {
  // Stored before the policy is applied, so a following IfFound or IfNotFound sees this search
  // when the macro goes on after a miss.
  exec.found = hit;
  return !hit && on_find_failure == OnFindFailure::stop ? StepResult::SearchFailed : StepResult::Next;
}

// The text between anchor and caret, which SaveAs needs for its path codes.
std::expected<std::string, MacroErrorReason> selection_text(StepExecutor& exec, DocumentId doc) {
  auto info = exec.host.document_info(doc);
  if (!info) return failed(info.error());
  // The caret may lie before the anchor: anchor 9 and caret 4 give the range 4 to 9. std::minmax
  // returns references into `info`, which therefore has to outlive them.
  auto [from, to] = std::minmax(info->anchor_offset, info->caret_offset);
  auto text = exec.host.document_text_range(doc, from, to);
  if (!text) return failed(text.error());
  return std::move(*text);
}

// The plain steps, one overload per kind; `doc` is the active document, if any.
struct Steps {
  StepExecutor& exec;
  OnFindFailure on_find_failure;
  std::optional<DocumentId> doc;
  AutomationHost& host() { return exec.host; }
  bool select(bool own) const { return own || exec.selecting; }
  // Hands `doc` on as an optional, so a Command step can reach the host with no document open.
  Result command(std::string_view id, const nlohmann::json& params) {
    return done(host().run_command_step(doc, id, params));
  }

  Result operator()(const steps::Text& s) { return done(host().insert_text(*doc, s.text)); }
  Result operator()(const steps::Simple& s) {
    // The keyword is looked up at run time; an unknown one fails this step before any command is
    // sent.
    const SimpleOperation* op = simple_operation_by_keyword(s.keyword);
    if (!op) return failed(fmt::format("unknown operation {}", s.keyword));
    return command(op->command, op->params());
  }
  Result operator()(const steps::ClearClipboard&) {
    host().set_clipboard_text("");
    return StepResult::Next;
  }
  Result operator()(const steps::Clipboard& s) { return done(host().select_clipboard(s.slot)); }
  Result operator()(const steps::CloseFile&) { return done(host().close_document(*doc, 0)); }
  Result operator()(const steps::NewFile&) { return done(host().new_document()); }
  // Works with no document open, so no selection is read for the path codes, only the clipboard.
  Result operator()(const steps::Open& s) {
    std::string clipboard = host().clipboard_text();
    return done(host().open_file(expand_macro_codes(s.path, clipboard, "")));
  }
  Result operator()(const steps::Save&) { return done(host().save_document(*doc)); }
  Result operator()(const steps::SaveAll&) { return done(host().save_all()); }
  Result operator()(const steps::SaveAs& s) {
    // Read first, so a failure here ends the step before anything is saved.
    auto selection = selection_text(exec, *doc);
    if (!selection) return std::unexpected(std::move(selection.error()));
    std::string clipboard = host().clipboard_text();
    return done(host().save_document_as(*doc, expand_macro_codes(s.path, clipboard, *selection)));
  }
  Result operator()(const steps::ColumnInsert& s) {
    return command("column.insert-fill-columns", {{"text", s.text}});
  }
  Result operator()(const steps::ColumnInsertNum& s) {
    return command("column.insert-number",
                   {{"start", s.start}, {"increment", s.increment}, {"leading_zero", s.leading_zeros}, {"hex", s.hex}});
  }
  Result operator()(const steps::ColumnCut& s) { return command("column.cut-columns", {{"count", s.count}}); }
  Result operator()(const steps::ColumnDelete& s) { return command("column.delete-columns", {{"count", s.count}}); }
  // Inserting and deleting share one command; the parameter name tells them apart.
  Result operator()(const steps::HexInsert& s) {
    return command("edit.hex-functions.hex-insert-delete", {{"insert", s.count}});
  }
  Result operator()(const steps::HexDelete& s) {
    return command("edit.hex-functions.hex-insert-delete", {{"delete", s.count}});
  }
  Result operator()(const steps::InsertMode&) {
    host().set_insert_mode(true);
    return StepResult::Next;
  }
  Result operator()(const steps::OverStrikeMode&) {
    host().set_insert_mode(false);
    return StepResult::Next;
  }
  Result operator()(const steps::Key& s) { return done(host().press_key(*doc, s.key, exec.selecting)); }
  Result operator()(const steps::GotoLine& s) {
    return command("search.goto", {{"line", s.line}, {"column", s.column}, {"select", select(s.select)}});
  }
  Result operator()(const steps::GotoPage& s) {
    return command("search.goto", {{"page", s.page}, {"select", select(s.select)}});
  }
  Result operator()(const steps::GotoBookmark& s) {
    return command("search.next-bookmark", {{"index", s.index}, {"select", select(s.select)}});
  }
  Result operator()(const steps::StartSelect&) {
    // Kept in the run's shared state, so it reaches into nested macros and later repetitions until
    // an EndSelect step clears it.
    exec.selecting = true;
    return StepResult::Next;
  }
  Result operator()(const steps::EndSelect&) {
    exec.selecting = false;
    return StepResult::Next;
  }
  Result dialect(AutomationDialect d) {
    host().set_dialect(d);
    return StepResult::Next;
  }
  Result operator()(const steps::LegacyReOn&) { return dialect(0); }
  Result operator()(const steps::UnixReOn&) { return dialect(1); }
  Result operator()(const steps::PerlReOn&) { return dialect(2); }
  Result operator()(const steps::Find& s) {
    auto hit = host().find(*doc, s.query, find_options(s.flags, exec.selecting));
    if (!hit) return failed(hit.error());
    // Remembered once the host has answered, even with no hit, so a later Replace without a query
    // can use it. A failed call leaves the earlier query in place.
    exec.last_find = s.query;
    return searched(exec, *hit, on_find_failure);
  }
  Result operator()(const Box<steps::Replace>& box) {
    const steps::Replace& s = *box;
    // The step's own query comes first, then that of the last Find. The missing query is reported
    // ahead of a missing document, which is why this step checks `doc` itself.
    const std::string* query = s.query ? &*s.query : exec.last_find ? &*exec.last_find : nullptr;
    if (!query) return std::unexpected(MacroErrorReason(macro_error::ReplaceWithoutQuery{}));
    if (!doc) return no_document();
    auto count = host().replace(*doc, *query, s.replacement, find_options(s.flags, exec.selecting));
    if (!count) return failed(count.error());
    // Zero replacements count as a miss: the found state becomes false, and under `stop` the macro
    // ends as a failed search.
    return searched(exec, *count > 0, on_find_failure);
  }
  Result files(const FilesRequest& request) {
    auto count = host().replace_in_files(request);
    if (!count) return failed(count.error());
    return searched(exec, *count > 0, on_find_failure);
  }
  Result operator()(const Box<steps::FindInFiles>& s) {
    return files(files_request(s->query, s->folder, s->patterns, std::nullopt, s->flags));
  }
  Result operator()(const Box<steps::ReplInFiles>& s) {
    return files(files_request(s->query, s->folder, s->patterns, s->replacement, s->flags));
  }
  // Without an answer the step does nothing and the macro goes on. The document is needed only
  // once there is text to insert, so the prompt appears even when none is open.
  Result insert_answer(const std::optional<std::string>& answer) {
    if (!answer) return StepResult::Next;
    if (!doc) return no_document();
    return done(host().insert_text(*doc, *answer));
  }
  Result operator()(const steps::GetString& s) { return insert_answer(host().prompt_string(s.prompt)); }
  Result operator()(const steps::GetValue& s) {
    auto number = host().prompt_number(s.prompt);
    return insert_answer(number ? std::optional(std::to_string(*number)) : std::nullopt);
  }
  Result operator()(const steps::Template& s) {
    return command("edit.insert-template.named-templates", {{"index", s.index}});
  }
  Result operator()(const steps::RunTool& s) { return done(host().run_tool_named(s.name)); }
  // The player casts this to its Flow of the same value and drops branch frames until it reaches
  // the enclosing loop.
  Result operator()(const steps::ExitLoop&) { return StepResult::ExitLoop; }
  // Ends one run of the macro that holds it: a PlayMacro with count 3 that meets this in its first
  // run still makes the other two.
  Result operator()(const steps::ExitMacro&) { return StepResult::ExitMacro; }
  Result operator()(const steps::Command& s) { return command(s.id, s.params); }
  // Blocks are run by the player, never here.
  Result operator()(const steps::PlayMacro&) { return StepResult::Next; }
  Result operator()(const Box<steps::If>&) { return StepResult::Next; }
  Result operator()(const steps::Loop&) { return StepResult::Next; }
};

// The kinds that act on the active document and fail without one before calling anything.
bool needs_document(const MacroStep& step) {
  return std::visit(
      [](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        return std::is_same_v<S, steps::Text> || std::is_same_v<S, steps::Simple> ||
               std::is_same_v<S, steps::CloseFile> || std::is_same_v<S, steps::Save> ||
               std::is_same_v<S, steps::SaveAs> || std::is_same_v<S, steps::ColumnInsert> ||
               std::is_same_v<S, steps::ColumnInsertNum> || std::is_same_v<S, steps::ColumnCut> ||
               std::is_same_v<S, steps::ColumnDelete> || std::is_same_v<S, steps::HexInsert> ||
               std::is_same_v<S, steps::HexDelete> || std::is_same_v<S, steps::Key> ||
               std::is_same_v<S, steps::GotoLine> || std::is_same_v<S, steps::GotoPage> ||
               std::is_same_v<S, steps::GotoBookmark> || std::is_same_v<S, steps::Find> ||
               std::is_same_v<S, steps::Template>;
      },
      step.step);
}

}  // namespace

// Steps is a temporary, but it holds `exec` by reference, so the selecting, found and last_find
// changes outlast the call.
std::expected<StepResult, MacroErrorReason> execute_plain_step(StepExecutor& exec, const MacroStep& step,
                                                               OnFindFailure on_find_failure,
                                                               std::optional<DocumentId> doc) {
  if (!doc && needs_document(step)) return no_document();
  return std::visit(Steps{exec, on_find_failure, doc}, step.step);
}

std::expected<bool, MacroErrorReason> evaluate_condition(StepExecutor& exec, const MacroCondition& condition) {
  using Kind = MacroCondition::Kind;
  // Before the first search `found` is empty and equals neither true nor false, so IfFound and
  // IfNotFound both fail. These two are answered first because they need no document.
  if (condition.kind == Kind::IfFound) return exec.found == true;
  if (condition.kind == Kind::IfNotFound) return exec.found == false;
  auto doc = exec.host.active_document();
  if (!doc) return no_document();
  auto info = exec.host.document_info(*doc);
  if (!info) return failed(info.error());
  switch (condition.kind) {
    case Kind::IfCharIs:
    case Kind::IfCharGt: {
      auto c = caret_char(exec, *info);
      if (!c) return std::unexpected(std::move(c.error()));
      // With no character at the caret, as at the end of the text, both character tests are false.
      if (!*c) return false;
      // Compares whole code points, not bytes; IfCharGt is strict, so "b" passes against "a" but
      // "a" does not.
      return condition.kind == Kind::IfCharIs ? **c == condition.character : **c > condition.character;
    }
    case Kind::IfColNum: return info->column == condition.number;
    case Kind::IfColNumGt: return info->column > condition.number;
    // An empty document is at its end at once, since 0 >= 0.
    case Kind::IfEof: return info->caret_offset >= info->file_size;
    case Kind::IfExtIs: return name_parts(info->path).extension == condition.text;
    case Kind::IfNameIs: return name_parts(info->path).stem == condition.text;
    case Kind::IfSel: return info->caret_offset != info->anchor_offset;
    // Already answered above; listed so that the switch names these kinds too.
    case Kind::IfFound:
    case Kind::IfNotFound: break;
  }
  return false;
}

}  // namespace penwright::automation
