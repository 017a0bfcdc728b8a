/*
 * Collects the results of the background formatter and Tidy runs, and draws the formatters and
 * validator windows. show_html_tool_windows is the entry for a frame: it polls without blocking,
 * applies or reports what has arrived, then draws whatever is open. The state lives in
 * app.web_tools, where the commands put the runs, and a filled slot means a run or a window is
 * still alive. Jumps and focus changes wait until a window's drawing has ended. end_html_tool_runs
 * stops what is still running.
 */
#include "web_tools/web_tools_windows.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <map>
#include <string>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/editor_focus.hpp"
#include "automation_ui/runs/tool_runs.hpp"
#include "doc/history.hpp"
#include "editor/tab.hpp"
#include "extras/external_run.hpp"
#include "lang/language.hpp"
#include "settings/changes.hpp"
#include "settings/store.hpp"
#include "view/theme.hpp"
#include "view/theme_ui.hpp"
#include "web_tools/tidy_report.hpp"
#include "web_tools/web_tools_state.hpp"
#include "workspace/output_panel.hpp"

namespace penwright::web_tools {
namespace {

constexpr float kFormattersHeight = 640;  // the Source Code Formatters window's first height
constexpr float kFormattersMargin = 20;   // kept free above and below it on a short screen

void small_text(std::string_view text, view::Rgba colour) {
  // The scale is relative to the font's own size: a 23 pixel font gets 0.5 and shows at 11.5. It
  // stays set on the window, hence the reset to 1 below.
  ImGui::SetWindowFontScale(11.5f / ImGui::GetFont()->FontSize);
  ImGui::PushStyleColor(ImGuiCol_Text, view::to_imgui_colour(colour));
  // The length is passed along because a string_view need not end in a null, and the fixed format
  // keeps a percent sign in the text literal.
  ImGui::TextWrapped("%.*s", static_cast<int>(text.size()), text.data());
  ImGui::PopStyleColor();
  ImGui::SetWindowFontScale(1.0f);
}

// Records the last item for assistive technology and for tests that look controls up by label.
void describe_last(brisa::ui::Ui& ui, const char* role, std::string_view label, std::string value = {}) {
  // The ImGui calls here ask about the item submitted last, so describe_last must directly follow
  // its control.
  ui.note_last_item();
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ui.describe({ImGui::GetItemID(), role, std::string(label), std::move(value), true, {min.x, min.y, max.x, max.y}});
}

// The formatter's text for the range, or why the document stays as it is.
void apply_formatted(app::App& app, const FormatterJob& job, std::string output) {
  const std::string name = formatter_name(job.command_line);
  const auto found = app.documents->find(job.document_id);
  // The selection may have been made backwards, so the anchor can lie after the head.
  const std::uint64_t start = std::min(job.anchor, job.head), end = std::max(job.anchor, job.head);
  // The length is checked before the range is read, so the range lies inside the document from
  // here on.
  if (found == app.documents->end() || found->second.document.read_only || doc::char_count(found->second.document) < end)
    return app::information(app, fmt::format("{} made no changes", name));
  doc::Document& document = found->second.document;
  // Whatever was typed meanwhile counts more than the reformatted old text.
  if (document.revision != job.revision)
    return app::problem(app, fmt::format("The text changed while {} ran; it was not reformatted", name));
  if (job.drop_declaration) output = extras::without_added_declaration(std::move(output));
  const std::string current = doc::text_of_range(document, start, end);
  // A formatter often ends its output with a line break, which would split the line when the range
  // stops inside it. With "xa" of "xabc" selected, the output "XA\n" goes in as "XA" and the line
  // becomes "XAbc". A range that ends with a break or at the document's end keeps the output as it
  // is.
  if (!current.ends_with('\n') && !current.ends_with('\r') && end != doc::char_count(document))
    while (output.ends_with('\n') || output.ends_with('\r')) output.pop_back();
  if (output == current) return app::information(app, fmt::format("{} made no changes", name));
  document.group_closed = true;
  std::vector<std::string> texts;
  texts.push_back(std::move(output));
  if (!doc::replace_ranges(document, doc::TransactionKind::Standalone, {{start, end}}, std::move(texts)))
    return app::information(app, fmt::format("{} made no changes", name));
  // The new text may be shorter, so selections in all panes showing this document are held to its
  // new length, not just those of the active one.
  const std::uint64_t limit = doc::char_count(document);
  for (editor::Tab& tab : *app.tabs)
    if (tab.document_id == job.document_id)
      for (editor::EditorView& pane : tab.panes) editor::clamp_selections(pane, limit);
  app::information(app, fmt::format("Formatted with {}", name));
}

// Polls once per frame. An outer empty result means the program is still running; the inner one
// holds either the output or the error text.
void collect_formatter_result(app::App& app) {
  std::optional<FormatterJob>& slot = app.web_tools->formatter_job;
  if (!slot) return;
  std::optional<ToolResult> result = slot->run.try_receive();
  if (!result) return;
  const FormatterJob job = std::move(*slot);
  // The slot is emptied before the result is handled, so a result is applied once and the tool no
  // longer counts as running.
  slot.reset();
  if (*result) return apply_formatted(app, job, std::move(**result));
  workspace::OutputPanel& panel = *app.output_panel;
  workspace::start_output(panel, fmt::format("Source Code Formatter \u2014 {}", job.command_line));
  // The panel gets the error text for both kinds of failure; only the status and the formatters
  // window differ below.
  automation_ui::append_output_text(panel, result->error(), true);
  const std::string name = formatter_name(job.command_line);
  // A program that never ran reported nothing: the status says it is missing, and the formatters
  // window is there to name another.
  if (extras::is_not_started_text(result->error(), name)) {
    app.web_tools->formatters_open = true;
    return app::problem(app, result->error());
  }
  app::problem(app, fmt::format("{} reported a problem; the text is unchanged", name));
}

// Adds Tidy's findings to the built-in ones when its report arrives. If Tidy fails, the reason
// becomes the note and the built-in findings stay listed.
void collect_tidy_report(HtmlValidatorState& state) {
  if (!state.tidy) return;
  std::optional<ToolResult> result = state.tidy->try_receive();
  if (!result) return;
  state.tidy.reset();
  if (!*result) {
    state.note = result->error();
    return;
  }
  HtmlCheck tidy = parse_tidy_report(**result);
  // Once set by either source, the flag stays set.
  state.capped = state.capped || tidy.capped;
  merge_findings(state.findings, std::move(tidy.findings));
}

// The finding's character in the document: its line's start plus its column, counted from the
// selection's start on the first line, held inside that line.
std::uint64_t finding_char(const doc::Document& document, const HtmlValidatorState& state, const HtmlFinding& finding) {
  const std::uint64_t line = state.first_line + finding.line - 1;
  const std::uint64_t line_start = finding.line == 1 ? state.start_char : doc::line_start_char(document, line);
  const std::uint64_t line_end = doc::line_end_char(document, std::min(line, doc::line_count(document) - 1));
  // The document may have been edited since the check, so a column past the line's end lands on
  // the end. The inner max keeps that limit from falling before the start.
  return std::min(line_start + finding.column - 1, std::max(line_start, line_end));
}

void jump_to_finding(app::App& app, brisa::ui::Ui& ui, const HtmlValidatorState& state, const HtmlFinding& finding) {
  const auto tab = std::ranges::find(*app.tabs, state.document_id, &editor::Tab::document_id);
  const auto found = app.documents->find(state.document_id);
  // The tab may have been closed since the check; then the jump does nothing.
  if (tab == app.tabs->end() || found == app.documents->end()) return;
  // Set before go_to_char, which is given a position but no document.
  app.active_tab = static_cast<std::size_t>(tab - app.tabs->begin());
  app::go_to_char(app, finding_char(found->second.document, state, finding));
  // The window stays open but lets go of the keyboard, which a window in use would keep.
  ImGui::FocusWindow(nullptr);
  app::focus_active_editor(app, ui);
}

void show_validator(app::App& app, brisa::ui::Ui& ui) {
  std::optional<HtmlValidatorState>& slot = app.web_tools->validator;
  if (!slot) return;
  HtmlValidatorState& state = *slot;
  // Done before anything reads the list, because the merge reorders it and the row numbers used in
  // this frame must refer to one order.
  collect_tidy_report(state);
  const view::ThemePalette& palette = view::active_palette();
  const auto found = app.documents->find(state.document_id);
  const doc::Document* document = found == app.documents->end() ? nullptr : &found->second.document;
  // A jump is only noted while drawing and carried out after End, since it moves the focus away
  // from this window.
  std::optional<std::size_t> jump;
  bool open = true;
  ImGui::SetNextWindowSize(ImVec2(560, 360), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
  if (ImGui::Begin("HTML Validator###html-validator", &open, ImGuiWindowFlags_NoCollapse)) {
    app::describe_floating_window(ui, "HTML Validator");
    const app::WindowKey key = app::window_key();
    // Warnings are the remainder: 5 findings with 2 errors show 3 warnings.
    const auto errors = std::ranges::count(state.findings, true, &HtmlFinding::is_error);
    if (state.findings.empty())
      ImGui::TextUnformatted("No problems found");
    else
      ImGui::Text("%s", fmt::format("{} errors, {} warnings", errors, state.findings.size() - errors).c_str());
    if (state.tidy) {
      ImGui::SameLine();
      const char* frames = "|/-\\";
      // Eight steps a second over four characters, so one turn takes half a second: at 0.3 s, 2.4
      // is cut to 2 and shows "-".
      ImGui::Text("%c", frames[static_cast<int>(ImGui::GetTime() * 8) % 4]);
      // Without input no frame might be drawn, so the next one is asked for while Tidy runs. It
      // also lets the finished report be picked up.
      ui.repaint().request_repaint_after(std::chrono::milliseconds(120));
    }
    if (state.note) small_text(*state.note, palette.weak_text);
    small_text("Checked on this computer; nothing is sent anywhere.", palette.faint_text);
    if (state.capped) small_text("Only the first 10,000 findings are listed", palette.weak_text);
    ImGui::Separator();
    // The last argument lets a held key repeat.
    const auto pressed = [](ImGuiKey k) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(k), true); };
    const bool focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
    // While the list has the keyboard the text behind gets no keys: Enter and the arrows are the list's.
    if (const auto editor = app::active_editor_id(app); focused && editor && ui.has_focus(*editor)) ui.surrender_focus(*editor);
    if (!state.findings.empty() && focused) {
      // Both ends stop instead of wrapping round. The test adds 1 to the row rather than
      // subtracting from the size.
      if (pressed(ImGuiKey_DownArrow) && state.selected + 1 < state.findings.size()) ++state.selected, state.follow = true;
      if (pressed(ImGuiKey_UpArrow) && state.selected > 0) --state.selected, state.follow = true;
      if (key == app::WindowKey::enter) jump = state.selected;
    }
    ImGui::BeginChild("findings");
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(state.findings.size()));
    const int selected = static_cast<int>(state.selected);
    // The clipper submits just the rows in view, and a row that is not submitted can't take the
    // keyboard. The selected one is therefore forced in, as the half-open range from selected to
    // selected + 1.
    if ((state.focus || state.follow) && !state.findings.empty()) clipper.ForceDisplayRangeByIndices(selected, selected + 1);
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        const HtmlFinding& finding = state.findings[static_cast<std::size_t>(i)];
        // Several findings can share one location and so one label; the row number keeps their ids
        // apart.
        ImGui::PushID(i);
        ImGui::PushStyleColor(ImGuiCol_Text, view::to_imgui_colour(finding.is_error ? palette.error_text : palette.warning_text));
        ImGui::TextUnformatted(finding.is_error ? "Error" : "Warning");
        ImGui::PopStyleColor();
        ImGui::SameLine(70);
        // Used as it is when the document is gone: a 0-based line plus a 1-based one gives the
        // 1-based document line.
        std::uint64_t line = state.first_line + finding.line, column = finding.column;
        if (document != nullptr) {
          // The label comes from the same function as the jump, so both name the same place in the
          // current text. Character 21 on a line that starts at 16 shows as 2:6 when that is the
          // second line.
          const std::uint64_t at = finding_char(*document, state, finding);
          line = doc::char_to_line(*document, at) + 1;
          column = at - doc::line_start_char(*document, line - 1) + 1;
        }
        const std::string location = fmt::format("{}:{}", line, column);
        if (state.focus && i == selected) {
          app::take_keyboard_here(ui);
          // Cleared after one use, or the row would take the keyboard again in each frame.
          state.focus = false;
        } else if (state.follow && i == selected) {
          // Moved by Up or Down: the next key must not wait a frame, as take_keyboard_here makes it.
          ImGui::SetKeyboardFocusHere();
          ImGui::SetScrollHereY();
          state.follow = false;
        }
        // Only as wide as the location, so the message beside it is not part of the click target.
        if (ImGui::Selectable(location.c_str(), i == selected, ImGuiSelectableFlags_None,
                              ImVec2(ImGui::CalcTextSize(location.c_str()).x, 0))) {
          state.selected = static_cast<std::size_t>(i);
          jump = state.selected;
        }
        ImGui::SameLine();
        ImGui::TextUnformatted(finding.message.c_str());
        ImGui::PopID();
      }
    }
    ImGui::EndChild();
  }
  // ImGui needs End even when Begin returned false and nothing was drawn.
  ImGui::End();
  // Comes before the reset below, which destroys the state and the finding passed here.
  if (jump) jump_to_finding(app, ui, state, state.findings[*jump]);
  if (!open) {
    slot.reset();  // Tidy, if still running, stops
    if (!jump) app::focus_active_editor(app, ui);
  }
}

// Edits go to a working copy that is compared with the saved table at the end, so typing and
// Restore Defaults share one path into the settings.
void show_formatters(app::App& app, brisa::ui::Ui& ui) {
  if (!app.web_tools->formatters_open) return;
  const std::map<std::string, std::string>& saved = app.settings->prefs.formatters;
  std::map<std::string, std::string> working = saved;
  const FormatterTable defaults = default_formatters();
  bool open = true;
  // The rows scroll between the note and the button, so the button stays in the window at any
  // screen height.
  const float height = std::min(kFormattersHeight, ImGui::GetMainViewport()->WorkSize.y - 2 * kFormattersMargin);
  ImGui::SetNextWindowSize(ImVec2(520, height), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
  if (ImGui::Begin("Source Code Formatters###source-code-formatters", &open, ImGuiWindowFlags_NoCollapse)) {
    app::describe_floating_window(ui, "Source Code Formatters");
    const bool appearing = ImGui::IsWindowAppearing();
    small_text("One command per language. It receives the text on standard input and must write the result to "
               "standard output. It is run directly, without a shell.",
               view::active_palette().weak_text);
    // Room for one button row plus spacing. A negative child height tells ImGui to leave that much
    // free at the bottom.
    const float footer = ImGui::GetFrameHeightWithSpacing() + ImGui::GetStyle().ItemSpacing.y;
    // Flattened: Tab goes from the last field on to the button.
    ImGui::BeginChild("fmt-rows", ImVec2(0, -footer), false, ImGuiWindowFlags_NavFlattened);
    // Reopened, it starts at its first field, where Tab starts too.
    if (appearing) ImGui::SetScrollY(0);
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5, 3));
    if (ImGui::BeginTable("fmt", 2, ImGuiTableFlags_SizingFixedFit)) {
      for (const lang::LanguageDef& language : lang::LANGUAGES) {
        if (language.id == "text") continue;
        const std::string id(language.id);
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(language.name.data(), language.name.data() + language.name.size());
        ImGui::TableNextColumn();
        std::string field;
        // An entry of the user's wins even when it is empty, so a cleared field stays clear
        // instead of showing the default again.
        if (const auto user = working.find(id); user != working.end())
          field = user->second;
        else if (const auto builtin = defaults.find(id); builtin != defaults.end())
          field = builtin->second;
        char buffer[512];
        // One byte is kept for the closing null, so the field shows at most 511 bytes.
        const std::size_t n = std::min(field.size(), sizeof buffer - 1);
        std::copy_n(field.data(), n, buffer);
        buffer[n] = 0;
        ImGui::SetNextItemWidth(340);
        // InputText returns true only when the text was changed, so a default that is merely shown
        // does not become an entry of the user's. The "##" hides the label but keeps the id
        // distinct per language.
        if (ImGui::InputText(fmt::format("##{}", id).c_str(), buffer, sizeof buffer)) working[id] = buffer;
        describe_last(ui, "text-field", language.name, buffer);
      }
      ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    ImGui::EndChild();
    // With no entries left, the rows fall back to the defaults from the next frame; this frame's
    // rows are already drawn.
    if (ImGui::Button("Restore Defaults")) working.clear();
    describe_last(ui, "button", "Restore Defaults");
  }
  ImGui::End();
  // Compared by content, so a frame without a change writes nothing to the settings.
  if (working != saved) settings::set_formatters(*app.settings, working);
  if (!open) {
    app.web_tools->formatters_open = false;
    app::focus_active_editor(app, ui);
  }
}

}  // namespace

void show_html_tool_windows(app::App& app, brisa::ui::Ui& ui) {
  // Comes first because a formatter that could not start sets formatters_open, and the window then
  // shows in this same frame.
  collect_formatter_result(app);
  show_formatters(app, ui);
  show_validator(app, ui);
}

// Each run still awaited gets the same 500 ms grace. The slots themselves are left filled.
void end_html_tool_runs(app::App& app) {
  constexpr std::chrono::milliseconds grace{500};
  if (app.web_tools->formatter_job) app.web_tools->formatter_job->run.end_now(grace);
  if (app.web_tools->validator && app.web_tools->validator->tidy) app.web_tools->validator->tidy->end_now(grace);
}

}  // namespace penwright::web_tools
