// The running indicator, the prompt and message windows and the tool confirmation.
#include "automation_ui/windows/run_dialogs.hpp"

#include <charconv>
#include <filesystem>

#include <brisa-ui/ui.hpp>
#include <fmt/format.h>
#include <imgui.h>

#include "app/app.hpp"
#include "app/app_ops.hpp"
#include "app/editor_focus.hpp"
#include "automation_ui/automation_state.hpp"
#include "automation_ui/windows/automation_widgets.hpp"
#include "automation_ui/runs/macro_runs.hpp"
#include "automation_ui/runs/tool_launch.hpp"
#include "view/fonts_ui.hpp"
#include "view/theme.hpp"
#include "view/theme_ui.hpp"
#include "workspace/output_panel.hpp"

namespace penwright::automation_ui {
namespace {

constexpr std::string_view whole_number_error = "Enter a whole number";

// For "  42\n" the first kept character is at 2 and the last at 3, so the length is 3 - 2 + 1 = 2.
// Text of nothing but blanks gives an empty view.
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string prompt_title(const automation::HostPrompt& question) {
  if (const auto* box = std::get_if<automation::host_prompt::MessageBox>(&question))
    return box->title.empty() ? std::string("Message") : box->title;
  return std::holds_alternative<automation::host_prompt::GetString>(question) ? "Input" : "Enter a Number";
}

// The result points into the question, which has to outlive it. The choice is made at compile time
// because a message box has no prompt member to name.
std::string_view prompt_text(const automation::HostPrompt& question) {
  return std::visit([](const auto& q) -> std::string_view {
    if constexpr (std::is_same_v<std::decay_t<decltype(q)>, automation::host_prompt::MessageBox>)
      return q.text;
    else
      return q.prompt;
  }, question);
}

// The answer's type follows the question's, with a default-built value for a cancelled input. A
// message box has nothing to cancel, so it gets the same answer as OK.
automation::DialogAnswer cancel_answer(const automation::HostPrompt& question) {
  if (std::holds_alternative<automation::host_prompt::GetString>(question)) return automation::dialog_answer::Text{};
  if (std::holds_alternative<automation::host_prompt::GetNumber>(question)) return automation::dialog_answer::Integer{};
  return automation::dialog_answer::Dismissed{};
}

// The prompt's body; the answer it gives this frame, if any.
std::optional<automation::DialogAnswer> prompt_body(brisa::ui::Ui& ui, PendingPrompt& prompt) {
  // Draws the question first and decides at the end. Returning no answer leaves the prompt
  // pending, and it is drawn again in the next frame.
  const bool box = std::holds_alternative<automation::host_prompt::MessageBox>(prompt.question);
  plain_label(ui, prompt_text(prompt.question));
  ImGui::Dummy(ImVec2(0, 6));
  bool enter = false;
  if (!box) {
    // Taken once and then cleared, or the field would seize the keyboard in each frame. A rejected
    // number sets the flag again so that typing can go on.
    if (prompt.take_focus) {
      app::take_keyboard_here(ui);
      prompt.take_focus = false;
    }
    text_field(ui, "##prompt-input", 340, prompt.input);
    // Enter leaves a one-line field: that is the only Enter that answers.
    enter = ImGui::IsItemDeactivated() && (key_pressed(ImGuiKey_Enter) || key_pressed(ImGuiKey_KeyPadEnter));
    if (prompt.error)
      plain_label(ui, *prompt.error, view::fonts::small_label(), view::to_imgui_colour(view::active_palette().error_text));
  } else {
    // A message box has no field to leave, so Enter answers as soon as it is pressed.
    enter = key_pressed(ImGuiKey_Enter) || key_pressed(ImGuiKey_KeyPadEnter);
  }
  ImGui::Dummy(ImVec2(0, 8));
  const bool ok = action_button(ui, "OK");
  bool cancel = false;
  if (!box) {
    ImGui::SameLine();
    cancel = plain_button(ui, "Cancel");
  }
  // Looked at before OK and Enter, so cancelling wins if both arrive in one frame, and the typed
  // text is not checked.
  if (cancel || key_pressed(ImGuiKey_Escape)) return cancel_answer(prompt.question);
  if (!ok && !enter) return std::nullopt;
  if (box) return automation::dialog_answer::Dismissed{};
  if (std::holds_alternative<automation::host_prompt::GetString>(prompt.question))
    return automation::dialog_answer::Text{prompt.input};
  // Text that is no whole number, such as "4x", gives no answer: the prompt stays open with its
  // input, shows the error from the next frame on and takes the keyboard back.
  if (const auto number = parse_whole_number(prompt.input)) return automation::dialog_answer::Integer{*number};
  prompt.error = std::string(whole_number_error);
  prompt.take_focus = true;
  return std::nullopt;
}

}  // namespace

// An empty result is how show_running_indicator knows that nothing is running.
std::vector<std::string> running_lines(const AutomationState& state) {
  std::vector<std::string> lines;
  if (state.macro_run) lines.push_back(fmt::format("Playing macro {}", state.macro_run->name));
  if (state.script_run) {
    // Shortens a path to its last part. A name that ends in a separator has no such part and is
    // shown whole.
    const std::string file = std::filesystem::path(state.script_run->name).filename().string();
    lines.push_back(fmt::format("Running script {}", file.empty() ? state.script_run->name : file));
  }
  for (const ToolRun& run : state.tool_runs) lines.push_back(fmt::format("Running {}", run.name));
  return lines;
}

// Allows blanks around the number and one sign: " +7 " gives 7 and "-12" gives -12, while "",
// "4.5" and "--3" give nothing.
std::optional<std::int64_t> parse_whole_number(std::string_view text) {
  std::string_view digits = trimmed(text);
  const bool negative = !digits.empty() && digits.front() == '-';
  if (!digits.empty() && (digits.front() == '+' || negative)) digits.remove_prefix(1);
  // from_chars accepts a minus sign itself, so without this test "+-5" would be read as -5.
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
  // The magnitude of the most negative number does not fit the positive range: parse it negated.
  const std::string signed_digits = negative ? "-" + std::string(digits) : std::string(digits);
  std::int64_t value = 0;
  const char* end = signed_digits.data() + signed_digits.size();
  // from_chars stops at the first character it cannot use and still reports success, so "12abc" is
  // caught by comparing the end. A number outside 64 bits is caught by the error code.
  const auto [at, error] = std::from_chars(signed_digits.data(), end, value);
  if (error != std::errc() || at != end) return std::nullopt;
  return value;
}

// ImGui takes the text from ### on as the window's identity, so it stays the same window whatever
// is running.
constexpr std::string_view running_indicator_window = "###automation-running";

void show_running_indicator(app::App& app, brisa::ui::Ui& ui) {
  const std::vector<std::string> lines = running_lines(*app.automation);
  if (lines.empty()) return;
  const view::ThemePalette& palette = view::active_palette();
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // The pivot (1, 1) places the window's lower right corner, 14 in from the right edge and 34
  // above the bottom. A longer text therefore grows to the left and not off the screen.
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x - 14, vp->Pos.y + vp->Size.y - 34), ImGuiCond_Always,
                          ImVec2(1, 1));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10, 6));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, palette.widget_radius);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, view::to_imgui_colour(palette.window_fill));
  ImGui::PushStyleColor(ImGuiCol_Border, view::to_imgui_colour(palette.overlay_border));
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize |
                                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNavFocus;
  bool stop = false;
  if (begin_window(ui, std::string(running_indicator_window), nullptr, flags)) {
    ui.ring_stop_panel();
    std::string joined;
    for (const std::string& line : lines) joined += (joined.empty() ? "" : " · ") + line;
    ImGui::AlignTextToFramePadding();
    plain_label(ui, joined);
    ImGui::SameLine();
    stop = plain_button(ui, "Stop");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Stop (Escape)");
  }
  ImGui::End();
  // Outside the block above, because the pushes happen whether or not the window is drawn. The
  // counts match two colours and three style variables.
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
  // Acted on after the window has ended and the styles are restored. The lines drawn above were
  // gathered before the stop, so this frame still shows them.
  if (stop) {
    stop_automation_runs(app);
    // A click took the keyboard to a window that goes now; Tab's keyboard goes on round its ring.
    if (!ui.ring_stop_has_keyboard()) app::focus_active_editor(app, ui);
  }
}

// The prompt stays in the state while it is drawn; the body changes its input, error and focus
// flag in place, which carries them over to the next frame.
void show_prompt_window(app::App& app, brisa::ui::Ui& ui) {
  auto& pending = app.automation->pending_prompt;
  if (!pending) return;
  place_centred(360);
  std::optional<automation::DialogAnswer> answer;
  const std::string title = prompt_title(pending->question) + "###automation-prompt";
  if (begin_window(ui, title, nullptr, centred_window_flags)) answer = prompt_body(ui, *pending);
  ImGui::End();
  // Left to the end because answering may replace or remove the prompt that the reference above
  // points to.
  if (answer) answer_pending_prompt(app, ui, std::move(*answer));
}

// Shows the oldest message alone. OK removes it, and the next one takes its place in a later
// frame.
void show_message_window(app::App& app, brisa::ui::Ui& ui) {
  auto& queue = app.automation->messages;
  if (queue.empty()) return;
  place_centred();
  bool ok = false;
  const std::string title = (queue.front().title.empty() ? std::string("Message") : queue.front().title) +
                            "###automation-message";
  if (begin_window(ui, title, nullptr, centred_window_flags)) {
    plain_label(ui, queue.front().text);
    ImGui::Dummy(ImVec2(0, 8));
    ok = action_button(ui, "OK");
  }
  ImGui::End();
  // Waits until after the drawing, which reads the title and text from the front of the queue.
  if (ok) queue.erase(queue.begin());
}

void show_tool_confirmation(app::App& app, brisa::ui::Ui& ui) {
  auto& slot = app.automation->tool_confirmation;
  if (!slot) return;
  ToolConfirmation launch = std::move(*slot);
  // Moving out of an optional leaves it filled, so it is emptied by hand. From here the launch
  // lives in the local variable and is lost unless it is put back below.
  slot.reset();
  place_centred(420);
  bool run = false;
  bool cancel = false;
  // The question mark goes with the plain yes-or-no form; with a command line to edit, the title
  // has none.
  const std::string title = "Run " + launch.spec.name + (launch.command_line ? "" : "?") +
                            "###automation-tool-confirm";
  if (begin_window(ui, title, nullptr, centred_window_flags)) {
    if (launch.command_line) {
      plain_label(ui, "Edit the command before it runs:");
      if (ImGui::IsWindowAppearing()) app::take_keyboard_here(ui);
      text_field(ui, "##tool-command-line", 400, *launch.command_line);
      hint_label(ui, "Variables such as %f are still expanded.");
    } else {
      plain_label(ui, launch.spec.command + " " + launch.spec.args);
    }
    ImGui::Dummy(ImVec2(0, 8));
    run = action_button(ui, "Run");
    ImGui::SameLine();
    cancel = plain_button(ui, "Cancel");
    const app::WindowKey key = app::window_key();
    // The keys are added to the buttons' results, so a click still counts when no key was pressed.
    run |= key == app::WindowKey::enter;
    cancel |= key == app::WindowKey::escape;
  }
  ImGui::End();
  // Once Run is chosen the confirmation is gone, even if the start fails; the reason then goes to
  // the output panel and the status line.
  if (run) {
    const auto started = launch.command_line
                             ? start_tool_with_command_line(app, ui, launch.spec, std::move(launch.command_line))
                             : continue_tool_launch(app, ui, launch.spec);
    if (!started) {
      workspace::append_output_line(*app.output_panel, started.error(), true);
      app::set_status(app, started.error(), app::StatusKind::Problem);
    }
  } else if (!cancel) {
    // With neither button nor key, the launch goes back for the next frame together with any edits
    // to its command line. Cancel skips this and so drops it.
    slot = std::move(launch);
  }
}

}  // namespace penwright::automation_ui
