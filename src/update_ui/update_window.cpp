// The update window: the text of each state, the notifications check box and the button row.
#include "update_ui/update_window.hpp"

#include <algorithm>
#include <cfloat>
#include <initializer_list>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <imgui.h>
#include <penwright-text/chars.hpp>

#include "app/editor_focus.hpp"
#include "app/texts.hpp"
#include "settings/widgets_ui.hpp"
#include "update/release.hpp"
#include "update/site.hpp"

namespace penwright::update_ui {

namespace {

constexpr float kWidth = 470;
constexpr float kNotesHeight = 180;
constexpr float kButtonHeight = 28;
constexpr float kTopShare = 0.3f;  // of the screen's height, above the window

void weak_text(const std::string& text) {
  ImGui::PushTextWrapPos(0);
  settings::muted_text(text);
  ImGui::PopTextWrapPos();
}

// The text is an argument and not the format, so a percent sign in an error message is drawn as it
// stands.
void wrapped(const std::string& text) { ImGui::TextWrapped("%s", text.c_str()); }

void space(float points) { ImGui::Dummy(ImVec2(0, points)); }

// The text after the switch serves `none`. With no default label, a compiler can warn when a new
// kind is added without a hint.
std::string_view kind_hint(update::InstallKind kind) {
  switch (kind) {
    case update::InstallKind::windows_setup:
      return "Update Now downloads the new installer and runs it. Penwright closes while it installs.";
    case update::InstallKind::linux_deb:
      return "Update Now downloads the new package and installs it. You will be asked for your password.";
    case update::InstallKind::none: break;
  }
  return "This copy was not installed from a package, so Update Now opens the download page.";
}

// Each state has its own branch, and the last else stands for UnsavedDocuments. A new alternative
// of UpdateState needs a branch before it, or it compiles and shows the unsaved documents text.
void body(const UpdateState& state, update::InstallKind kind, double time) {
  const std::string current(update::program_version);
  std::visit(
      [&]<class S>(const S& s) {
        if constexpr (std::is_same_v<S, Checking>) {
          settings::spinner_line("Checking for a new version…", time);
        } else if constexpr (std::is_same_v<S, Available>) {
          const update::Release& r = s.release;
          app::section_heading(fmt::format("Penwright {} is available", r.version));
          // The optional sentence brings its own leading space, so the line below reads well both
          // ways: "You have version 1.4." alone, or followed by " The new version was released on
          // …".
          const std::string released =
              r.released.empty() ? std::string() : fmt::format(" The new version was released on {}.", r.released);
          wrapped(fmt::format("You have version {}.{}", current, released));
          // Notes of nothing but white space draw no box. A string_view need not end in a null
          // character, so the ImGui calls below are given both ends of it.
          if (const std::string_view notes = text::trim_white_space(r.notes); !notes.empty()) {
            space(8);
            // Measured as if the scroll bar were there. At the full width the text could come out
            // shorter than it is once a bar narrows the box.
            const float wrap = ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ScrollbarSize;
            const float height = ImGui::CalcTextSize(notes.data(), notes.data() + notes.size(), false, wrap).y;
            // The box fits short notes and scrolls long ones: text 100 high gives a box of 102,
            // text 400 high gives 180 and a scroll bar.
            ImGui::BeginChild("notes", ImVec2(0, std::min(kNotesHeight, height + 2)));
            ImGui::PushTextWrapPos(0);
            ImGui::TextUnformatted(notes.data(), notes.data() + notes.size());
            ImGui::PopTextWrapPos();
            ImGui::EndChild();
          }
          space(8);
          weak_text(std::string(kind_hint(kind)));
        } else if constexpr (std::is_same_v<S, UpToDate>) {
          wrapped(fmt::format("You have the latest version ({}).", current));
        } else if constexpr (std::is_same_v<S, CheckFailed>) {
          wrapped("Penwright could not check for a new version.");
          space(4);
          weak_text(s.error);
        } else if constexpr (std::is_same_v<S, Installing>) {
          settings::spinner_line(fmt::format("Downloading and installing Penwright {}…", s.version), time);
        } else if constexpr (std::is_same_v<S, Installed>) {
          wrapped(fmt::format("Penwright {} is installed. Restart Penwright to use it.", s.version));
        } else if constexpr (std::is_same_v<S, InstallFailed>) {
          wrapped("The update was not installed.");
          space(4);
          weak_text(s.error);
          space(4);
          wrapped("You can download it yourself from the Penwright page.");
        } else {
          wrapped("Some documents have unsaved changes.");
          space(4);
          wrapped("Save or close them first, then come back here. Penwright has to close to finish the update.");
        }
      },
      state);
}

// The row: `left` at the left edge, `right` from the right edge, the first rightmost.
void button_row(brisa::ui::Ui& ui, std::initializer_list<std::pair<const char*, bool*>> left,
                std::initializer_list<std::pair<const char*, bool*>> right) {
  const ImGuiStyle& style = ImGui::GetStyle();
  // Kept because the buttons move the cursor: each right-hand button is put back on this height.
  const float row_y = ImGui::GetCursorPosY();
  for (const auto& [label, pressed] : left) {
    if (ImGui::Button(label, ImVec2(0, kButtonHeight))) *pressed = true;
    settings::describe_item(ui, "button", label, {});
    ImGui::SameLine();
  }
  float x = ImGui::GetWindowContentRegionMax().x;
  for (const auto& [label, pressed] : right) {
    // A button given width 0 is as wide as its label plus the padding on both sides, so its left
    // edge can be worked out before it is drawn. With the right edge at 460, a label of 80,
    // padding 8 and spacing 8, it starts at 364 and the next one ends at 356.
    x -= ImGui::CalcTextSize(label).x + style.FramePadding.x * 2;
    ImGui::SetCursorPos(ImVec2(x, row_y));
    if (ImGui::Button(label, ImVec2(0, kButtonHeight))) *pressed = true;
    settings::describe_item(ui, "button", label, {});
    x -= style.ItemSpacing.x;
  }
  // Checking and Installing have no buttons; an empty item then stands in for the row.
  if (left.size() + right.size() == 0) ImGui::Dummy(ImVec2(0, 0));
}

}  // namespace

WindowAnswers show_update_window(brisa::ui::Ui& ui, const UpdateState& state, update::InstallKind kind, bool notifications,
                                 bool takes_keyboard, double time) {
  WindowAnswers a;
  // Starts from the stored setting, so a frame that skips the body, as when Begin returns false,
  // reports no change and apply_answers writes nothing.
  a.notifications = notifications;
  bool open = true;
  // The top edge is placed, not the centre: the window keeps its place whichever state it opens in
  // and grows downwards.
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const ImVec2 top(viewport->WorkPos.x + viewport->WorkSize.x / 2, viewport->WorkPos.y + viewport->WorkSize.y * kTopShare);
  // The pivot (0.5, 0) puts the point at the middle of the window's top edge: a work area 1000
  // high that starts at 0 has that edge at 300. Set only as the window appears, so a window the
  // user drags stays where it was put.
  ImGui::SetNextWindowPos(top, ImGuiCond_Appearing, ImVec2(0.5f, 0));
  // Equal limits fix the width while the height stays free. The wrapped text needs a settled
  // width, since the window otherwise sizes itself to its content.
  ImGui::SetNextWindowSizeConstraints(ImVec2(kWidth, 0), ImVec2(kWidth, FLT_MAX));
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize;
  if (!takes_keyboard) flags |= ImGuiWindowFlags_NoFocusOnAppearing;
  if (ImGui::Begin("Penwright Updates", &open, flags)) {
    // A floating window: while it has the keyboard the text gives its own up.
    app::describe_floating_window(ui, "Penwright Updates");
    body(state, kind, time);
    space(10);
    settings::check_box(ui, "Tell me when a new version is available", a.notifications);
    space(6);
    ImGui::Separator();
    // A button appears only in the state whose data its answer needs: apply_answers reads an
    // Available for skip and update_now, and an Installed for restart_now. Moving a button to
    // another state would make its std::get throw.
    std::visit(
        [&]<class S>(const S&) {
          if constexpr (std::is_same_v<S, Available>)
            button_row(ui, {{"Skip This Version", &a.skip}}, {{"Update Now", &a.update_now}, {"Not Now", &a.close}});
          else if constexpr (std::is_same_v<S, UpToDate>)
            button_row(ui, {}, {{"Close", &a.close}});
          else if constexpr (std::is_same_v<S, CheckFailed> || std::is_same_v<S, InstallFailed>)
            button_row(ui, {{"Open Download Page", &a.open_page}}, {{"Close", &a.close}});
          else if constexpr (std::is_same_v<S, Installed>)
            button_row(ui, {}, {{"Restart Now", &a.restart_now}, {"Later", &a.close}});
          else if constexpr (std::is_same_v<S, UnsavedDocuments>)
            button_row(ui, {}, {{"Back", &a.back}});
          else
            button_row(ui, {}, {});
        },
        state);
  }
  // ImGui wants End after each Begin, also when Begin returned false, so it stands outside the if.
  ImGui::End();
  // ImGui clears `open` when the title bar's close button is pressed. It is reported apart from
  // `close` because its effect depends on the state.
  a.title_close = !open;
  return a;
}

}  // namespace penwright::update_ui
