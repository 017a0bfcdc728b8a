// The Spell Check window: the check's words on the left, the chosen word's actions and suggestions on
// the right; what it asks for is carried out on the active document after it is drawn.
#include "spelling/spell_check_window.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include <brisa-ui/ui.hpp>
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <penwright-search/search.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/editor_focus.hpp"
#include "doc/history.hpp"
#include "editor/view_state.hpp"
#include "settings/changes.hpp"
#include "settings/store.hpp"
#include "settings/widgets_ui.hpp"
#include "spelling/aspell_run.hpp"
#include "spelling/spell_check_state.hpp"
#include "view/fonts_ui.hpp"
#include "view/theme.hpp"
#include "view/theme_ui.hpp"

namespace penwright::spelling {

namespace {

using namespace std::chrono_literals;

constexpr float words_height = 260;
constexpr float suggestions_height = 200;
constexpr std::size_t suggestions_shown = 12;

// What the user asked for in one frame. It holds copies of the strings, because carrying it out
// erases the entry of `words` and clears the suggestions they came from.
struct SpellRequest {
  enum class Kind { find, ignore, add, replace } kind;
  std::string word;
  std::string replacement;
};

// The word as the Literal dialect reads it, matching case and whole words only.
std::optional<search::CompiledSearch> word_search(const std::string& word) {
  search::SearchQuery query;
  for (const char c : word) {
    // `^` is the escape character set below, so one inside the word is doubled to stand for
    // itself: a^b becomes a^^b.
    if (c == '^') query.pattern += '^';
    query.pattern += c;
  }
  query.escape_char = U'^';
  query.match_case = true;
  query.whole_word = true;
  query.dialect = search::Dialect::Literal;
  auto compiled = search::compile_query(query, {});
  if (!compiled) return std::nullopt;
  return std::move(*compiled);
}

void take_result(SpellCheckState& state) {
  if (!state.run) return;
  std::optional<SpellCheckResult> result = state.run->try_receive();
  if (!result) return;
  // Dropping the run ends the "Checking…" state. It comes before the test for the window, so a
  // result that finds the window closed is discarded and not polled for again.
  state.run.reset();
  if (!state.window) return;
  if (*result) {
    state.window->words = count_words(**result);
  } else {
    state.window->message = std::move(result->error());
  }
}

float list_height(std::size_t rows, float limit) {
  const float padding = 2 * ImGui::GetStyle().WindowPadding.y;
  // An empty list keeps the height of one row. With rows of 17 and a vertical padding of 8, three
  // rows take 3 * 17 + 16 = 67, and twenty would take 356 and are cut to `limit`, beyond which the
  // child scrolls.
  return std::min(limit, static_cast<float>(std::max<std::size_t>(rows, 1)) * ImGui::GetTextLineHeightWithSpacing() + padding);
}

// Enter on the focused item counts as a click on it.
bool chosen(bool clicked, bool enter) { return clicked || (enter && ImGui::IsItemFocused()); }

std::optional<SpellRequest> words_column(SpellCheck& check, bool enter, brisa::ui::Ui& ui) {
  std::optional<SpellRequest> request;
  ImGui::BeginChild("words", ImVec2(0, list_height(check.words.size(), words_height)), true,
                    ImGuiWindowFlags_NavFlattened);
  // With nothing selected the first row is the one Tab can reach, so the list always has a way in.
  const std::size_t tab_stop = check.selected.value_or(0);
  for (std::size_t i = 0; i < check.words.size(); ++i) {
    const auto& [word, count] = check.words[i];
    ImGui::PushID(static_cast<int>(i));
    // Tab leaves the list for the chosen word's actions rather than walking every row.
    ImGui::PushItemFlag(ImGuiItemFlags_NoTabStop, i != tab_stop);
    if (check.focus_list && i == tab_stop) {
      app::take_keyboard_here(ui);
      check.focus_list = false;
    }
    const std::string label = fmt::format("{}  \u00d7{}", word, count);
    // The row is drawn as an argument, before the body of `chosen` runs, so `IsItemFocused` there
    // asks about this very row.
    if (chosen(ImGui::Selectable(label.c_str(), check.selected == i), enter)) {
      check.selected = i;
      // This runs aspell on the calling thread and the frame waits for it, so it is done on a
      // choice and not once per frame.
      check.suggestions = suggest_words(word);
      request = SpellRequest{SpellRequest::Kind::find, word, {}};
    }
    ImGui::PopItemFlag();
    ImGui::PopID();
  }
  ImGui::EndChild();
  return request;
}

// Needs `check.selected` to be set and within `words`; `window_body` tests both before the call.
// The list is not changed here, so `word` stays a valid reference throughout.
std::optional<SpellRequest> actions_column(const SpellCheck& check, bool enter) {
  std::optional<SpellRequest> request;
  const std::string& word = check.words[*check.selected].first;
  ImGui::TextUnformatted(word.c_str());
  if (chosen(ImGui::Button("Ignore"), enter)) request = SpellRequest{SpellRequest::Kind::ignore, word, {}};
  ImGui::SameLine();
  if (chosen(ImGui::Button("Add to dictionary"), enter)) request = SpellRequest{SpellRequest::Kind::add, word, {}};
  settings::muted_text("Replace everywhere with:", view::fonts::note());
  const std::size_t shown = std::min(check.suggestions.size(), suggestions_shown);
  ImGui::BeginChild("sugg", ImVec2(0, list_height(shown, suggestions_height)), true, ImGuiWindowFlags_NavFlattened);
  for (std::size_t i = 0; i < shown; ++i) {
    // The index keeps the ids of the rows apart even if two suggestions read the same.
    ImGui::PushID(static_cast<int>(i));
    if (chosen(ImGui::Selectable(check.suggestions[i].c_str()), enter))
      request = SpellRequest{SpellRequest::Kind::replace, word, check.suggestions[i]};
    ImGui::PopID();
  }
  ImGui::EndChild();
  return request;
}

std::optional<SpellRequest> window_body(SpellCheck& check, bool checking, bool enter, brisa::ui::Ui& ui) {
  if (checking) settings::spinner_line("Checking\u2026", ImGui::GetTime());
  if (check.message) {
    ImGui::PushStyleColor(ImGuiCol_Text, view::to_imgui_colour(view::active_palette().error_text));
    ImGui::TextWrapped("%s", check.message->c_str());
    ImGui::PopStyleColor();
  }
  // Shown only after a check that ended without an error. A list emptied by Ignore, Add or Replace
  // brings up the same line.
  if (!checking && !check.message && check.words.empty()) ImGui::TextUnformatted("No misspellings found.");
  std::optional<SpellRequest> request;
  if (!check.words.empty() && ImGui::BeginTable("spell-columns", 2, ImGuiTableFlags_SizingStretchSame)) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    request = words_column(check, enter, ui);
    ImGui::TableNextColumn();
    // The selection is tested after the left column is drawn, which may just have changed it, so
    // the actions belong to the new row in the same frame. An action takes precedence over a find.
    if (check.selected && *check.selected < check.words.size())
      if (auto action = actions_column(check, enter)) request = std::move(action);
    ImGui::EndTable();
  }
  return request;
}

// Find: the next whole-word occurrence after the primary selection, else the first one.
void find_word(app::App& app, const std::string& word) {
  const auto dv = app::active_document_view(app);
  const auto search = word_search(word);
  if (!dv || !search) return;
  doc::Document& document = dv->entry.document;
  const std::string text = document.text.to_string();
  // Starting at the end of the selection makes a repeated find move on: in "teh cat teh" with 0 to
  // 3 selected, the search starts at byte 3 and finds 8 to 11.
  const std::size_t from = document.text.char_to_byte(editor::primary_selection(dv->view).end());
  search::FoundMatch found = search::find_first_from(*search, text, from);
  // A search that reached the end without a match starts over at the top, which also covers a word
  // before or inside the selection. One that failed is not repeated.
  if (found && !*found) found = search::find_first_from(*search, text, 0);
  if (!found || !*found) return;
  // Matches are byte offsets and selections are character offsets. In "é teh" the match is bytes 3
  // to 6 but characters 2 to 5, since é takes two bytes.
  editor::set_selection(dv->view, document.text.byte_to_char((*found)->start), document.text.byte_to_char((*found)->end));
}

void replace_word(app::App& app, const std::string& word, const std::string& replacement) {
  const auto dv = app::active_document_view(app);
  const auto search = word_search(word);
  if (!dv || !search) return;
  doc::Document& document = dv->entry.document;
  const std::string text = document.text.to_string();
  const search::FoundMatches found = search::find_in_range(*search, text, 0, text.size());
  // The text may have been edited since the check, so the word can be gone; the document and its
  // history then stay untouched.
  if (found.matches.empty()) return;
  std::vector<doc::Selection> ranges;
  ranges.reserve(found.matches.size());
  for (std::size_t i = 0; i < found.matches.size(); ++i) {
    const search::MatchSpan span = found.matches.span(i);
    ranges.push_back({document.text.byte_to_char(span.start), document.text.byte_to_char(span.end)});
  }
  document.group_closed = true;
  // All ranges refer to the unchanged text and go in with one call, each with its own copy of the
  // replacement, so that a single undo takes every replacement back.
  const auto after = doc::replace_ranges(document, doc::TransactionKind::Standalone, ranges,
                                         std::vector<std::string>(ranges.size(), replacement));
  if (after && !after->empty()) editor::set_selections(dv->view, {after->back()});
}

void carry_out(app::App& app, SpellCheck& check, const SpellRequest& request) {
  // Find keeps the list and its selection. The other kinds drop the word's entry, and a
  // replacement does so even if the document no longer holds the word.
  if (request.kind == SpellRequest::Kind::find) return find_word(app, request.word);
  std::erase_if(check.words, [&](const auto& entry) { return entry.first == request.word; });
  // Erasing shifts the rows behind the entry, so the old index would name another word and the
  // suggestions would belong to none.
  check.selected.reset();
  check.suggestions.clear();
  check.focus_list = true;
  if (request.kind == SpellRequest::Kind::add) settings::add_personal_word(*app.settings, request.word);
  if (request.kind == SpellRequest::Kind::replace) replace_word(app, request.word, request.replacement);
}

}  // namespace

bool start_spell_check_command(app::App& app) {
  const auto dv = app::active_document_view(app);
  if (!dv) return false;
  const doc::Document& document = dv->entry.document;
  const doc::Selection primary = editor::primary_selection(dv->view);
  std::string text = primary.start() == primary.end() ? document.text.to_string()
                                                       : doc::text_of_range(document, primary.start(), primary.end());
  SpellCheckState& state = *app.spell_check;
  // The assignment below evaluates its right side first, so without this reset the new check would
  // start before the old one was told to stop.
  state.run.reset();
  state.run = start_spell_check(std::move(text), app.settings->prefs.editor.personal_words, state.repaint);
  state.window = SpellCheck{};
  return true;
}

void show_spell_check_window(app::App& app, brisa::ui::Ui& ui) {
  SpellCheckState& state = *app.spell_check;
  // Taken before `checking` is read, so the frame in which a result arrives already shows the
  // words and no spinner.
  take_result(state);
  if (!state.window) return;
  SpellCheck& check = *state.window;
  const bool checking = state.run.has_value();
  // The result is polled, so frames must keep coming without input; this also turns the spinner.
  if (checking) ui.repaint().request_repaint_after(50ms);

  bool open = true;
  std::optional<SpellRequest> request;
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(460, 380), ImGuiCond_FirstUseEver);
  if (ImGui::Begin("Spell Check", &open, ImGuiWindowFlags_NoSavedSettings)) {
    app::describe_floating_window(ui, "Spell Check");
    const app::WindowKey key = app::window_key();
    request = window_body(check, checking, key == app::WindowKey::enter, ui);
  }
  // ImGui requires `End` even when `Begin` returned false.
  ImGui::End();
  // Waits until the window is drawn, because it erases from the list the columns walk. It must
  // also precede the reset below, as `check` refers into `state.window`.
  if (request) carry_out(app, check, *request);
  if (!open) {
    state.window.reset();
    state.run.reset();
    app::focus_active_editor(app, ui);
  }
}

void end_spell_checks(app::App& app) {
  SpellCheckState& state = *app.spell_check;
  // A plain reset only sets the stop flag. At exit the program also gives aspell's group up to
  // half a second to end, while the run can still name the group.
  if (state.run) end_spell_check(*state.run, 500ms);
  state.run.reset();
}

}  // namespace penwright::spelling
