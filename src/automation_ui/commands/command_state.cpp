// The automation commands' state: computed from the context each time, without allocating.
#include "automation_ui/commands/command_state.hpp"

#include <algorithm>
#include <array>

namespace penwright::automation_ui {

namespace {

// Each command names one of these rules in the table below, and enabled_now works it out against
// the current facts on every query, so nothing here is cached. A new rule needs its own case
// there, or commands using it stay disabled.
enum class Enabled : std::uint8_t {
  Always,
  Idle,                   // no recording and no macro run
  NoRunAndMacros,         // no macro run, and macros loaded
  NoRun,
  IdleAndMacros,
  Recording,
  DocumentIdleAndMacros,  // a document is active, idle, and macros loaded
  Document,
  Selection,              // the active pane has a non-empty selection
  Project,
  ScriptStart,            // a document is active, no script runs or is being polled
  TemplateInsert,         // a writable document shown as text
};

// Which fact supplies a command's check mark. Commands that share a value, such as the two
// script-list entries, always show the same mark.
enum class Checked : std::uint8_t {
  None,
  ShowPostRecord,
  WarnUnsaved,
  ScriptList,
  MacroList,
  TemplateList,
  TbMacros,
  TbScripting,
  TbTools,
  TbUserTools,
};

// Ties a command id to its two rules; a row that leaves out the last field has no check mark.
struct Row {
  std::string_view id;
  Enabled enabled;
  Checked checked = Checked::None;
};

// The array's size is fixed by automation_command_count: an extra row does not compile, but a
// missing one leaves a blank row with an empty id and the rule Always. Change the count together
// with the rows.
constexpr std::array<Row, automation_command_count> rows{{
    {"tools.macro.load", Enabled::Idle},
    {"tools.macro.load-and-append-to-existing", Enabled::Idle},
    {"tools.macro.save-all", Enabled::NoRunAndMacros},
    {"tools.macro.quick-record", Enabled::Idle},
    {"tools.macro.set-auto-load", Enabled::Always},
    {"tools.macro.set-macro-for-file-load-save", Enabled::Always},
    {"tools.macro.edit-macro", Enabled::NoRun},
    {"tools.macro.unload-all", Enabled::IdleAndMacros},
    {"tools.macro.delete-macro-modify-properties", Enabled::NoRunAndMacros},
    {"tools.macro.record", Enabled::Idle},
    {"tools.macro.stop-recording", Enabled::Recording},
    {"tools.macro.play-again", Enabled::DocumentIdleAndMacros},
    {"tools.macro.play-any-multiple-times", Enabled::DocumentIdleAndMacros},
    {"tools.macro.show-post-macro-record-options", Enabled::Always, Checked::ShowPostRecord},
    {"tools.macro.warn-on-exit-if-macro-not-saved", Enabled::Always, Checked::WarnUnsaved},
    {"tools.scripting.scripts", Enabled::Always},
    {"tools.scripting.script-list", Enabled::Always, Checked::ScriptList},
    {"tools.shell.run-script", Enabled::Document},
    {"tools.shell.run-script-selection", Enabled::Selection},
    {"tools.tool-configuration", Enabled::Always},
    {"tools.project-tool-configuration", Enabled::Project},
    {"tools.display-modify-templates", Enabled::Always},
    {"tools.run-active-script", Enabled::ScriptStart},
    {"tools.number-converter", Enabled::Always},
    {"tools.uuid-generator", Enabled::Always},
    {"edit.insert-template.named-templates", Enabled::TemplateInsert},
    {"edit.insert-template.modify-templates", Enabled::Always},
    {"view.toolbars-windows.script-list", Enabled::Always, Checked::ScriptList},
    {"view.toolbars-windows.macro-list", Enabled::Always, Checked::MacroList},
    {"view.toolbars-windows.template-list", Enabled::Always, Checked::TemplateList},
    {"view.toolbars-windows.toolbars.macros", Enabled::Always, Checked::TbMacros},
    {"view.toolbars-windows.toolbars.scripting", Enabled::Always, Checked::TbScripting},
    {"view.toolbars-windows.toolbars.tools", Enabled::Always, Checked::TbTools},
    {"view.toolbars-windows.toolbars.user-tools", Enabled::Always, Checked::TbUserTools},
}};

// Reduces the context to a tab, a document entry and two macro flags, then applies the one rule
// asked for.
bool enabled_now(Enabled rule, const commands::CommandContext& c) {
  const commands::AutomationFacts& f = c.automation;
  // Null when the index is out of range, as with no tabs open (0 < 0 fails).
  const editor::Tab* tab = c.active_tab < c.tabs.size() ? &c.tabs[c.active_tab] : nullptr;
  // The entry counts only if its id matches the active tab's document; otherwise the document
  // rules see none. Testing `tab` first keeps the later dereferences valid.
  const commands::DocumentFacts* entry =
      tab && c.active_document && c.active_document->document->id == tab->document_id ? c.active_document : nullptr;
  const bool idle = !f.recording && !f.macro_run;
  const bool loaded = f.macros > 0;
  switch (rule) {
    case Enabled::Always: return true;
    case Enabled::Idle: return idle;
    case Enabled::NoRunAndMacros: return !f.macro_run && loaded;
    case Enabled::NoRun: return !f.macro_run;
    case Enabled::IdleAndMacros: return idle && loaded;
    case Enabled::Recording: return f.recording;
    case Enabled::DocumentIdleAndMacros: return entry && idle && loaded;
    case Enabled::Document: return entry != nullptr;
    // Needs only a tab, not a matching document entry.
    case Enabled::Selection: {
      if (!tab) return false;
      const auto& selections = editor::active_pane(*tab).selections;
      // One non-empty selection among several is enough, whichever way it was made; bare carets
      // have anchor equal to head.
      return std::ranges::any_of(selections, [](const doc::Selection& s) { return s.anchor != s.head; });
    }
    case Enabled::Project: return c.project_open;
    case Enabled::ScriptStart: return entry && !f.script_run && !f.in_script_poll;
    // The null test must come first, since the other two read through the entry.
    case Enabled::TemplateInsert: return entry && !entry->document->read_only && !entry->hex;
  }
  // Reached only by a value outside the enumerators.
  return false;
}

// Gives 0 or 1 for a toggle and 2 for a command without one, so "off" stays distinct from "no
// check mark".
std::uint8_t checked_now(Checked rule, const commands::AutomationFacts& f) {
  const auto on = [](bool b) -> std::uint8_t { return b ? 1 : 0; };
  switch (rule) {
    case Checked::None: return 2;
    case Checked::ShowPostRecord: return on(f.show_post_record);
    case Checked::WarnUnsaved: return on(f.warn_unsaved);
    case Checked::ScriptList: return on(f.script_list);
    case Checked::MacroList: return on(f.macro_list);
    case Checked::TemplateList: return on(f.template_list);
    case Checked::TbMacros: return on(f.tb_macros);
    case Checked::TbScripting: return on(f.tb_scripting);
    case Checked::TbTools: return on(f.tb_tools);
    case Checked::TbUserTools: return on(f.tb_user_tools);
  }
  return 2;
}

}  // namespace

// Scans the table for an exact id; an unknown one gives {2, 2}. With three macros loaded, a
// recording in progress and no macro run, "tools.macro.save-all" gives {1, 2}, while
// "tools.macro.unload-all" gives {0, 2} because it also needs idle.
AutomationCommandState automation_command_state(const commands::CommandContext& context, std::string_view id) {
  const auto row = std::ranges::find(rows, id, &Row::id);
  if (row == rows.end()) return {};
  return {static_cast<std::uint8_t>(enabled_now(row->enabled, context) ? 1 : 0),
          checked_now(row->checked, context.automation)};
}

// Throws std::out_of_range for an index of 34 or more. The view refers to a string literal, so it
// stays valid for the whole run.
std::string_view automation_command_id(std::size_t index) { return rows.at(index).id; }

}  // namespace penwright::automation_ui
