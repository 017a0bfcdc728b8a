// The automation toolbar and the lists panel, and the actions their clicks record.
#include "automation_ui/windows/automation_bars.hpp"

#include <algorithm>
#include <array>

#include <brisa-ui/split_handle.hpp>
#include <brisa-ui/ui.hpp>
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/app.hpp"
#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/editor_focus.hpp"
#include "automation_ui/templates/template_scope.hpp"
#include "automation_ui/automation_state.hpp"
#include "automation_ui/windows/automation_widgets.hpp"
#include "automation_ui/commands/command_state.hpp"
#include "automation_ui/commands/macro_ops.hpp"
#include "automation_ui/runs/macro_runs.hpp"
#include "automation_ui/runs/script_run.hpp"
#include "automation_ui/store.hpp"
#include "commands/command_context.hpp"
#include "commands/dispatcher.hpp"
#include "commands/dispatcher_seams.hpp"
#include "icons/buttons.hpp"
#include "penwright-automation/macro_text.hpp"
#include "view/fonts_ui.hpp"
#include "view/theme.hpp"
#include "view/theme_ui.hpp"

namespace penwright::automation_ui {
namespace {

using namespace bar_action;

// Draws the toolbar groups and the script, macro and template lists from the App's automation
// state, and turns clicks into actions. The drawing functions write a click into an optional that
// show_automation_bars owns; a second click in the same pass would replace the first. Once the
// panel's body has returned, the optional goes to apply_automation_bar_action, so an action that
// changes scripts, macros or tools cannot do so under a loop still reading them. The toolbar and
// the lists have separate optionals, and the toolbar's action is applied before the lists are
// drawn.
struct CommandButton {
  std::string_view label, id;
};

// The ids must be string literals: RunCommand keeps only a view of the id, and that view is read
// after the CommandButton it came from may be gone.
constexpr std::array macro_buttons{CommandButton{"▶ Play", "tools.macro.play-again"},
                                   CommandButton{"Play…", "tools.macro.play-any-multiple-times"},
                                   CommandButton{"Edit", "tools.macro.edit-macro"}};
constexpr std::array script_buttons{CommandButton{"Run Active", "tools.run-active-script"},
                                    CommandButton{"Scripts…", "tools.scripting.scripts"}};
constexpr std::array tool_buttons{CommandButton{"Shell", "tools.shell.run-script"},
                                  CommandButton{"Tools…", "tools.tool-configuration"},
                                  CommandButton{"Templates…", "tools.display-modify-templates"},
                                  CommandButton{"UUID", "tools.uuid-generator"},
                                  CommandButton{"Numbers", "tools.number-converter"}};

constexpr float heading_size = 11.5f;

ImU32 colour(view::Rgba c) { return view::to_imgui_colour(c); }

// The toolbar's view of the App for one frame.
struct ToolbarFrame {
  app::App& app;
  brisa::ui::Ui& ui;
  const commands::CommandContext& context;
  // Refers to a local of show_automation_bars, empty until a button is clicked, so a ToolbarFrame
  // must not outlive that call.
  std::optional<AutomationAction>& action;
};

// Enabled state comes from the one context built for the whole toolbar pass. Only the id view is
// copied into the action, so a temporary CommandButton may be passed.
void command_button(ToolbarFrame& f, const CommandButton& button) {
  const AutomationCommandState state = automation_command_state(f.context, button.id);
  const std::string hover = commands::command_label(f.app, button.id);
  ImGui::SameLine();
  if (small_button(f.ui, button.label, hover, state.enabled != 0)) f.action = RunCommand{button.id};
}

// `first` is shared by the groups of one row and cleared here, so the separator line stands only
// between groups that are shown. With macros switched off, "Script" becomes the first heading and
// gets no line.
void group_heading(brisa::ui::Ui& ui, std::string_view text, bool& first) {
  if (!first) {
    ImGui::SameLine(0, 6);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float height = ImGui::GetFrameHeight();
    ImGui::GetWindowDrawList()->AddLine(at, ImVec2(at.x, at.y + height), colour(view::active_palette().separator));
    // A line in the draw list takes no room in the layout; this one-point item reserves its column
    // so that the heading starts to the right of it.
    ImGui::Dummy(ImVec2(1, height));
    ImGui::SameLine(0, 6);
  }
  first = false;
  ImGui::AlignTextToFramePadding();
  plain_label(ui, text, view::fonts::note(), colour(view::active_palette().text));
}

// The index is zero-based in the action and one-based in what the user reads: an unnamed tool at
// index 0 shows as "Tool 1" and records RunTool{project, 0}.
void tool_buttons_of(ToolbarFrame& f, const automation::ToolList& list, bool project) {
  for (std::size_t i = 0; i < list.tools.size(); ++i) {
    const automation::ToolSpec& tool = list.tools[i];
    const std::string label = tool.name.empty() ? fmt::format("Tool {}", i + 1) : tool.name;
    const std::string hover =
        fmt::format("{} tool {}: {} {}", project ? "Project" : "Global", i + 1, tool.command, tool.args);
    ImGui::SameLine();
    // Both lists count from 0 and every button here has the id "###tool", so the list and the
    // index together are needed to tell global tool 0 from project tool 0.
    ImGui::PushID(project ? "project" : "global");
    ImGui::PushID(static_cast<int>(i));
    if (small_button(f.ui, label + "###tool", hover)) f.action = RunTool{project, i};
    ImGui::PopID();
    ImGui::PopID();
  }
}

void toolbar_row(ToolbarFrame& f) {
  const AutomationState& a = *f.app.automation;
  const automation::Stored& s = a.stored;
  bool first = true;
  if (s.tb_macros) {
    group_heading(f.ui, "Macro", first);
    // One place in the row serves both states: Stop replaces Record for as long as a recording
    // exists.
    command_button(f, a.recording ? CommandButton{"■ Stop", "tools.macro.stop-recording"}
                                  : CommandButton{"● Record", "tools.macro.record"});
    for (const CommandButton& b : macro_buttons) command_button(f, b);
  }
  if (s.tb_scripting) {
    group_heading(f.ui, "Script", first);
    for (const CommandButton& b : script_buttons) command_button(f, b);
    if (a.script_run) {
      ImGui::SameLine();
      if (small_button(f.ui, "■ Stop###script-stop")) f.action = StopRuns{};
    }
  }
  if (s.tb_tools) {
    group_heading(f.ui, "Tools", first);
    for (const CommandButton& b : tool_buttons) command_button(f, b);
  }
  if (s.tb_user_tools) {
    group_heading(f.ui, "User Tools", first);
    // The placeholder needs both lists to be empty; the two calls below then draw nothing.
    if (s.tools.tools.empty() && a.project_tools.tools.empty()) {
      ImGui::SameLine();
      plain_label(f.ui, "No tools configured", view::fonts::note(), colour(view::active_palette().weak_text));
    }
    tool_buttons_of(f, s.tools, false);
    tool_buttons_of(f, a.project_tools, true);
  }
}

// ---- the lists panel

// The first `count` characters of UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t count) {
  // A byte offset that always rests on the start of a character or at the end of the text, so the
  // cut never splits a UTF-8 sequence.
  std::size_t at = 0;
  for (std::size_t n = 0; at < text.size() && n < count; ++n) {
    // Steps over the lead byte, then over continuation bytes, whose top two bits are 10. For "é!"
    // with a count of 1, `at` goes from 0 to 1 to 2 and both bytes of "é" are kept.
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return text.substr(0, at);
}

void section_header(brisa::ui::Ui& ui, std::string_view title, bool& close) {
  plain_label(ui, title, view::fonts::section());
  // Places the close button 22 points before the right edge: with the edge at 200 it starts at
  // 178. The max keeps a very narrow panel from giving a position left of the line's start, and
  // SameLine would read 0 as "right after the last item".
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - 22));
  // The title serves as id scope, so that the close buttons of the three sections do not share one
  // id.
  ImGui::PushID(title.data(), title.data() + title.size());
  icons::panel_close_button(ui, close);
  ImGui::PopID();
}

// One never-selected row with its hover text, made only while it is hovered or recorded; true on a
// double-click.
template <class HoverText>
bool hover_list_row(brisa::ui::Ui& ui, std::string_view label, std::size_t index, HoverText&& hover_text, bool strong = false) {
  // Rows may have equal labels, as two scripts can, so the index makes their ids distinct.
  ImGui::PushID(static_cast<int>(index));
  if (strong) ImGui::PushFont(view::fonts::strong());
  // The flag lets the Selectable report the second press of a double-click too; the return below
  // then drops single clicks, which do nothing.
  const bool clicked = ImGui::Selectable(std::string(label).c_str(), false, ImGuiSelectableFlags_AllowDoubleClick);
  if (strong) ImGui::PopFont();
  // Runs for each row that is laid out, since the access record takes the text as well as the
  // tooltip. Keep these lambdas cheap.
  const std::string hover = hover_text();
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", hover.c_str());
  // Id and rectangle come from ImGui's last-item data, so no other item may be submitted between
  // the Selectable and this record.
  brisa::ui::AccessNode node(ImGui::GetItemID(), "list-item", std::string(label), hover, true,
                             {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                              ImGui::GetItemRectMax().y});
  if (strong) node.tags.emplace_back("strong");
  ui.note_last_item();
  ui.describe(std::move(node));
  ImGui::PopID();
  return clicked && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
}

// Rows [0, count) of equal height, laying out only those in view.
template <class Row>
void clipped_rows(std::size_t count, Row&& row) {
  ImGuiListClipper clipper;
  // No row height is passed, so the clipper measures the first row and derives the visible range
  // from it; a row of another height would shift that range. With a count of 0, `row` is never
  // called.
  clipper.Begin(static_cast<int>(count));
  while (clipper.Step())
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) row(static_cast<std::size_t>(i));
  clipper.End();
}

// Wrapped at the panel's edge, so that no word is cut at the narrowest width.
void muted_label(brisa::ui::Ui& ui, std::string_view text) {
  // 0 stands for the right end of the content region; a negative value would turn wrapping off.
  ImGui::PushTextWrapPos(0);
  plain_label(ui, text, nullptr, colour(view::active_palette().weak_text));
  ImGui::PopTextWrapPos();
}

// The next button of a row: beside the last one while it fits in the panel, else on a new line.
void beside_if_fits(std::string_view label) {
  const ImGuiStyle& style = ImGui::GetStyle();
  // Measures only what is drawn. Without "###", find returns npos and substr keeps the whole
  // label.
  const std::string_view shown = label.substr(0, label.find("###"));
  const float width = ImGui::CalcTextSize(shown.data(), shown.data() + shown.size()).x + style.FramePadding.x * 2;
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  // Needs a preceding item to measure from. If that item ends at 150, with a spacing of 8 and a
  // right edge of 200, a button 42 wide stays on the line and one 43 wide starts a new one.
  if (ImGui::GetItemRectMax().x + style.ItemSpacing.x + width <= right) ImGui::SameLine();
}

void scripts_section(app::App& app, brisa::ui::Ui& ui, std::optional<AutomationAction>& action) {
  bool close = false;
  section_header(ui, "Scripts", close);
  const auto& scripts = app.automation->stored.scripts.scripts;
  if (scripts.empty()) muted_label(ui, "No scripts registered.");
  // No filter is applied here, so the row number is the script's index and can go into the action
  // as it is.
  clipped_rows(scripts.size(), [&](std::size_t i) {
    const automation::ScriptEntry& entry = scripts[i];
    const std::string path = entry.path.string();
    if (hover_list_row(ui, entry.label.empty() ? path : entry.label, i,
                 [&] { return fmt::format("{}\nDouble-click to run", path); }))
      action = RunScript{i};
    // Called without an id, the popup belongs to the last item, so it has to follow hover_list_row
    // directly.
    if (ImGui::BeginPopupContextItem()) {
      if (ImGui::MenuItem("Run")) action = RunScript{i};
      if (ImGui::MenuItem("Open Script")) action = OpenScript{i};
      ImGui::EndPopup();
    }
  });
  if (small_button(ui, "Run Active", "Run the active document as a script")) action = RunCommand{"tools.run-active-script"};
  beside_if_fits("Manage…");
  if (small_button(ui, "Manage…")) action = RunCommand{"tools.scripting.scripts"};
  if (app.automation->script_run) {
    beside_if_fits("Stop");
    if (small_button(ui, "Stop###scripts-stop")) action = StopRuns{};
  }
  ImGui::Separator();
  // The close button changes no switch itself but records a command like the other buttons. Being
  // assigned last, it wins over an action recorded earlier in this section.
  if (close) action = RunCommand{"view.toolbars-windows.script-list"};
}

void macros_section(app::App& app, brisa::ui::Ui& ui, std::optional<AutomationAction>& action) {
  bool close = false;
  section_header(ui, "Macros", close);
  const AutomationState& a = *app.automation;
  if (a.macros.empty()) muted_label(ui, "No macros loaded.");
  clipped_rows(a.macros.size(), [&](std::size_t i) {
    const automation::Macro& m = a.macros[i];
    const auto hover = [&] {
      // With 3 steps and the binding "Ctrl+M" the first line reads "3 steps, Ctrl+M"; without a
      // binding it is just "3 steps".
      return fmt::format("{} steps{}\nDouble-click to play", automation::count_macro_steps(m.steps),
                         m.binding ? ", " + *m.binding : std::string());
    };
    // Macros are recorded by name, not by index as scripts are, and the action owns a copy of the
    // name. The strong font marks the macro last_macro names.
    if (hover_list_row(ui, m.name, i, hover, a.stored.last_macro == m.name)) action = PlayMacro{m.name};
    if (ImGui::BeginPopupContextItem()) {
      if (ImGui::MenuItem("Play")) action = PlayMacro{m.name};
      if (ImGui::MenuItem("Edit")) action = EditMacro{m.name};
      ImGui::EndPopup();
    }
  });
  // Record is disabled while a macro plays. During a recording its place goes to Stop Recording,
  // which stays enabled.
  if (!a.recording) {
    if (small_button(ui, "Record…", {}, !a.macro_run)) action = RunCommand{"tools.macro.record"};
  } else if (small_button(ui, "Stop Recording")) {
    action = RunCommand{"tools.macro.stop-recording"};
  }
  if (a.macro_run) {
    beside_if_fits("Stop");
    if (small_button(ui, "Stop###macros-stop")) action = StopRuns{};
  }
  beside_if_fits("Edit…");
  if (small_button(ui, "Edit…")) action = RunCommand{"tools.macro.edit-macro"};
  ImGui::Separator();
  if (close) action = RunCommand{"view.toolbars-windows.macro-list"};
}

void templates_section(app::App& app, brisa::ui::Ui& ui, std::optional<AutomationAction>& action) {
  bool close = false;
  section_header(ui, "Templates", close);
  const app::DocumentEntry* active = app::active_document(app);
  // With no active document, templates are matched as if for a document in the language "text".
  const std::string_view language = active ? active->document.language : std::string_view("text");
  const bool project_open = open_project_file(app).has_value();
  const automation::TemplateSlots& slots = app.automation->templates;
  // Holds the slot numbers of the filled, applicable templates, because the clipper needs rows
  // without gaps. If slots 0, 4 and 7 apply, row 1 shows slot 4.
  std::vector<std::size_t> applying;
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (slots[i] && template_applies(*slots[i], language, project_open)) applying.push_back(i);
  clipped_rows(applying.size(), [&](std::size_t row) {
    const std::size_t slot = applying[row];
    const automation::Template& t = *slots[slot];
    const auto hover = [&] {
      return fmt::format("{}\n{}\nDouble-click to insert", template_scope_label(t.scope), first_chars(t.body, 200));
    };
    // The slot, not the row, is the id and the action's value, so a template keeps its identity
    // when the filter admits others before it.
    if (hover_list_row(ui, fmt::format("{}  {}", slot, t.name), slot, hover)) action = InsertTemplate{slot};
  });
  if (applying.empty()) muted_label(ui, "No templates for this document.");
  if (small_button(ui, "Modify Templates…")) action = RunCommand{"tools.display-modify-templates"};
  ImGui::Separator();
  if (close) action = RunCommand{"view.toolbars-windows.template-list"};
}

// A grip along the panel's left edge: dragging it left makes the panel wider.
void width_grip(brisa::ui::Ui& ui) {
  if (const float delta = brisa::ui::left_edge_grip("###automation-lists-grip"); delta != 0) {
    float& width = ui.memory().get_or_insert<float>(brisa::ui::stable_id("automation-lists"));
    // Leftward movement is a negative delta: from 230, a delta of -20 gives 250. The start width
    // is read through automation_lists_width because a new entry that is not positive counts there
    // as 230.
    width = std::clamp(automation_lists_width(ui) - delta, lists_width_least, lists_width_most);
  }
}

}  // namespace

// Only reads the memory and creates no entry. A missing or non-positive width gives 230, and a
// stored 500 comes back as 420.
float automation_lists_width(const brisa::ui::Ui& ui) {
  const float* width = ui.memory().get<float>(brisa::ui::stable_id("automation-lists"));
  return width && *width > 0 ? std::clamp(*width, lists_width_least, lists_width_most) : lists_width_first;
}

void show_automation_bars(app::App& app, brisa::ui::Ui& ui, const AutomationPanels& panels) {
  const automation::Stored& s = app.automation->stored;
  if (s.tb_macros || s.tb_scripting || s.tb_tools || s.tb_user_tools) {
    std::optional<AutomationAction> action;
    commands::DocumentFacts facts;
    const commands::CommandContext context = commands::command_context(app, facts);
    ToolbarFrame frame{app, ui, context, action};
    panels.top(automation_toolbar_height, [&] {
      ImGui::AlignTextToFramePadding();
      toolbar_row(frame);
    });
    if (action) apply_automation_bar_action(app, ui, *action);
  }
  // `s` refers to the live state, so a switch changed by the toolbar action just applied already
  // counts here.
  if (s.script_list || s.macro_list || s.template_list) {
    std::optional<AutomationAction> action;
    // The width is taken before the grip inside is handled, so a drag shows from the next frame
    // on.
    panels.right(automation_lists_width(ui), [&] {
      // Drawn outside the scrolling child, so the grip stays at the panel's edge while the lists
      // scroll.
      width_grip(ui);
      if (ImGui::BeginChild("###automation-lists-scroll", ImVec2(0, 0), false)) {
        if (app.automation->stored.script_list) scripts_section(app, ui, action);
        if (app.automation->stored.macro_list) macros_section(app, ui, action);
        if (app.automation->stored.template_list) templates_section(app, ui, action);
      }
      // ImGui requires EndChild whatever BeginChild returned, hence its place outside the if.
      ImGui::EndChild();
    });
    if (action) apply_automation_bar_action(app, ui, *action);
  }
}

void apply_automation_bar_action(app::App& app, brisa::ui::Ui& ui, const AutomationAction& action) {
  AutomationState& a = *app.automation;
  const auto& scripts = a.stored.scripts.scripts;
  // The branches are chosen at compile time by the action's type. The last else takes whatever is
  // not named above, today only StopRuns, so a new alternative needs its own branch or it would
  // stop the runs.
  std::visit(
      [&](const auto& act) {
        using T = std::decay_t<decltype(act)>;
        if constexpr (std::is_same_v<T, RunCommand>) {
          commands::run_command(app, ui, brisa::keymap::CommandCall{std::string(act.id), "null"});
        } else if constexpr (std::is_same_v<T, RunScript>) {
          // An index beyond the list is ignored without a message; the focus step at the end still
          // follows.
          if (act.index < scripts.size()) run_script_file(app, ui, scripts[act.index].path.string());
        } else if constexpr (std::is_same_v<T, OpenScript>) {
          if (act.index < scripts.size()) app::open_path_or_report(app, scripts[act.index].path.string(), std::nullopt, true);
        } else if constexpr (std::is_same_v<T, PlayMacro>) {
          const auto started = start_macro_run(app, ui, MacroByName{act.name}, false, 1, 0, MacroRunKind::Normal);
          if (!started) app::set_status(app, started.error(), app::StatusKind::Problem);
        } else if constexpr (std::is_same_v<T, EditMacro>) {
          // Filling this record is what opens the edit window; nothing is drawn here.
          a.edit_dialog = edit_dialog_for(a.macros, act.name);
        } else if constexpr (std::is_same_v<T, InsertTemplate>) {
          if (const auto inserted = insert_template(app, act.slot); !inserted)
            app::set_status(app, inserted.error(), app::StatusKind::Problem);
        } else if constexpr (std::is_same_v<T, RunTool>) {
          (void)commands::run_tool_slot(app, ui, act.project, act.index);
        } else {
          stop_automation_runs(app);
        }
      },
      action);
  // What acts on the text leaves it the keyboard; a window it opens takes the keyboard itself.
  const bool opens_window = std::holds_alternative<RunCommand>(action) || std::holds_alternative<EditMacro>(action) ||
                            std::holds_alternative<OpenScript>(action);
  // RunCommand counts as opening a window whatever its id, so the toolbar's Play leaves the focus
  // alone here, while RunTool and StopRuns return it to the editor.
  if (!opens_window) app::focus_active_editor(app, ui);
}

}  // namespace penwright::automation_ui
