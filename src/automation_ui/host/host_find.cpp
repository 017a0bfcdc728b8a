/*
 * Finds and replaces in an open document, or on through the other open ones, for automation calls.
 * The query is compiled once, with the starting document's context, and then used in each document
 * visited. A find turns its match into the pane's selection and may switch tabs; a replace gathers
 * ranges and new texts and makes them one edit. Mode 1 keeps to a selection that is not empty, and
 * mode 2 goes on to other documents. Searches work in byte offsets while selections and edits use
 * char indices, so positions are converted on the way in and out.
 */
#include "automation_ui/host/host_find.hpp"
#include <penwright-search/search_valid.hpp>
#include <penwright-search/search_windowed.hpp>

#include <algorithm>

#include <penwright-search/replace.hpp>
#include <penwright-search/search.hpp>

#include "app/document_entry.hpp"
#include "app/replacement_texts.hpp"
#include "automation_ui/automation_state.hpp"
#include "automation_ui/host/host_lookup.hpp"
#include "commands/clipboard_slots.hpp"
#include "doc/columns.hpp"
#include "doc/history.hpp"
#include "editor/tab.hpp"
#include "find/find_state.hpp"
#include "settings/store.hpp"

namespace penwright::automation_ui {
namespace {

using automation::FindOptions;
using automation::HostResult;

// All positions here are byte offsets, ready to compare with those of a match.
struct Range {
  std::size_t lo = 0, hi = 0;        // where a match must lie
  std::size_t sel_start = 0, caret = 0;  // smaller and larger end of the primary selection
  bool restricted = false;
};

Range search_range(const doc::Document& doc, const editor::EditorView& pane, const FindOptions& options) {
  const doc::Selection sel = editor::primary_selection(pane);
  Range r;
  r.sel_start = byte_of_char(doc, sel.start());
  r.caret = byte_of_char(doc, sel.end());
  // Mode 1 with an empty selection searches the whole document. With bytes 10 to 20 selected it
  // gives lo 10 and hi 20; other modes give 0 and the document's length.
  r.restricted = options.mode == 1 && sel.start() != sel.end();
  r.lo = r.restricted ? r.sel_start : 0;
  r.hi = r.restricted ? r.caret : doc.text.len_bytes();
  return r;
}

search::SearchQuery host_search_query(const app::App& app, std::string_view query, const FindOptions& options) {
  search::SearchQuery q;
  q.pattern = std::string(query);
  const std::string& word_chars = app.settings->prefs.editor.word_chars;
  // An empty setting leaves the query's own default in place.
  if (!word_chars.empty()) q.extra_word_chars = word_chars;
  q.escape_char = app.find_bar->escape_char;
  q.match_case = options.match_case;
  q.whole_word = options.match_word;
  q.dot_all = false;
  q.unicode_classes = true;
  // Stored value 0 becomes dialect 1, and so on up, so the two enums have to keep the same order.
  q.dialect = !options.reg_exp ? search::Dialect::Literal
                               : static_cast<search::Dialect>(static_cast<std::uint8_t>(app.automation->stored.dialect) + 1);
  return q;
}

// The texts a query's context escapes insert, borrowed from the document and the App.
struct HostContext {
  std::string selection;
  search::SearchContext context;
};

// Reads the selection, register and line ending as they are at the call, so the same query can
// compile to something else once the selection has moved.
HostResult<HostContext> host_search_context(app::App& app, automation::DocumentId id) {
  auto view = document_view(app, id);
  if (!view) return std::unexpected(view.error());
  const doc::Document& doc = view->entry->document;
  const doc::Selection sel = editor::primary_selection(*view->pane);
  HostContext c{doc::text_of_range(doc, sel.start(), sel.end()), {}};
  c.context = {c.selection, commands::active_register_text(app), doc::line_ending_text(doc.line_ending)};
  return c;
}

HostResult<search::CompiledSearch> compile_host_search(app::App& app, automation::DocumentId id, std::string_view query,
                                                       const FindOptions& options) {
  auto context = host_search_context(app, id);
  if (!context) return std::unexpected(context.error());
  auto compiled = search::compile_query(host_search_query(app, query, options), context->context);
  if (!compiled) return std::unexpected(search::search_error_text(compiled.error()));
  return std::move(*compiled);
}

// The context is read anew for the given document. In a replace over several documents, each one
// thus gives its own selection and line ending to the replacement, while the query keeps those of
// the first.
HostResult<search::ParsedReplacement> parse_host_replacement(app::App& app, automation::DocumentId id,
                                                             const search::CompiledSearch& compiled,
                                                             std::string_view replacement) {
  auto context = host_search_context(app, id);
  if (!context) return std::unexpected(context.error());
  auto parsed = search::parse_replacement_for(compiled, replacement, context->context);
  if (!parsed) return std::unexpected(search::search_error_text(parsed.error()));
  return std::move(*parsed);
}

// Checks a match against the column limits: with columns 5 to 10, a match from 5 to 10 passes and
// one from 4 to 8 does not. Without to_col there is no right limit.
bool accepts(const app::App& app, const doc::Document& doc, const FindOptions& options, const search::SearchMatch& m) {
  if (!options.columns) return true;
  // A tab width of 0 is raised to 1 before columns are measured with it.
  const std::uint64_t tab = std::max<std::uint64_t>(1, app.settings->prefs.editor.tab_width);
  const std::uint64_t start = doc.text.byte_to_char(m.start);
  if (doc::display_column(doc, start, tab) < options.columns->from_col) return false;
  if (!options.columns->to_col) return true;
  return doc::display_column(doc, doc.text.byte_to_char(m.end), tab) <= *options.columns->to_col;
}

// The document's text read straight from its rope, window by window: a find from the caret reads up
// to the next match, where a copy of the whole text would cost every step of a find-and-type loop.
search::WindowedText windowed_text(const doc::Document& doc) {
  // The reader holds a reference to the document's rope, so it must not outlive the document. Each
  // call adds its chunks to the end of the buffer.
  return {doc.text.len_bytes(), [&text = doc.text](std::size_t a, std::size_t b, std::string& out) {
            text.for_each_chunk_in(a, b, [&out](std::string_view chunk) { out.append(chunk); });
          }};
}

// Steps by a whole char, so a search never starts inside one: in "éa", byte 0 leads to byte 2. At
// the end it returns the length plus one, which ends the caller's loop.
std::size_t one_char_after(const doc::Document& doc, std::size_t at) {
  return at >= doc.text.len_bytes() ? doc.text.len_bytes() + 1 : doc.text.char_to_byte(doc.text.byte_to_char(at) + 1);
}

// The bytes of the document a match and its groups cover; the match's offsets become offsets into them.
std::string text_around(const doc::Document& doc, search::SearchMatch& m) {
  // A group may lie partly outside its match, as in a lookbehind, so the slice is widened to hold
  // it. A match at 100 to 105 with a group at 98 to 102 gives a slice from 98 to 105, the match at
  // 2 to 7 and the group at 0 to 4.
  std::size_t lo = m.start, hi = m.end;
  for (const auto& g : m.captures) {
    // A group that took no part in the match has no offsets to count or shift.
    if (!g) continue;
    lo = std::min(lo, g->start);
    hi = std::max(hi, g->end);
  }
  m.start -= lo;
  m.end -= lo;
  for (auto& g : m.captures) {
    if (g) *g = {g->start - lo, g->end - lo};
  }
  return doc.text.slice_bytes(lo, hi);
}

// An error means the search failed; an empty result means there is no match. With `later` set, the
// document was reached from another one and is searched in full, whatever its caret.
HostResult<std::optional<search::SearchMatch>> find_match_in_document(app::App& app, automation::DocumentId id,
                                                                      const search::CompiledSearch& compiled,
                                                                      const FindOptions& options, bool later) {
  auto view = document_view(app, id);
  if (!view) return std::unexpected(view.error());
  const doc::Document& doc = view->entry->document;
  const Range r = search_range(doc, *view->pane, options);
  if (options.search_down) {
    const search::WindowedText text = windowed_text(doc);
    // Starting at the larger end of the selection takes a repeated find past the match it selected
    // before.
    std::size_t begin = r.restricted || later ? r.lo : r.caret;
    // With a bare caret, an empty match right there would be found again on each call, and the
    // caret would never move on.
    const bool refuse_empty_at_caret = r.sel_start == r.caret && !later;
    while (begin <= text.size) {
      const auto found = search::find_first_windowed(compiled, text, begin);
      if (!found) return std::unexpected(search::search_error_text(found.error()));
      const auto& m = *found;
      if (!m) return std::nullopt;
      // Nothing further on can fit. With hi at 20, a match from 20 to 21 ends the search, but an
      // empty one at 20 still lies within the range.
      if (m->start > r.hi || (m->start == r.hi && !m->empty())) return std::nullopt;
      const bool refused = refuse_empty_at_caret && m->empty() && m->start == r.caret;
      if (m->start >= r.lo && m->end <= r.hi && !refused && accepts(app, doc, options, *m)) return m;
      // Goes on from one char after the refused match's start, not from its end, so that a match
      // overlapping it can still be found. This also gets the loop past an empty match.
      begin = one_char_after(doc, m->start);
    }
    return std::nullopt;
  }
  const std::string_view text = flat_text(app, doc);
  // The search up starts from the smaller end of the selection, so a repeated find leaves the
  // current match behind.
  std::size_t limit = r.restricted || later ? r.hi : r.sel_start;
  for (;;) {
    const auto found = search::find_last_before(compiled, text, limit);
    if (!found) return std::unexpected(search::search_error_text(found.error()));
    const auto& m = *found;
    if (!m || m->start < r.lo) return std::nullopt;
    if (m->end <= r.hi && accepts(app, doc, options, *m)) return m;
    // Ends the loop when the limit would not get smaller; otherwise the same match could come back
    // forever.
    if (m->start == 0 || m->start >= limit) return std::nullopt;
    limit = m->start;
  }
}

// Both offsets are converted before anything changes, so a failure leaves the pane as it was. The
// result is a single selection, which also drops any further ones the pane had.
automation::HostStatus select_match(app::App& app, automation::DocumentId id, std::size_t start, std::size_t end,
                                    bool extend, bool forward) {
  auto view = document_view(app, id);
  if (!view) return std::unexpected(view.error());
  doc::Document& doc = view->entry->document;
  const auto a = char_index_at_byte(doc, start);
  if (!a) return std::unexpected(a.error());
  const auto b = char_index_at_byte(doc, end);
  if (!b) return std::unexpected(b.error());
  doc::Selection sel{*a, *b};
  // Keeps the old anchor and moves the head to the far edge of the match. With the anchor at 5 and
  // a match at 20 to 24, a find down selects 5 to 24; with the anchor at 30, a find up selects
  // from 30 back to 20.
  if (extend) sel = {editor::primary_selection(*view->pane).anchor, forward ? *b : *a};
  doc.group_closed = true;
  view->pane->selections = {sel};
  view->pane->primary = 0;
  view->pane->reveal_caret = true;
  return {};
}

// Gives the other documents in the order a search visits them, wrapping around: for documents 1,
// 2, 3, 4 and id 2, that is 3, 4, 1 forward and 1, 4, 3 backward. An id that is not listed yields
// all of them in their usual order.
std::vector<automation::DocumentId> documents_after(const app::App& app, automation::DocumentId id, bool forward) {
  std::vector<automation::DocumentId> all = host_documents(app);
  const auto at = std::ranges::find(all, id);
  if (at == all.end()) return all;
  std::vector<automation::DocumentId> out(at + 1, all.end());
  out.insert(out.end(), all.begin(), at);
  if (!forward) std::ranges::reverse(out);
  return out;
}

// The new texts of the matches: the replacement applied, then the letter case of each match.
HostResult<std::vector<std::string>> new_texts(const search::ParsedReplacement& parsed, std::string_view text,
                                               const std::vector<search::SearchMatch>& matches, bool preserve_case) {
  auto texts = app::replacement_texts(parsed, text, matches, preserve_case);
  if (!texts) return std::unexpected(search::search_error_text(texts.error()));
  return std::move(*texts);
}

HostResult<std::uint64_t> replace_all_in_document(app::App& app, automation::DocumentId id,
                                                  const search::CompiledSearch& compiled, std::string_view replacement,
                                                  const FindOptions& options) {
  const auto parsed = parse_host_replacement(app, id, compiled, replacement);
  if (!parsed) return std::unexpected(parsed.error());
  auto view = editable_document_view(app, id);
  if (!view) return std::unexpected(view.error());
  doc::Document& doc = view->entry->document;
  const std::string_view text = flat_text(app, doc);
  const Range r = search_range(doc, *view->pane, options);
  const search::FoundMatches found = search::find_in_range(compiled, text, r.lo, r.hi);
  // A stopped search would replace only the matches before it.
  if (found.stop) return std::unexpected(search::search_error_text(*found.stop));
  std::vector<search::SearchMatch> kept;
  for (const search::SearchMatch& m : found.matches) {
    if (accepts(app, doc, options, m)) kept.push_back(m);
  }
  // Without an accepted match, the selection and the edit group stay untouched.
  if (kept.empty()) return 0;
  // All new texts are made while the flat text still matches the document, before the edit below.
  const auto new_kept = new_texts(*parsed, text, kept, options.preserve_case);
  if (!new_kept) return std::unexpected(new_kept.error());
  const std::vector<std::string>& texts = *new_kept;
  std::vector<doc::Selection> ranges;
  std::int64_t growth = 0;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const std::uint64_t a = doc.text.byte_to_char(kept[i].start), b = doc.text.byte_to_char(kept[i].end);
    ranges.push_back({a, b});
    // Sums the change in chars, not bytes: replacing "ab" with "xyz" three times gives 3, and
    // shorter texts make it negative.
    growth += static_cast<std::int64_t>(rope::Rope(texts[i]).len_chars()) - static_cast<std::int64_t>(b - a);
  }
  // Read before the edit, because growth is counted from this selection.
  const doc::Selection old = editor::primary_selection(*view->pane);
  doc.group_closed = true;
  const auto after = doc::replace_ranges(doc, doc::TransactionKind::Standalone, ranges, texts);
  if (!after) return std::unexpected(std::string("the document is read-only"));
  doc::Selection sel = after->empty() ? doc::Selection{} : after->back();
  // A restricted replace keeps its stretch of text selected, so running it again covers the same
  // part: 10 to 20 with a growth of 3 becomes 10 to 23. The end is held at or above the start.
  if (r.restricted) {
    const std::int64_t head = std::max<std::int64_t>(static_cast<std::int64_t>(old.start()),
                                                     static_cast<std::int64_t>(old.end()) + growth);
    sel = {old.start(), static_cast<std::uint64_t>(head)};
  }
  view->pane->selections = {sel};
  view->pane->primary = 0;
  view->pane->reveal_caret = true;
  return kept.size();
}

// Replaces the selected text if it is exactly a match, else the next match found from there, and
// returns 1 or 0.
HostResult<std::uint64_t> replace_one(app::App& app, automation::DocumentId id, const search::CompiledSearch& compiled,
                                      std::string_view replacement, const FindOptions& options) {
  auto view = document_view(app, id);
  if (!view) return std::unexpected(view.error());
  std::size_t start = 0, end = 0;
  {
    const doc::Document& doc = view->entry->document;
    const doc::Selection sel = editor::primary_selection(*view->pane);
    start = byte_of_char(doc, sel.start());
    end = byte_of_char(doc, sel.end());
    search::FoundMatch selected = std::nullopt;
    // Searches the document from the selection's start, not the selected text alone, so that the
    // pattern sees what surrounds it. An empty selection skips this and goes to the find below.
    if (start != end) selected = search::find_first_windowed(compiled, windowed_text(doc), start);
    if (!selected) return std::unexpected(search::search_error_text(selected.error()));
    const auto& m = *selected;
    // Both ends must agree: with "ab" selected, a query for "a" matches at the same start but ends
    // earlier, so the normal find takes over.
    if (!m || m->start != start || m->end != end) {
      const auto found = find_match_in_document(app, id, compiled, options, false);
      if (!found) return std::unexpected(found.error());
      if (!*found) return 0;
      start = (*found)->start;
      end = (*found)->end;
    }
  }
  const auto parsed = parse_host_replacement(app, id, compiled, replacement);
  if (!parsed) return std::unexpected(parsed.error());
  // Asked for only once there is a match, so a document without one returns 0 whether or not it
  // can be edited.
  auto editable = editable_document_view(app, id);
  if (!editable) return std::unexpected(editable.error());
  doc::Document& doc = editable->entry->document;
  // Matched again at the known start to get the groups for the replacement. If it does not give
  // the same span, nothing is replaced.
  auto found = search::find_first_windowed(compiled, windowed_text(doc), start);
  if (!found) return std::unexpected(search::search_error_text(found.error()));
  auto& m = *found;
  if (!m || m->start != start || m->end != end) return 0;
  // Only the bytes the match and its groups cover are copied. This shifts the offsets in m, so the
  // edit below uses start and end, which still count from the document's beginning.
  const std::string text = text_around(doc, *m);
  const auto new_one = new_texts(*parsed, text, {*m}, options.preserve_case);
  if (!new_one) return std::unexpected(new_one.error());
  const std::vector<std::string>& texts = *new_one;
  const std::vector<doc::Selection> ranges{{doc.text.byte_to_char(start), doc.text.byte_to_char(end)}};
  doc.group_closed = true;
  const auto after = doc::replace_ranges(doc, doc::TransactionKind::Standalone, ranges, texts);
  if (!after) return std::unexpected(std::string("the document is read-only"));
  editor::set_selections(*editable->pane, *after);
  editable->pane->reveal_caret = true;
  return 1;
}

}  // namespace

HostResult<bool> host_find(app::App& app, automation::DocumentId id, std::string_view query, const FindOptions& options) {
  const auto compiled = compile_host_search(app, id, query, options);
  if (!compiled) return std::unexpected(compiled.error());
  const auto found = find_match_in_document(app, id, *compiled, options, false);
  if (!found) return std::unexpected(found.error());
  if (*found) {
    const auto selected = select_match(app, id, (*found)->start, (*found)->end, options.select_text, options.search_down);
    if (!selected) return std::unexpected(selected.error());
    return true;
  }
  // Only mode 2 looks further; in the other modes a miss in this document is the answer.
  if (options.mode != 2) return false;
  for (const automation::DocumentId other : documents_after(app, id, options.search_down)) {
    // One compiled query serves all documents, so it keeps the context of the document the find
    // began in.
    const auto m = find_match_in_document(app, other, *compiled, options, true);
    if (!m) return std::unexpected(m.error());
    if (!*m) continue;
    // The active tab stays if it already shows the document, even when an earlier tab shows it
    // too.
    const bool active_shows = app.active_tab < app.tabs->size() && (*app.tabs)[app.active_tab].document_id == other;
    if (!active_shows) {
      const std::size_t tab = first_tab_showing(app, other);
      if (tab >= app.tabs->size()) return std::unexpected(automation::document_not_open(other));
      app.active_tab = tab;
    }
    // The selection is not extended here, since the anchor to extend from belongs to the document
    // the find started in.
    const auto selected = select_match(app, other, (*m)->start, (*m)->end, false, options.search_down);
    if (!selected) return std::unexpected(selected.error());
    return true;
  }
  return false;
}

HostResult<std::uint64_t> host_replace(app::App& app, automation::DocumentId id, std::string_view query,
                                       std::string_view replacement, const FindOptions& options) {
  const auto compiled = compile_host_search(app, id, query, options);
  if (!compiled) return std::unexpected(compiled.error());
  // A single replace stays in the given document, whatever the mode.
  if (!options.replace_all) return replace_one(app, id, *compiled, replacement, options);
  if (options.mode != 2) return replace_all_in_document(app, id, *compiled, replacement, options);
  std::vector<automation::DocumentId> ids{id};
  std::ranges::copy(documents_after(app, id, true), std::back_inserter(ids));
  std::uint64_t total = 0;
  for (const automation::DocumentId each : ids) {
    const auto entry = app.documents->find(each);
    // Closed and read-only documents are passed over here, so that one of them does not end the
    // whole run with an error.
    if (entry == app.documents->end() || entry->second.document.read_only) continue;
    const auto n = replace_all_in_document(app, each, *compiled, replacement, options);
    // An error ends the run without a count, while the documents done before it keep their
    // replacements.
    if (!n) return std::unexpected(n.error());
    total += *n;
  }
  return total;
}

}  // namespace penwright::automation_ui
