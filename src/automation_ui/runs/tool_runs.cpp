// Collecting the external tools' output each frame, reporting how each run ended and putting its
// output where the tool says.
#include "automation_ui/runs/tool_runs.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <brisa-ui/ui.hpp>
#include <fmt/format.h>
#include <platform/process.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "automation_ui/automation_state.hpp"
#include "automation_ui/host/host_lookup.hpp"
#include "doc/history.hpp"
#include "editor/tab.hpp"
#include "editor/view_state.hpp"
#include "workspace/output_panel.hpp"

namespace penwright::automation_ui {

namespace {

using workspace::OutputLine;
using ToolResult = std::expected<automation::ToolOutcome, automation::ToolError>;

constexpr std::string_view thread_vanished_text = "the tool thread ended unexpectedly";

struct Intake {
  std::size_t lines = 0, bytes = 0;
  bool full() const { return lines >= tool_frame_lines || bytes >= tool_frame_bytes; }
};

std::string_view without_line_end(std::string_view piece) {
  while (!piece.empty() && (piece.back() == '\n' || piece.back() == '\r')) piece.remove_suffix(1);
  return piece;
}

// Cuts the complete lines off the front of `rest` while the frame has room; a line feed is looked
// for from `scan_from` on, the part before it being known to hold none.
void cut_lines(std::string& rest, std::size_t scan_from, bool problem, std::vector<OutputLine>& out, Intake& intake) {
  std::size_t begin = 0;
  while (intake.lines < tool_frame_lines) {
    const std::size_t lf = rest.find('\n', std::max(begin, scan_from));
    if (lf == std::string::npos) break;
    out.push_back({std::string(without_line_end(std::string_view(rest).substr(begin, lf + 1 - begin))), problem});
    ++intake.lines;
    begin = lf + 1;
  }
  rest.erase(0, begin);
}

// Takes what the run sent while the frame has room; the result once it has ended. `full`: the
// frame's room ran out with more perhaps waiting.
std::optional<ToolResult> take_messages(ToolRun& run, std::vector<OutputLine>& lines, bool& full) {
  Intake intake;
  // Lines an earlier frame had no room for go first; only one stream can hold such lines.
  cut_lines(run.stdout_rest, 0, false, lines, intake);
  cut_lines(run.stderr_rest, 0, true, lines, intake);
  while (!intake.full()) {
    auto message = run.messages.try_receive();
    if (!message) {
      if (!run.messages.senders_gone()) return std::nullopt;
      return std::unexpected(automation::ToolError{automation::ToolErrorKind::start_failed, std::string(thread_vanished_text)});
    }
    if (auto* done = std::get_if<tool_message::Done>(&*message)) return std::move(done->result);
    auto& piece = std::get<tool_message::Output>(*message);
    run.flow->untaken.fetch_sub(piece.text.size());
    intake.bytes += piece.text.size();
    const bool to_stderr = piece.stream == 1;
    if (!to_stderr && run.output != automation::ToolOutput::output_window) continue;  // Done carries it
    std::string& rest = to_stderr ? run.stderr_rest : run.stdout_rest;
    const std::size_t scan_from = rest.size();
    rest += piece.text;
    cut_lines(rest, scan_from, to_stderr, lines, intake);
  }
  full = true;
  return std::nullopt;
}

using app::problem;

void show_output_problem(app::App& app, std::string text) {
  app.output_panel->visible = true;
  problem(app, std::move(text));
}

std::string end_text(const automation::ToolOutcome& outcome) {
  if (outcome.killed) return "Stopped";
  if (outcome.exit_code) return fmt::format("Exit status {}", *outcome.exit_code);
  if (outcome.signal) return fmt::format("Ended by signal {}", *outcome.signal);
  return "Ended";
}

bool goes_into_document(automation::ToolOutput output) {
  using enum automation::ToolOutput;
  return output == new_document || output == replace_selection || output == insert_at_caret;
}

void deliver_new_document(app::App& app, const ToolRun& run, const std::string& output, const std::string& ended) {
  const std::size_t tab = app::new_untitled_document(app);
  app.active_tab = tab;
  editor::Tab& shown = (*app.tabs)[tab];
  doc::Document& doc = app.documents->at(shown.document_id).document;
  doc::set_text(doc, to_document_line_breaks(output, doc.line_ending), {doc::Selection{}});
  editor::EditorView& pane = editor::active_pane_mut(shown);
  editor::set_selection(pane, 0, 0);
  pane.reveal_caret = true;
  app::set_status(app, fmt::format("{}: {}", run.name, ended), app::StatusKind::Information);
}

void deliver_into_target(app::App& app, const ToolRun& run, const std::string& output, const std::string& ended) {
  const auto shows = [&](const editor::Tab& tab) { return run.target && tab.document_id == *run.target; };
  const auto tab = std::ranges::find_if(*app.tabs, shows);
  const auto entry = run.target ? app.documents->find(*run.target) : app.documents->end();
  if (tab == app.tabs->end() || entry == app.documents->end()) {
    problem(app, fmt::format("{}: the target document was closed; the output is in the Output panel", run.name));
    append_output_text(*app.output_panel, output, false);
    return;
  }
  doc::Document& doc = entry->second.document;
  editor::EditorView& pane = editor::active_pane_mut(*tab);
  const doc::Selection primary = editor::primary_selection(pane);
  const doc::Selection range = run.output == automation::ToolOutput::replace_selection
                                   ? doc::Selection{primary.start(), primary.end()}
                                   : doc::Selection{primary.head, primary.head};
  doc.group_closed = true;
  const auto carets = doc::replace_ranges(doc, doc::TransactionKind::Standalone, {range},
                                          {to_document_line_breaks(output, doc.line_ending)});
  if (!carets) {
    problem(app, fmt::format("{}: the document is read-only", run.name));
    return;
  }
  editor::set_selections(pane, *carets);
  app::set_status(app, fmt::format("{}: {}", run.name, ended), app::StatusKind::Information);
}

void report_outcome(app::App& app, const ToolRun& run, const automation::ToolOutcome& outcome) {
  workspace::OutputPanel& panel = *app.output_panel;
  const bool cut = outcome.stdout_cut || outcome.stderr_cut;
  if (cut) workspace::append_output_line(panel, fmt::format("{}: output beyond 64 MiB was not kept", run.name), true);
  const std::string ended = end_text(outcome);
  const bool success = outcome.exit_code == 0;
  workspace::append_output_line(panel, ended, !success);
  const bool streamed = run.output == automation::ToolOutput::output_window;
  if (success && outcome.stdout_cut && goes_into_document(run.output)) {
    append_output_text(panel, outcome.stdout_text, false);
    show_output_problem(app, fmt::format("{}: the output is larger than 64 MiB; nothing was inserted", run.name));
    return;
  }
  if (!success) {
    if (!streamed) append_output_text(panel, outcome.stdout_text, false);
    show_output_problem(app, fmt::format("{}: {}", run.name, ended));
    return;
  }
  switch (run.output) {
    case automation::ToolOutput::replace_selection:
    case automation::ToolOutput::insert_at_caret: deliver_into_target(app, run, outcome.stdout_text, ended); break;
    case automation::ToolOutput::new_document: deliver_new_document(app, run, outcome.stdout_text, ended); break;
    case automation::ToolOutput::discard:
    case automation::ToolOutput::output_window:
      app::set_status(app, fmt::format("{}: {}", run.name, ended), app::StatusKind::Information);
      break;
  }
}

void report_result(app::App& app, const ToolRun& run, const ToolResult& result) {
  if (!result) {
    std::string text = fmt::format("{}: {}", run.name, automation::format_tool_error(result.error()));
    workspace::append_output_line(*app.output_panel, text, true);
    show_output_problem(app, std::move(text));
    return;
  }
  report_outcome(app, run, *result);
}

}  // namespace

void append_output_text(workspace::OutputPanel& panel, std::string_view text, bool problem) {
  std::vector<std::string_view> lines;
  for (std::size_t begin = 0; begin < text.size();) {
    const std::size_t lf = text.find('\n', begin);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    lines.push_back(without_line_end(text.substr(begin, end - begin)));
    begin = end;
  }
  // Appending line by line would trim the oldest lines each time the limit is passed; only what
  // survives that is built.
  const std::size_t total = panel.lines.size() + lines.size();
  std::size_t kept = total;
  if (total > workspace::output_line_limit)
    kept = workspace::output_line_limit - workspace::output_trim_lines + 1 +
           (total - workspace::output_line_limit - 1) % workspace::output_trim_lines;
  const std::size_t new_kept = std::min(kept, lines.size());
  const std::size_t old_kept = kept - new_kept;
  panel.lines.erase(panel.lines.begin(), panel.lines.end() - static_cast<std::ptrdiff_t>(old_kept));
  for (std::size_t i = lines.size() - new_kept; i < lines.size(); ++i) panel.lines.push_back({std::string(lines[i]), problem});
}

void collect_tool_output(app::App& app) {
  AutomationState& a = *app.automation;
  bool full = false;
  for (std::size_t i = 0; i < a.tool_runs.size();) {
    ToolRun& run = a.tool_runs[i];
    std::vector<OutputLine> lines;
    const std::optional<ToolResult> result = take_messages(run, lines, full);
    if (result) {
      if (!run.stdout_rest.empty()) lines.push_back({std::exchange(run.stdout_rest, {}), false});
      if (!run.stderr_rest.empty()) lines.push_back({std::exchange(run.stderr_rest, {}), true});
    }
    for (OutputLine& line : lines) workspace::append_output_line(*app.output_panel, std::move(line.text), line.problem);
    if (!result) {
      ++i;
      continue;
    }
    const ToolRun ended = std::move(run);
    a.tool_runs.erase(a.tool_runs.begin() + static_cast<std::ptrdiff_t>(i));
    report_result(app, ended, *result);
  }
  if (!a.gui_context || a.tool_runs.empty()) return;
  brisa::ui::RepaintScheduler& repaint = a.gui_context->ui->repaint();
  if (full) repaint.request_repaint();  // the rest of the output comes next frame
  else repaint.request_repaint_after(tool_repaint_delay);
}

void stop_tool_runs(app::App& app) {
  for (ToolRun& run : app.automation->tool_runs) run.stop->store(true);
}

void end_tool_runs(app::App& app) {
  std::vector<int> groups;
  for (ToolRun& run : app.automation->tool_runs) {
    run.stop->store(true);
    if (const int group = run.flow->group.load(); group > 0) groups.push_back(group);
  }
  platform::end_process_groups(groups, tool_exit_grace);
}

}  // namespace penwright::automation_ui
