// Find Next and Previous, Replace, Replace All and the highlights, on the active document's whole
// text as one UTF-8 string; positions go back to characters for the view and the edit.
#include "find/document_find.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <penwright-search/replace.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/editor_focus.hpp"
#include "doc/columns.hpp"
#include "doc/history.hpp"
#include "editor/char_class.hpp"
#include "editor/tab.hpp"
#include "find/find_state.hpp"
#include "hex/hex_search.hpp"
#include "settings/changes.hpp"
#include "settings/store.hpp"

namespace penwright::find {
namespace {

using search::CompiledSearch;
using search::SearchError;
using search::SearchMatch;

// Replaces whatever the bar showed before. is_error only picks the colour: the bar draws the text
// in the theme's error colour or its weak one.
void set_message(FindState& state, std::string text, bool is_error) {
  state.message = FindMessage{std::move(text), is_error};
}

void report_error(FindState& state, const SearchError& error) { set_message(state, search_error_message(error), true); }

// With no active document the break is "\n", so a query can still be compiled and stored for
// later.
std::string_view line_break_of(const app::App& app) {
  const app::DocumentEntry* entry = app::active_document(app);
  return entry ? doc::line_ending_text(entry->document.line_ending) : std::string_view("\n");
}

// Character offsets of ascending byte offsets of one text, counted in one pass.
class CharCounter {
 public:
  // Keeps a view only, so the text must outlive the counter. Offsets must not exceed the text's
  // size, and a call with a smaller offset than the last gives the last count, since the counter
  // never goes back.
  explicit CharCounter(std::string_view text) : text_(text) {}
  std::uint64_t at(std::size_t byte) {
    // Bytes of the form 10xxxxxx continue a char and are not counted. For "aéb" (1, 2 and 1 bytes)
    // at(1) is 1, at(3) is 2 and at(4) is 3.
    for (; byte_ < byte; ++byte_)
      if ((static_cast<unsigned char>(text_[byte_]) & 0xC0) != 0x80) ++chars_;
    return chars_;
  }

 private:
  std::string_view text_;
  std::size_t byte_ = 0;
  std::uint64_t chars_ = 0;
};

// Byte offsets into the document's text, with `end` one past the last byte.
struct Range {
  std::size_t start = 0, end = 0;
};

// The bytes of a non-empty primary selection with `in_selection`, else the whole text.
Range search_range(const FindState& state, const doc::Document& document, const doc::Selection& primary) {
  if (state.in_selection && primary.start() != primary.end())
    return {document.text.char_to_byte(primary.start()), document.text.char_to_byte(primary.end())};
  return {0, document.text.len_bytes()};
}


// Gives the escape character as bytes, so that open_find_bar can compare it with whole chars of
// the selected text.
std::string utf8_of(char32_t c) {
  std::string out;
  editor::append_utf8(out, c);
  return out;
}

// The compiled bar query and its parsed replacement template; on an error the message is set.
struct ReplaceSetup {
  CompiledSearch search;
  search::ParsedReplacement replacement;
};

// The query comes first because the replacement is parsed against the compiled search. Callers get
// both parts or nothing, and on nothing they return at once, so that the error stays in the bar.
std::optional<ReplaceSetup> prepare_replace(app::App& app) {
  FindState& state = *app.find_bar;
  const search::SearchQuery query = make_find_query(state, app.settings->prefs.editor.word_chars);
  auto compiled = compile_find_query(app, query);
  if (!compiled) {
    report_error(state, compiled.error());
    return std::nullopt;
  }
  const search::SearchContext context{{}, app.system_clipboard_text, line_break_of(app)};
  auto parsed = search::parse_replacement_for(*compiled, state.replacement, context);
  if (!parsed) {
    report_error(state, parsed.error());
    return std::nullopt;
  }
  return ReplaceSetup{std::move(*compiled), std::move(*parsed)};
}

// last_query is what Find Next and Previous repeat while the bar is closed or its field is empty.
// Storing the defaults also clears history_pending.
void remember_query(app::App& app, const search::SearchQuery& query) {
  app.find_bar->last_query = query;
  store_search_defaults(app);
}

// Searches for a byte pattern in a document shown as bytes; the direction plays no part.
void find_bytes(app::App& app, brisa::ui::Ui& ui, hex::HexView& view) {
  FindState& state = *app.find_bar;
  auto pattern = hex::parse_hex_pattern(state.find_text);
  if (!pattern) {
    set_message(state, pattern.error(), true);
  } else if (pattern->empty()) {
    // An empty pattern leaves nothing to look for, so the bar opens and asks for one.
    open_find_bar(app, ui, false, false);
  } else {
    // The frame polls the search at least once a second, so its answer shows without a repaint call.
    hex::spawn_hex_search(view, *pattern, {});
    set_message(state, "Searching the bytes after the cursor…", false);
  }
}

// `wrapped` is true when the match came from next_match's second pass, which starts again from the
// other end of the range.
struct Found {
  SearchMatch match;
  bool wrapped = false;
};
using NextMatch = std::expected<std::optional<Found>, SearchError>;

// A match that begins before the range does not count.
NextMatch counted(search::FoundMatch m, const Range& range, bool wrapped) {
  // Keeps three outcomes apart: the search failed, it found nothing that counts, or it found a
  // match. next_match goes on to its wrapped pass only after the second.
  if (!m) return std::unexpected(std::move(m.error()));
  if (!*m || (*m)->start < range.start) return std::nullopt;
  return Found{std::move(**m), wrapped};
}

// The selection is in characters while the text, the range and the result are in bytes, so each
// end of the selection is converted before it is used. Forward goes on from the selection's end
// and backward from its start, which steps off the match selected by the last find.
NextMatch next_match(const CompiledSearch& search, const doc::Document& document, std::string_view text,
                     const doc::Selection& primary, const Range& range, Direction direction, bool wrap) {
  // Cutting the text at the range's end keeps matches from running past it. The front is not cut,
  // so offsets in the subject are offsets in the document; matches that begin before the range are
  // dropped by `counted` instead.
  const std::string_view subject = text.substr(0, range.end);
  if (direction == Direction::Forward) {
    std::size_t start = std::max(document.text.char_to_byte(primary.end()), range.start);
    // The probe is for a bare caret only, as an empty match leaves one behind. At the very end of
    // the text there is no cluster left to step over.
    if (primary.start() == primary.end() && start < text.size()) {
      // An empty match at the caret would hold the caret where it is: step over one cluster.
      const auto probe = search::find_first_from(search, subject, start);
      if (!probe) return std::unexpected(probe.error());
      // With the caret at byte 5 and an empty match at 5 to 5, the search starts after the cluster
      // at the caret. A non-empty match beginning at 5 leaves the start alone and is found there.
      if (*probe && (*probe)->start == start && (*probe)->end == start)
        start = document.text.char_to_byte(doc::next_grapheme_boundary(document, primary.start()));
    }
    auto first = counted(search::find_first_from(search, subject, start), range, false);
    // An error, a match, or wrapping turned off each end the search here; only a clean "nothing
    // found" with wrapping on starts the second pass.
    if (!first || *first || !wrap) return first;
    // The first pass found nothing from `start` on, so this one can only find a match that begins
    // earlier, which may be the one already selected.
    return counted(search::find_first_from(search, subject, range.start), range, true);
  }
  const std::size_t before = document.text.char_to_byte(primary.start());
  auto last = counted(search::find_last_before(search, subject, before), range, false);
  if (!last || *last || !wrap) return last;
  return counted(search::find_last_before(search, subject, range.end), range, true);
}

// The query of a highlight pass: the bar's, or the selected text's while highlighting it is on.
std::optional<search::SearchQuery> highlight_query(app::App& app) {
  FindState& state = *app.find_bar;
  // An open bar with text in it wins over the selection, so its matches stay marked while the
  // selection moves from one to the next.
  if (state.open && !state.find_text.empty()) return make_find_query(state, app.settings->prefs.editor.word_chars);
  if (!state.highlight_selected) return std::nullopt;
  const auto target = app::active_document_view(app);
  if (!target || target->entry.hex_view) return std::nullopt;
  const doc::Selection primary = editor::primary_selection(target->view);
  if (primary.start() == primary.end()) return std::nullopt;
  const std::string selected = doc::text_of_range(target->entry.document, primary.anchor, primary.head);
  // A selection that spans lines is not highlighted.
  if (selected.find_first_of("\r\n") != std::string::npos) return std::nullopt;
  search::SearchQuery query;
  // The pattern is compiled with ^ as its escape character, so each ^ in the selection is doubled
  // to stand for itself: "a^b" becomes "a^^b". Going byte by byte is enough, because an ASCII byte
  // never occurs inside a longer UTF-8 char.
  for (const char c : selected) {
    query.pattern += c;
    if (c == '^') query.pattern += '^';
  }
  query.escape_char = U'^';
  query.match_case = true;
  query.dialect = search::Dialect::Literal;
  return query;
}

// Without its key the next update computes afresh even for the same query and revision. Assigning
// a new string, unlike clear(), also gives up the buffer's memory.
void drop_highlights(FindState& state) {
  state.highlights.clear();
  state.highlight_key.reset();
  state.highlight_text = std::string();
}

// The search needs the text in one piece, while the rope holds it in chunks. The buffer lives in
// the state and is reused from pass to pass; the returned view holds until the buffer next
// changes.
std::string_view copy_highlight_text(FindState& state, const doc::Document& document) {
  std::string& buffer = state.highlight_text;
  const std::size_t size = document.text.len_bytes();
  // With a capacity of 1250 a document of 625 bytes keeps the buffer, as 1250 is not above 2 *
  // 625, while one of 600 bytes lets it go and reserves 750 below.
  if (buffer.capacity() > 2 * size) buffer = std::string();  // give back what a far larger document left
  buffer.clear();
  // A document of 1000 bytes reserves 1250, so it can grow by 250 bytes before a pass has to
  // allocate again. The buffer is already empty here, so growing it copies no old text.
  if (buffer.capacity() < size) buffer.reserve(size + size / 4);  // room for the edits to come
  document.text.for_each_chunk([&](std::string_view chunk) { buffer.append(chunk); });
  return buffer;
}

}  // namespace

std::expected<CompiledSearch, SearchError> compile_find_query(app::App& app, const search::SearchQuery& query) {
  // Stays empty with no active document or with one shown as bytes; the query is compiled all the
  // same.
  std::string selection;
  if (const auto target = app::active_document_view(app)) {
    const doc::Selection primary = editor::primary_selection(target->view);
    if (!target->entry.hex_view) selection = doc::text_of_range(target->entry.document, primary.anchor, primary.head);
  }
  const search::SearchContext context{selection, app.system_clipboard_text, line_break_of(app)};
  return search::compile_query(query, context);
}

void store_search_defaults(app::App& app) {
  const FindState& state = *app.find_bar;
  settings::set_search_defaults(*app.settings,
                                settings::SearchDefaults{std::string(dialect_setting_name(state.dialect)),
                                                         state.find_text, state.match_case, state.whole_word,
                                                         state.wrap});
  // The text is now stored, so opening or closing the bar need not store it again.
  app.find_bar->history_pending = false;
}

void find_in_document(app::App& app, brisa::ui::Ui& ui, Direction direction, Trigger trigger) {
  FindState& state = *app.find_bar;
  // A document shown as bytes never reaches the text query below: its find text is read as a hex
  // pattern.
  if (auto target = app::active_document_view(app); target && target->entry.hex_view) {
    find_bytes(app, ui, *target->entry.hex_view);
    return;
  }
  std::optional<search::SearchQuery> query;
  // The bar's text comes first, then the last query, so that Find Next works with the bar closed.
  // With neither, the bar opens to ask for one.
  if (state.open && !state.find_text.empty()) {
    query = make_find_query(state, app.settings->prefs.editor.word_chars);
  } else if (state.last_query) {
    query = state.last_query;
  } else {
    open_find_bar(app, ui, false, false);
    return;
  }
  const auto compiled = compile_find_query(app, *query);
  if (!compiled) {
    report_error(state, compiled.error());
    return;
  }
  // Set only once the query has compiled, so a half-typed pattern that fails leaves the last good
  // one to repeat.
  state.last_query = *query;
  if (trigger == Trigger::Incremental) {
    // The options are stored now; the text waits for an explicit search or the bar's closing.
    settings::SearchDefaults options{std::string(dialect_setting_name(state.dialect)), {}, state.match_case,
                                     state.whole_word, state.wrap};
    settings::set_search_defaults(*app.settings, options);
    // Tells open_find_bar and close_find_bar that the typed text still has to be stored.
    state.history_pending = true;
  } else {
    store_search_defaults(app);
  }
  const auto target = app::active_document_view(app);
  if (!target) {
    state.message.reset();
    return;
  }
  const doc::Document& document = target->entry.document;
  editor::EditorView& view = target->view;
  // The search runs on one contiguous copy and answers in bytes; byte_to_char below turns the
  // match back into the characters the view works in.
  const std::string text = document.text.to_string();
  const doc::Selection primary = editor::primary_selection(view);
  const Range range = search_range(state, document, primary);
  const auto next = next_match(*compiled, document, text, primary, range, direction, state.wrap);
  if (!next) {
    report_error(state, next.error());
    return;
  }
  if (!*next) {
    set_message(state, "No match", false);
    return;
  }
  const Found& found = **next;
  const std::uint64_t start = document.text.byte_to_char(found.match.start);
  const std::uint64_t end = document.text.byte_to_char(found.match.end);
  editor::set_selection(view, start, end);
  const std::uint64_t line = doc::char_to_line(document, start);
  if (static_cast<float>(line) < view.scroll_row) view.scroll_row = static_cast<float>(line);
  // An explicit find pushes an entry each time. Typing "abc" may run three searches, but the flag
  // set below lets only the first that finds a match push one, until the bar is opened again.
  if (trigger == Trigger::Explicit || !state.incremental_navigated) app::push_navigation_history(app);
  if (trigger == Trigger::Incremental) state.incremental_navigated = true;
  if (found.wrapped) {
    set_message(state, direction == Direction::Forward ? "Wrapped to the start" : "Wrapped to the end", false);
  } else {
    state.message.reset();
  }
}

// Replaces only when the selection is exactly a match, then finds the next in any case. With
// nothing matching selected, the first press therefore selects a match and the second replaces it.
void replace_and_find_next(app::App& app, brisa::ui::Ui& ui) {
  const auto setup = prepare_replace(app);
  if (!setup) return;
  if (auto target = app::active_document_view(app); target && !target->entry.hex_view) {
    doc::Document& document = target->entry.document;
    const doc::Selection primary = editor::primary_selection(target->view);
    const std::size_t start = document.text.char_to_byte(primary.start());
    const std::size_t end = document.text.char_to_byte(primary.end());
    const std::string text = document.text.to_string();
    // Searches the whole text from the selection's start instead of the selected text alone, so
    // the match is the one a find would give there and not one forced by the selection's end.
    const auto m = search::find_first_from(setup->search, text, start);
    if (!m) {
      report_error(*app.find_bar, m.error());
      return;
    }
    // Both ends must agree. For the query "foo" in "foobar", a selection of bytes 0 to 3 is
    // replaced, while one of 0 to 5 is not, because the match ends at 3.
    if (*m && (*m)->start == start && (*m)->end == end) {
      document.group_closed = true;
      const auto after = doc::replace_ranges(document, doc::TransactionKind::Standalone,
                                             {doc::Selection{primary.start(), primary.end()}},
                                             {search::apply_replacement(setup->replacement, text, **m)});
      if (after) editor::set_selections(target->view, *after);
    }
  }
  find_in_document(app, ui, Direction::Forward);
}

void replace_all_in_document(app::App& app) {
  const auto setup = prepare_replace(app);
  if (!setup) return;
  FindState& state = *app.find_bar;
  state.replace_job.reset();  // one still running gives way
  // Reached only after the query and the replacement were both accepted, so a failing one is not
  // remembered.
  remember_query(app, make_find_query(state, app.settings->prefs.editor.word_chars));
  const auto target = app::active_document_view(app);
  if (!target || target->entry.hex_view) {
    set_message(state, "No match", false);
    return;
  }
  const doc::Document& document = target->entry.document;
  const Range range = search_range(state, document, editor::primary_selection(target->view));
  // The job carries the document's id and revision so that poll_replace_all can find the document
  // again and see whether it was edited, and the selections of now so that the commit can record
  // them as the state before.
  state.replace_job = start_replace_all_job(
      ReplaceAllInput{document.text, setup->search, setup->replacement, range.start, range.end}, document.id,
      document.revision, target->view.selections, state.repaint);
  set_message(state, replace_all_progress_text(state.replace_job->progress), false);
}

// The checks go in order: the document still exists, its text is the one the job read, the job has
// ended, it ended without an error, and it replaced something. Only then is the document touched.
void poll_replace_all(app::App& app) {
  FindState& state = *app.find_bar;
  if (!state.replace_job) return;
  ReplaceAllJob& job = *state.replace_job;
  // Looked up by id, because the user may have closed the document or moved to another while the
  // job ran.
  const auto entry = app.documents->find(job.document_id);
  if (entry == app.documents->end()) {
    state.replace_job.reset();
    state.message.reset();
    return;
  }
  doc::Document& document = entry->second.document;
  // The result was made from the text as it was: applied now it would undo the edit.
  if (document.revision != job.revision) {
    // `job` refers into the state, so it must not be used after this reset.
    state.replace_job.reset();
    // The count of the edited text is taken first: it would replace the report in this frame.
    update_find_highlights(app);
    set_message(state, "Replace All cancelled: the document was edited while it ran", true);
    return;
  }
  ReplaceAllPoll poll = poll_replace_all_job(job);
  if (!poll.done) {
    // A lost job will bring no result, so it is dropped here; otherwise the progress message would
    // stay up for good.
    if (poll.lost) {
      state.replace_job.reset();
      set_message(state, "Replace All cancelled; the document is unchanged", false);
    } else {
      set_message(state, replace_all_progress_text(job.progress), false);
    }
    return;
  }
  // The result and the old selections are moved out before the reset below destroys the job that
  // holds them.
  ReplaceAllDone done = std::move(*poll.done);
  std::vector<doc::Selection> before = std::move(job.selections_before);
  state.replace_job.reset();
  if (done.stop) {
    report_error(state, *done.stop);
    return;
  }
  if (done.count == 0) {
    set_message(state, "No match", false);
    return;
  }
  // The caret goes to the end of the inserted text: a position of 10 with 25 inserted characters
  // gives 35.
  const std::uint64_t caret = done.position + done.inserted_chars;
  std::vector<doc::EditOp> edits;
  // All replacements arrive as one edit, a single stretch of text taken out and another put in at
  // its place, so one undo brings everything back.
  edits.push_back({std::move(done.removed), std::move(done.inserted), done.position});
  document.group_closed = true;
  if (!doc::commit_transaction(document, doc::TransactionKind::Standalone, std::move(edits), std::move(before),
                               {doc::Selection{caret, caret}})) {
    set_message(state, "The document is read-only; nothing was replaced", true);
    return;
  }
  const auto active = app::active_document_view(app);
  // The new text may be shorter, so the selections in each pane that shows this document are
  // clamped to it, in background tabs too.
  for (editor::Tab& tab : *app.tabs)
    if (tab.document_id == entry->first)
      for (editor::EditorView& view : tab.panes) editor::clamp_selections(view, doc::char_count(document));
  // Another document may be active by now; its view must not get a caret that was worked out for
  // this one.
  if (active && &active->entry.document == &document) editor::set_selections(active->view, {doc::Selection{caret, caret}});
  // The count of the edited text is taken now, so that the next frame keeps this report.
  update_find_highlights(app);
  set_message(state, fmt::format("Replaced {} matches", done.count), false);
}

// Dropping the job is enough to leave the document as it was, since its result reaches the text
// only through poll_replace_all.
bool cancel_replace_all(app::App& app) {
  FindState& state = *app.find_bar;
  if (!state.replace_job) return false;
  state.replace_job.reset();
  set_message(state, "Replace All cancelled; the document is unchanged", false);
  return true;
}

void open_find_bar(app::App& app, brisa::ui::Ui& ui, bool replace_mode, bool save_selection) {
  FindState& state = *app.find_bar;
  // Must come before the selection replaces find_text below, or the text typed earlier would never
  // reach the history.
  if (state.history_pending) store_search_defaults(app);
  state.open = true;
  state.replace_mode = replace_mode;
  // Stays set until the find field has the keyboard; the bar's drawing clears it.
  state.focus_request = true;
  // Keys typed right after the command wait for the field, never reaching the text.
  ui.hold_keys_for_a_frame();
  ui.repaint().request_repaint();
  state.message.reset();
  state.incremental_navigated = false;
  const auto target = app::active_document_view(app);
  if (target && !target->entry.hex_view) {
    const doc::Selection primary = editor::primary_selection(target->view);
    const doc::Document& document = target->entry.document;
    // Only a selection within one line becomes the find text. Otherwise the previous text stays.
    if (primary.start() != primary.end() &&
        doc::char_to_line(document, primary.start()) == doc::char_to_line(document, primary.end())) {
      const std::string selected = doc::text_of_range(document, primary.anchor, primary.head);
      if (state.dialect == search::Dialect::Literal) {
        // The escape character doubled, so that the text is searched as it stands.
        const std::string escape = utf8_of(state.escape_char);
        std::string doubled;
        std::size_t i = 0;
        // Goes through the text a whole char at a time, n counting the lead byte and its
        // continuation bytes, because the escape character may itself be longer than one byte.
        // With ^ as the escape, "é^" is read as chars of 2 and 1 bytes and becomes "é^^".
        while (i < selected.size()) {
          std::size_t n = 1;
          while (i + n < selected.size() && (static_cast<unsigned char>(selected[i + n]) & 0xC0) == 0x80) ++n;
          const std::string_view ch(selected.data() + i, n);
          doubled += ch;
          if (ch == escape) doubled += ch;
          i += n;
        }
        state.find_text = std::move(doubled);
      } else {
        // In the regex dialects the selection goes in unchanged and is read as a pattern.
        state.find_text = selected;
      }
    }
  }
  // The saved selections are what turns searching while typing on: finish_find_bar puts them back
  // before each incremental search, so that every keystroke searches from where the bar was
  // opened. The reset keeps those of an earlier opening from being used.
  state.saved_selections.reset();
  if (save_selection && target) state.saved_selections = target->view.selections;
}

void close_find_bar(app::App& app, brisa::ui::Ui& ui) {
  FindState& state = *app.find_bar;
  if (state.history_pending) store_search_defaults(app);
  // Closing the bar also calls off a running Replace All, as its progress and result are shown
  // only there.
  state.replace_job.reset();
  state.open = false;
  state.saved_selections.reset();
  drop_highlights(state);
  app::focus_active_editor(app, ui);
}

void update_find_highlights(app::App& app) {
  FindState& state = *app.find_bar;
  const auto query = highlight_query(app);
  const auto target = app::active_document_view(app);
  if (!query || !target || target->entry.hex_view) {
    drop_highlights(state);
    return;
  }
  const doc::Document& document = target->entry.document;
  // Holds what decides whether the matches are still right. The revision is part of it, so an edit
  // brings a new pass, while frames without a change end at the comparison below.
  HighlightKey key{query->pattern, document.id, document.revision, query->dialect, query->match_case, query->whole_word};
  // This early return also leaves the message alone. poll_replace_all relies on that: it runs this
  // update first and then sets its report, which later frames keep.
  if (state.highlight_key == key) return;
  // Stored before the query is compiled, so that a failing one reports its error once and is not
  // compiled again in each frame.
  state.highlight_key = std::move(key);
  const search::SearchContext context{{}, app.system_clipboard_text, doc::line_ending_text(document.line_ending)};
  const auto compiled = search::compile_query(*query, context);
  state.highlights.clear();
  if (!compiled) {
    if (state.open) report_error(state, compiled.error());
    return;
  }
  const std::string_view text = copy_highlight_text(state, document);
  const search::CountedMatches found = search::count_in_range(*compiled, text, 0, text.size(), max_highlights);
  CharCounter chars(text);
  for (std::size_t i = 0; i < found.first.size(); ++i) {
    const search::MatchSpan m = found.first.span(i);
    // An empty match has nothing to mark, though it still counts in the total below.
    if (m.start == m.end) continue;
    // The start is asked for before the end, in a statement of its own, because the counter only
    // moves forward.
    const std::uint64_t s = chars.at(m.start);
    state.highlights.push_back({s, chars.at(m.end)});
  }
  // With the bar closed these are the selected text's matches, which are marked without a message.
  if (!state.open) return;
  if (found.stop) {
    report_error(state, *found.stop);
  } else if (found.count == 0) {
    set_message(state, "No match", false);
  } else {
    set_message(state, fmt::format("{} matches", found.count), false);
  }
}

}  // namespace penwright::find
