// External tool runs requested on the UI thread: save first, ask first, the editable command line,
// terminal runs and captured runs on a thread of their own.
#include "automation_ui/runs/tool_launch.hpp"

#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <platform/process.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "automation_ui/host/app_host.hpp"
#include "automation_ui/automation_state.hpp"
#include "automation_ui/store.hpp"
#include "doc/document.hpp"
#include "editor/tab.hpp"
#include "editor/view_state.hpp"
#include "penwright-automation/tool_launch.hpp"
#include "workspace/output_panel.hpp"

namespace penwright::automation_ui {

namespace {

using Status = std::expected<void, std::string>;

const app::DocumentEntry* active_entry(const app::App& app) { return app::active_document(app); }

std::optional<std::uint64_t> active_document_id(const app::App& app) {
  // The index is checked because it can point past the last tab, for example when no tab is open;
  // callers then get no document.
  if (app.active_tab >= app.tabs->size()) return std::nullopt;
  return (*app.tabs)[app.active_tab].document_id;
}

// The line prepare_tool_launch offers for editing; none for a tool without "%modify%".
std::optional<std::string> editable_line(const automation::ToolSpec& tool) {
  // The callback notes the line and returns nothing, which cancels the preparation. The resulting
  // error is expected and dropped, so a filled `offered` is the one sign that the tool has a line
  // to edit.
  std::optional<std::string> offered;
  (void)automation::prepare_tool_launch(tool, {}, [&](const std::string& line) {
    offered = line;
    return std::optional<std::string>();
  });
  return offered;
}

std::string tool_input_text(const app::App& app, automation::ToolInput input) {
  const app::DocumentEntry* entry = active_entry(app);
  // An empty text stands for both cases here. The caller keeps them apart by not asking at all
  // when the tool takes no input.
  if (input == automation::ToolInput::none || entry == nullptr) return {};
  const doc::Document& doc = entry->document;
  if (input == automation::ToolInput::document) return doc::text_of_range(doc, 0, doc::char_count(doc));
  // start() and end() are in text order whichever way the selection was made; for a bare caret
  // they are equal and the text is empty.
  const doc::Selection s = editor::primary_selection(editor::active_pane((*app.tabs)[app.active_tab]));
  return doc::text_of_range(doc, s.start(), s.end());
}

// The program named by TERMINAL (whole, never split into words), else the Debian alternative.
std::string terminal_program() {
  const char* value = std::getenv("TERMINAL");
  if (value == nullptr || *value == '\0') return "x-terminal-emulator";
  const std::string text(value);
  // A value that decode_tool_output would change is treated like an unset one, so it is not run
  // under an altered name.
  return automation::decode_tool_output(text) == text ? text : "x-terminal-emulator";
}

Status start_in_terminal(app::App& app, const automation::ToolSpec& tool, const automation::ToolLaunch& launch) {
  platform::ChildSpec spec;
  spec.program = terminal_program();
  // Program and arguments follow `-e` as separate elements, so no quoting is needed: `/bin/sh -c
  // "echo hi"` becomes -e, /bin/sh, -c and `echo hi`.
  spec.args = {"-e", launch.program};
  spec.args.insert(spec.args.end(), launch.args.begin(), launch.args.end());
  spec.working_dir = launch.working_dir;
  // All three streams are inherited, so nothing is captured, and the tool's input and output
  // settings play no part in a terminal run.
  spec.input = spec.output = spec.error = platform::ChildStream::inherit;
  auto child = platform::start_child(spec);
  if (!child) return std::unexpected(fmt::format("Could not start a terminal ({}): {}", spec.program,
                                                 std::strerror(child.error())));
  // The terminal may stay open for long, so the UI thread does not wait for it. No ToolRun is made
  // either, so stopping runs through tool_runs does not reach it.
  std::move(*child).reap_later();
  app::set_status(app, fmt::format("Started {} in a terminal", tool.name), app::StatusKind::Information);
  return {};
}

Status start_captured(app::App& app, const automation::ToolSpec& tool, automation::ToolLaunch launch,
                      std::optional<std::string> input) {
  AutomationState& a = *app.automation;
  std::string heading = fmt::format("{}: {}", tool.name, launch.program);
  for (const std::string& arg : launch.args) heading += " " + arg;
  // The panel gets its new heading before the thread starts, so the heading stays even when the
  // thread cannot be created.
  workspace::start_output(*app.output_panel, std::move(heading));
  auto [sender, receiver] = platform::make_channel<ToolMessage>();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto flow = std::make_shared<ToolFlow>();
  // The job gets its own references to `stop` and `flow`; the originals are moved into the ToolRun
  // below, so both sides share the same objects for as long as either needs them.
  ToolJob job{std::move(sender), std::move(launch), std::move(input), stop, flow, a.wake_window};
  try {
    // Nobody joins this thread. It owns everything it needs through the job, and its end is known
    // from Done or from the closed channel.
    std::thread(run_tool_job, std::move(job)).detach();
  } catch (const std::system_error& e) {
    // The thread constructor throws when the system has no thread to give. No run has been listed
    // by then, so none is left without a job.
    return std::unexpected(fmt::format("Could not start {}: {}", tool.name, e.code().message()));
  }
  // The active document is recorded now, so the output goes there even if another tab is active at
  // the end. Messages sent before this line wait in the channel.
  a.tool_runs.push_back(
      ToolRun{active_document_id(app), std::move(receiver), tool.name, {}, {}, std::move(stop), tool.output, std::move(flow)});
  return {};
}

}  // namespace

std::expected<void, std::string> continue_tool_launch(app::App& app, brisa::ui::Ui& ui,
                                                      const automation::ToolSpec& tool) {
  // A tool with an editable line stops here with success and no run; the launch goes on when
  // start_tool_with_command_line is called with the edited line.
  if (auto line = editable_line(tool)) {
    app.automation->tool_confirmation = ToolConfirmation{tool, std::move(line)};
    return {};
  }
  return start_tool_with_command_line(app, ui, tool, std::nullopt);
}

std::expected<void, std::string> start_tool_with_command_line(app::App& app, brisa::ui::Ui&,
                                                              const automation::ToolSpec& tool,
                                                              std::optional<std::string> edited_line) {
  automation::ToolContext context;
  if (const app::DocumentEntry* entry = active_entry(app)) context.document_path = entry->document.path;
  context.project_path = open_project_file(app);
  // The offered line is ignored and the edited one returned. No edited line cancels a tool that
  // has "%modify%" and makes no difference to others, since they do not ask.
  auto launch = automation::prepare_tool_launch(tool, context, [&](const std::string&) { return edited_line; });
  if (!launch) return std::unexpected(fmt::format("{}: {}", tool.name, automation::format_tool_error(launch.error())));
  if (tool.terminal) return start_in_terminal(app, tool, *launch);
  std::optional<std::string> input;
  // The optional stays unset just when the tool takes no input, and it then reads /dev/null. An
  // empty document or selection still gives a set, empty input.
  if (tool.input != automation::ToolInput::none) input = tool_input_text(app, tool.input);
  return start_captured(app, tool, std::move(*launch), std::move(input));
}

automation::HostStatus request_tool_run(app::App& app, brisa::ui::Ui& ui, const automation::ToolSpec& tool) {
  if (tool.save_before) {
    const auto id = active_document_id(app);
    if (!id) return std::unexpected(fmt::format("{} needs a saved document", tool.name));
    const auto it = app.documents->find(*id);
    // An untitled document needs saving even when unmodified, as it has no file the tool could
    // read. An id without an entry is handled like an unsaved one.
    const bool needs_save = it == app.documents->end() || app::document_is_modified(it->second) ||
                            !it->second.document.path;
    if (needs_save && !app::save_or_save_as(app, *id))
      return std::unexpected(fmt::format("{} was not started: the document could not be saved", tool.name));
  }
  if (tool.prompt_before) {
    // Asking comes after saving, so the document may have been written even if the user then
    // declines. Success here means that a question is waiting, not that a tool runs.
    app.automation->tool_confirmation = ToolConfirmation{tool, std::nullopt};
    return {};
  }
  return continue_tool_launch(app, ui, tool);
}

automation::ToolSpec shell_tool(bool selection) {
  automation::ToolSpec tool;
  tool.name = selection ? "Shell (selection)" : "Shell";
  tool.command = "/bin/sh";
  // With `-s` the shell reads its script from standard input, which is where the document or
  // selection text is sent; the script never has to be quoted or put in a file.
  tool.args = "-s";
  tool.mode = automation::ToolMode::shell;
  tool.input = selection ? automation::ToolInput::selection : automation::ToolInput::document;
  tool.output = automation::ToolOutput::output_window;
  return tool;
}

commands::DispatchResult run_tool_slot(app::App& app, brisa::ui::Ui& ui, bool project, std::size_t index) {
  load_automation_files(app);
  const AutomationState& a = *app.automation;
  const std::vector<automation::ToolSpec>& list = project ? a.project_tools.tools : a.stored.tools.tools;
  // An index past the end is refused without setting a status, unlike a failed launch, whose error
  // is shown below.
  if (index >= list.size()) return commands::DispatchResult::Refused;
  // The tool is copied out of the list, so the request does not depend on the list staying
  // unchanged while it saves or asks.
  const automation::ToolSpec tool = list[index];
  if (auto started = request_tool_run(app, ui, tool); !started) {
    app::set_status(app, std::move(started.error()), app::StatusKind::Problem);
    return commands::DispatchResult::Refused;
  }
  return commands::DispatchResult::Done;
}

}  // namespace penwright::automation_ui
