/*
 * Draws the command button rows with Dear ImGui and reports clicks as command ids instead of
 * running anything. Constant tables pair captions with ids. The main toolbar walks its grouped
 * table and asks command_state how each button stands, while the web, HTML and git rows hand their
 * tables to text_button_row, which draws its buttons enabled. All text buttons end in text_button,
 * which draws, registers the item with the toolkit and shows the tooltip. The ids handed back are
 * views of string literals in these tables, so they stay valid after the frame.
 */
#include "commands/toolbars.hpp"

#include <array>

#include <brisa-ui/ui.hpp>
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "commands/chord_hint.hpp"
#include "commands/command_context.hpp"
#include "commands/dispatcher.hpp"
#include "commands/imgui_colour.hpp"
#include "icons/buttons.hpp"
#include "view/theme_ui.hpp"

namespace penwright::commands {
namespace {

constexpr ToolbarButton group_file[] = {{"file-plus", "New File", "file.new-file"},
                                        {"folder-open", "Open", "file.open"},
                                        {"save", "Save", "file.save"},
                                        {"save-all", "Save All", "file.save-all"}};
constexpr ToolbarButton group_undo[] = {{"undo-2", "Undo", "edit.undo"}, {"redo-2", "Redo", "edit.redo"}};
constexpr ToolbarButton group_clipboard[] = {
    {"scissors", "Cut", "edit.cut"}, {"copy", "Copy", "edit.copy"}, {"clipboard-paste", "Paste", "edit.paste"}};
constexpr ToolbarButton group_search[] = {{"search", "Find", "search.find"},
                                          {"replace", "Replace", "search.replace"},
                                          {"text-search", "Find In Files", "search.find-in-files"}};
constexpr ToolbarButton group_view[] = {{"pilcrow", "Show Spaces/Tabs", "view.show-spaces-tabs"},
                                        {"list-ordered", "Display Line Numbers", "view.display-line-numbers"},
                                        {"columns-2", "Split Vertically", "view.split-vertically"},
                                        {"binary", "Hex Edit", "edit.hex-functions.hex-edit"}};
constexpr ToolbarButton group_navigate[] = {{"bookmark", "Toggle Bookmark", "search.toggle-bookmark"},
                                            {"arrow-left", "Back", "search.back-last-position"},
                                            {"arrow-right", "Forward", "search.forward-next-position"}};
constexpr ToolbarButton group_settings[] = {{"settings", "Settings", "edit.settings"}};
// The spans only view the arrays above, which therefore need static storage. The 7 has to match
// the list: one group too many does not compile, one too few leaves an empty span that would still
// draw its separator.
constexpr std::array<std::span<const ToolbarButton>, 7> groups = {
    group_file, group_undo, group_clipboard, group_search, group_view, group_navigate, group_settings};

struct TextButton {
  std::string_view label;
  std::string_view id;
  std::string_view hover = {};  // empty: the catalog label of the id
};

// No hover text is given here, so text_button_hover asks command_label for each tooltip.
constexpr TextButton web_buttons[] = {{"Preview", "view.toggle-browser-view"},
                                      {"Refresh", "view.refresh-browser-view"},
                                      {"Style", "view.live-preview.add-style"},
                                      {"Tidy", "format.html-tidy"},
                                      {"Tags", "view.toolbars-windows.tag-list"}};

// The ids are the text operations' own, without a prefix; the catalog lists them apart, so their
// hover texts are the action names of its HTML toolbar table.
constexpr TextButton html_buttons[] = {{"B", "bold", "Bold"},
                                       {"I", "italic", "Italic"},
                                       {"U", "underline", "Underline"},
                                       {"Left", "align-left", "Align Left"},
                                       {"Right", "align-right", "Align Right"},
                                       {"Justify", "justify", "Justify"},
                                       {"Div", "div", "Div"},
                                       {"\u2022 List", "bullets", "Bullets"},
                                       {"1. List", "numbering", "Numbering"},
                                       {"Link", "anchor", "Anchor"},
                                       {"Image", "image", "Image"},
                                       {"Text area", "text-area", "Text Area"},
                                       {"Color", "foreground-color", "Foreground Color"},
                                       {"&amp;", "encode-decode", "Encode/Decode"},
                                       {"Entities", "text-to-html", "Text to HTML"},
                                       {"Indent", "increase-indents", "Increase Indents"},
                                       {"Protect", "protect", "Protect"}};
constexpr TextButton git_buttons[] = {{"Add New", "git.add-untracked"},
                                      {"Add File", "git.add-current"},
                                      {"Commit File", "git.commit-current"},
                                      {"Commit All", "git.commit-all"},
                                      {"Pull", "git.pull"},
                                      {"Push", "git.push"},
                                      {"Stash", "git.stash"},
                                      {"Blame", "git.blame-current"},
                                      {"Branches", "view.toolbars-windows.git.git-branch-manager"},
                                      {"Console", "view.toolbars-windows.git.git-shell"}};

// A text button at `size` points; frameless buttons show no fill until hovered.
bool text_button(brisa::ui::Ui& ui, std::string_view label, std::string_view id, std::string_view hover_text,
                 float size, bool enabled, bool framed) {
  // Everything up to EndDisabled is greyed out when `enabled` is false, and Button then returns
  // false. An early return in between would leave the disabled state open for later widgets.
  ImGui::BeginDisabled(!enabled);
  // The scale is a factor on the font's own size, so the wanted size is divided by it: with a font
  // of 16, size 12 gives 0.75.
  ImGui::SetWindowFontScale(size / ImGui::GetFont()->FontSize);
  if (!framed) {
    // Only the resting fill is cleared; the hovered and pressed colours stay as they are. The pops
    // after the button must run under the same condition, or the style would leak into later
    // widgets.
    ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  }
  // ImGui derives the item's identity from the part starting at "###", so "Save###file.save" keeps
  // its state if the caption changes, and equal captions with different ids do not clash.
  const bool clicked = ImGui::Button(fmt::format("{}###{}", label, id).c_str());
  if (!framed) {
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
  }
  // The scale belongs to the window and outlasts this call. It is set to 1 rather than to its
  // previous value, so callers cannot rely on a scale of their own surviving a button.
  ImGui::SetWindowFontScale(1.0f);
  ui.note_last_item();
  // The rectangle, the id and the hover test below all refer to the last submitted item, so no
  // other widget may come between the button and these calls.
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ui.describe({ImGui::GetItemID(), "button", std::string(label), "", enabled, {min.x, min.y, max.x, max.y}});
  // Without AllowWhenDisabled a greyed-out button would show no tooltip. The "%.*s" format passes
  // the length, because a string_view need not end in a null, and keeps a percent sign in the text
  // from being read as a format.
  if (!hover_text.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%.*s", static_cast<int>(hover_text.size()), hover_text.data());
  ImGui::EndDisabled();
  return clicked;
}

// The line goes straight into the draw list, which does not move the cursor; the Dummy then
// reserves its space in the layout. The SameLine calls before and after keep the neighbouring
// groups on one row.
void vertical_separator(float height) {
  ImGui::SameLine(0, 4);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x, at.y), ImVec2(at.x, at.y + height),
                                      view::to_imgui_colour(view::active_palette().separator));
  ImGui::Dummy(ImVec2(1, height));
  ImGui::SameLine(0, 4);
}

void label_text(std::string_view text, float size, view::Rgba colour) {
  ImGui::SetWindowFontScale(size / ImGui::GetFont()->FontSize);
  ImGui::PushStyleColor(ImGuiCol_Text, colour_of(colour));
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
  ImGui::SetWindowFontScale(1.0f);
}

std::string text_button_hover(const app::App& app, const TextButton& b) {
  return b.hover.empty() ? command_label(app, b.id) : std::string(b.hover);
}

// The row of text buttons with their hover texts; the id of the one clicked.
std::optional<std::string_view> text_button_row(brisa::ui::Ui& ui, const app::App& app,
                                                std::span<const TextButton> buttons, float first_gap) {
  // At most one id is kept, and command states are not consulted, so the caller can receive an id
  // whose command does not apply at the moment.
  std::optional<std::string_view> clicked;
  for (const TextButton& b : buttons) {
    // The first button also continues the line, so the caller must have drawn a caption before it.
    // A spacing of -1 means the style's ItemSpacing.x. The address comparison needs `b` to be a
    // reference; a copy would never equal buttons.data().
    ImGui::SameLine(0, &b == buttons.data() ? first_gap : -1.0f);
    if (text_button(ui, b.label, b.id, text_button_hover(app, b), ImGui::GetFont()->FontSize, true, true))
      clicked = b.id;
  }
  return clicked;
}

}  // namespace

// The result views static storage and can be kept.
std::span<const std::span<const ToolbarButton>> main_toolbar_groups() { return groups; }

// Searches only the HTML table. Its entries all carry their own hover text, so the catalog is not
// asked for any of them.
std::optional<std::string> html_button_hover_text(const app::App& app, std::string_view id) {
  for (const TextButton& b : html_buttons)
    if (b.id == id) return text_button_hover(app, b);
  return std::nullopt;
}

std::string toolbar_hover_text(const app::App& app, std::string_view label, std::string_view id) {
  const std::string chord = chord_hint(app, id);
  return chord.empty() ? std::string(label) : fmt::format("{} ({})", label, chord);
}

void show_main_toolbar(brisa::ui::Ui& ui, const app::App& app, std::string_view style, bool large,
                       std::vector<std::string_view>& clicked) {
  DocumentFacts facts;
  // Computed once and used for every button, so all enabled and checked states of one drawing come
  // from the same context.
  const CommandContext context = command_context(app, facts);
  const bool text_only = style == "text", icon_only = style == "icon";
  const float text_size = large ? 13.0f : 11.5f;
  // Narrows only the horizontal gap, to 3, and keeps the vertical one; popped after the last
  // group.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(3, ImGui::GetStyle().ItemSpacing.y));
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (g > 0) vertical_separator(large ? 36 : 28);
    for (std::size_t i = 0; i < groups[g].size(); ++i) {
      const ToolbarButton& b = groups[g][i];
      if (g > 0 || i > 0) ImGui::SameLine();
      const CommandState state = command_state(context, b.id);
      const std::string hover = toolbar_hover_text(app, b.label, b.id);
      bool pressed = false;
      if (text_only) {
        pressed = text_button(ui, b.label, b.id, hover, text_size, state.enabled, true);
      } else {
        // Only a checked value of exactly 1 is drawn as checked. The text-only style does not show
        // that state at all.
        pressed = icons::icon_button(ui, b.icon, hover, state.enabled, state.checked == 1, large).clicked;
        if (!icon_only) {
          ImGui::SameLine();
          // The |= always evaluates its right side. A short-circuiting || would skip drawing the
          // label in the frame in which the icon is clicked. Icon and label together still add one
          // id at most.
          pressed |= text_button(ui, b.label, b.id, hover, text_size, state.enabled, false);
        }
      }
      // Tests the state again, so a disabled command is not reported whatever the button call
      // returned.
      if (pressed && state.enabled) clicked.push_back(b.id);
    }
  }
  ImGui::PopStyleVar();
}

std::optional<std::string_view> show_web_toolbar(brisa::ui::Ui& ui, const app::App& app) {
  label_text("Web", 11, view::active_palette().weak_text);
  return text_button_row(ui, app, web_buttons, -1.0f);
}

std::optional<std::string_view> show_html_toolbar(brisa::ui::Ui& ui, const app::App& app) {
  // The row passes -1 for all gaps but the first, so this spacing of 2 applies between the
  // buttons, while the gap after the caption is 6.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2, ImGui::GetStyle().ItemSpacing.y));
  label_text("HTML", 11, view::active_palette().weak_text);
  const std::optional<std::string_view> clicked = text_button_row(ui, app, html_buttons, 6);
  ImGui::PopStyleVar();
  return clicked;
}

std::optional<std::string_view> show_git_toolbar_row(brisa::ui::Ui& ui, const app::App& app,
                                                     std::optional<std::string_view> branch) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Painted at fixed screen coordinates, 16 by 16 and 3 below the cursor. The Dummy reserves 18 in
  // width, so with a gap of 0 the branch name starts 2 after the icon's right edge.
  icons::paint_icon(ui, "git-branch", {at.x, at.y + 3, at.x + 16, at.y + 19}, true);
  ImGui::Dummy(ImVec2(18, 16));
  ImGui::SameLine(0, 0);
  const std::string_view text = branch ? *branch : std::string_view("no repository");
  ui.describe({0, "label", std::string(text), "", true, {}});
  label_text(text, 12, view::active_palette().text);
  return text_button_row(ui, app, git_buttons, 8);
}

}  // namespace penwright::commands
