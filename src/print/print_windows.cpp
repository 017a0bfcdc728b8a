// The Page Setup window edits the print section of the settings; the Print window chooses the
// printer, copies and pages, and hands the press to the toolkit-free operations after drawing.
#include "print/print_windows.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>

#include <brisa-ui/string_field.hpp>
#include <brisa-ui/ui.hpp>
#include <fmt/format.h>

#include "app/app.hpp"
#include "app/app_ops.hpp"
#include "app/editor_focus.hpp"
#include "editor/tab.hpp"
#include "print/print_dialog.hpp"
#include "settings/choice_rows.hpp"
#include "settings/store.hpp"
#include "settings/widgets_ui.hpp"
#include "textops/dialog_widgets.hpp"
#include "view/theme.hpp"
#include "view/theme_ui.hpp"

namespace penwright::print {

namespace {

constexpr ImGuiWindowFlags kFixedWindow = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                                          ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;
constexpr std::uint32_t kMinCopies = 1, kMaxCopies = 99;
// The Paper combo takes the label from `paper_names` by position here and by the enum's value in
// its preview, so this order must match both.
constexpr std::array<settings::Paper, 3> kPapers = {settings::Paper::A4, settings::Paper::Letter, settings::Paper::Legal};

// What the user pressed in this frame. `print_body` only returns it; `show_print` carries it out
// after the window has ended.
enum class Action { none, page_setup, save_as_pdf, print };

// Decides whether an edit is stored. A field added to `PageSetup` must be compared here too, or
// changing that field alone would be lost at the end of the frame.
bool page_setups_equal(const settings::PageSetup& a, const settings::PageSetup& b) {
  return a.paper == b.paper && a.landscape == b.landscape && a.margin_mm == b.margin_mm && a.font_size == b.font_size &&
         a.line_numbers == b.line_numbers && a.header == b.header && a.mirror_display_font == b.mirror_display_font &&
         a.printer == b.printer;
}

// Each frame edits a fresh copy of the stored setup and stores it only if something differs, so
// the widgets never touch the settings directly.
void show_page_setup(app::App& app, brisa::ui::Ui& ui) {
  PrintState& state = *app.print;
  if (!state.page_setup_open) return;
  settings::PageSetup setup = app.settings->prefs.print;
  bool open = true;
  // Must come before `Begin`, as it applies to the next window. The flag is cleared inside the
  // body, so the request stays pending until a frame in which the contents are drawn.
  if (state.page_setup_focus) ImGui::SetNextWindowFocus();
  if (ImGui::Begin("Page Setup###page-setup", &open, kFixedWindow)) {
    app::describe_floating_window(ui, "Page Setup");
    if (state.page_setup_focus) app::take_keyboard_here(ui);
    state.page_setup_focus = false;
    if (settings::begin_combo(ui, "Paper", std::string(settings::paper_names[static_cast<std::size_t>(setup.paper)]), 160)) {
      for (std::size_t i = 0; i < kPapers.size(); ++i)
        if (settings::choice_row(ui, settings::paper_names[i], setup.paper == kPapers[i], static_cast<int>(i))) setup.paper = kPapers[i];
      ImGui::EndCombo();
    }
    settings::check_box(ui, "Landscape", setup.landscape);
    ImGui::SetNextItemWidth(200);
    ImGui::SliderFloat("Margins (mm)", &setup.margin_mm, kMinMarginMm, kMaxMarginMm, "%.1f");
    // Reads the flag before the check box below can change it, so the slider is greyed or freed
    // one frame after the click.
    ImGui::BeginDisabled(setup.mirror_display_font);
    ImGui::SetNextItemWidth(200);
    ImGui::SliderFloat("Print font size (pt)", &setup.font_size, kMinPrintFont, kMaxPrintFont, "%.1f");
    ImGui::EndDisabled();
    settings::check_box(ui, "Mirror the display font size", setup.mirror_display_font);
    settings::check_box(ui, "Print line numbers", setup.line_numbers);
    settings::check_box(ui, "Header with the file name and page number", setup.header);
    textops::note("Printing uses the Courier typeface built into PDF; characters outside Western European print as numeric "
                  "references such as &#937;.");
  }
  // ImGui needs `End` for every `Begin`, even one that returned false.
  ImGui::End();
  // A value typed into a slider (Ctrl+click) may lie outside its range.
  if (auto clamped = clamp_page_setup(setup)) app::problem(app, std::move(*clamped));
  // Comes after the clamp, so a typed margin of 999 mm is stored as 50. The comparison keeps an
  // idle window from storing the same setup every frame.
  if (!page_setups_equal(setup, app.settings->prefs.print)) set_page_setup(app, setup);
  // The close button clears `open`. This is handled last, so an edit made in the closing frame is
  // still stored.
  if (!open) {
    state.page_setup_open = false;
    app::focus_active_editor(app, ui);
  }
}

void warning_text(const std::string& text) {
  // The colour is pushed and popped around this one text. `TextUnformatted` prints a percent sign
  // as it stands, which matters for messages that come from elsewhere.
  ImGui::PushStyleColor(ImGuiCol_Text, view::to_imgui_colour(view::active_palette().warning_text));
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopStyleColor();
}

// The print library's texts are lower-case phrases; here one stands alone.
std::string capitalised(std::string text) {
  // Only an ASCII letter changes; an empty text, a digit or a UTF-8 lead byte is returned
  // untouched.
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// Enter ended the editing of the field just drawn.
bool enter_left_field() {
  // Leaving the field with Tab or a click also deactivates it, so the key is tested as well. ImGui
  // answers for the last item drawn, so this must be called before another widget is. Without key
  // repeat, a held Enter counts once.
  const auto pressed = [](ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false); };
  return ImGui::IsItemDeactivated() && (pressed(ImGuiKey_Enter) || pressed(ImGuiKey_KeyPadEnter));
}

// The value is clamped after the field, so a typed 0 or 100 never stays.
bool copies_field(PrintDialog& dialog) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Copies: ");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(110);
  // Without EnterReturnsTrue the typed number counts at once, not only once Enter is pressed.
  ImGui::InputScalar("##copies", ImGuiDataType_U32, &dialog.copies, nullptr, nullptr, "%u", ImGuiInputTextFlags_CharsDecimal);
  // Runs every frame, also during typing, so a print started in this frame gets a number from 1 to
  // 99: 0 becomes 1 and 250 becomes 99.
  dialog.copies = std::clamp(dialog.copies, kMinCopies, kMaxCopies);
  return enter_left_field();
}

bool pages_field(std::string& pages) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Pages");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(90);
  // ImGui writes straight into the string's buffer. A text of 3 characters reserves at least 4,
  // and with the terminating null ImGui is told of at least 5 bytes. Longer input goes through the
  // resize callback, which is given the string itself.
  pages.reserve(pages.size() + 1);
  ImGui::InputTextWithHint("##pages", "all, or 2-5", pages.data(), pages.capacity() + 1, ImGuiInputTextFlags_CallbackResize,
                           brisa::ui::grow_string, &pages);
  return enter_left_field();
}

// Draws the contents and reports back: the press as the return value, a newly chosen printer in
// `picked`. Neither is applied here, so the dialog is not closed while its window is still being
// drawn.
Action print_body(app::App& app, brisa::ui::Ui& ui, PrintDialog& dialog, const std::optional<std::string>& printer,
                  std::optional<std::string>& picked) {
  Action action = Action::none;
  // The keys start on the first control once the list has put the printer combo first, unless the
  // user has taken a control meanwhile.
  if (dialog.focus_pending && dialog.lookup && ImGui::IsWindowFocused() && ImGui::IsAnyItemFocused())
    dialog.focus_pending = false;
  // Happens once, when the lookup is over. The flag is cleared even if another window has the
  // focus, so the keyboard is not pulled over here later.
  if (dialog.focus_pending && !dialog.lookup) {
    if (ImGui::IsWindowFocused()) app::take_keyboard_here(ui);
    dialog.focus_pending = false;
  }
  // The order of the branches matters: while the lookup runs the printer list may be empty, which
  // must not read as "No printers were found".
  if (dialog.lookup) {
    ImGui::TextUnformatted("Looking for printers\u2026");
  } else if (dialog.lookup_failure) {
    warning_text(capitalised(*dialog.lookup_failure));
  } else if (!dialog.printers.empty()) {
    if (settings::begin_combo(ui, "Printer", printer.value_or("Choose\u2026"), 260)) {
      for (std::size_t i = 0; i < dialog.printers.size(); ++i) {
        const auto& entry = dialog.printers[i];
        // The suffix belongs to the label alone; `picked` takes the bare name, which is what gets
        // stored.
        const std::string label = entry.is_default ? fmt::format("{} (default)", entry.name) : entry.name;
        if (settings::choice_row(ui, label, printer == entry.name, static_cast<int>(i))) picked = entry.name;
      }
      ImGui::EndCombo();
    }
  } else {
    warning_text("No printers were found (CUPS lpstat reported none). You can still save a PDF.");
  }
  // One condition for the Print button and for Enter in either field, so the keyboard cannot start
  // a print that the button refuses.
  const bool enabled = print_enabled(app) && (printer || picked);
  // The field is the left operand on purpose: with `enabled` first, the short circuit would skip
  // drawing it whenever printing is disabled. The pages field below follows the same rule.
  if (copies_field(dialog) && enabled) action = Action::print;
  // Pages and selection belong to a single document, so neither is offered for all files.
  if (dialog.all_files) {
    ImGui::Text("%zu open documents will be printed.", app.tabs->size());
  } else {
    settings::check_box(ui, "Selection only", dialog.selection_only);
    if (pages_field(dialog.pages) && enabled) action = Action::print;
  }
  ImGui::Separator();
  // ImGui shows what stands before "###" and takes the identity from what follows, so the label
  // can change without the button becoming another widget.
  if (ImGui::Button("Page Setup\u2026###print-page-setup")) action = Action::page_setup;
  if (!dialog.all_files) {
    ImGui::SameLine();
    if (ImGui::Button("Save as PDF\u2026###print-save-pdf")) action = Action::save_as_pdf;
  }
  // At least 80 wide: a label of 30 with padding of 4 on each side needs 38 and gets 80. With the
  // content edge at 300 the button starts at 220, or further right if the earlier buttons already
  // reach past that.
  const float width = std::max(80.0f, ImGui::CalcTextSize("Print").x + 2 * ImGui::GetStyle().FramePadding.x);
  // At the right edge, or right after the others when the window is too narrow for that.
  ImGui::SameLine();
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - width));
  ImGui::BeginDisabled(!enabled);
  if (ImGui::Button("Print###print-run", ImVec2(width, 0))) action = Action::print;
  ImGui::EndDisabled();
  return action;
}

void show_print(app::App& app, brisa::ui::Ui& ui) {
  PrintState& state = *app.print;
  if (!state.dialog) return;
  PrintDialog& dialog = *state.dialog;
  // Worked out before drawing, so a choice made in this frame arrives separately in `picked`.
  const std::optional<std::string> printer = chosen_printer(dialog, app.settings->prefs.print);
  std::optional<std::string> picked;
  Action action = Action::none;
  bool open = true;
  // Both titles share the part after "###", so ImGui treats them as one window.
  const char* title = dialog.all_files ? "Print All Files###print-window" : "Print###print-window";
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // Centred again in every frame through the 0.5 pivot, since the window resizes itself to its
  // contents.
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  if (dialog.window_focus_pending) ImGui::SetNextWindowFocus();
  dialog.window_focus_pending = false;
  if (ImGui::Begin(title, &open, kFixedWindow | ImGuiWindowFlags_NoMove)) {
    app::describe_floating_window(ui, dialog.all_files ? "Print All Files" : "Print");
    action = print_body(app, ui, dialog, printer, picked);
  }
  ImGui::End();

  // A pick wins. Otherwise the printer in effect is stored if it differs: with none stored and
  // "desk" as the default, "desk" enters the settings without a click. This comes before the
  // switch, so `start_print` works with the stored choice.
  if (picked) set_printer(app, picked);
  else if (printer && app.settings->prefs.print.printer != printer) set_printer(app, printer);
  // `start_print` may close the dialog, which leaves the reference `dialog` dangling; from here on
  // only `state.dialog` may be used.
  switch (action) {
    case Action::page_setup: open_page_setup(app); break;
    case Action::save_as_pdf: start_save_as_pdf(app); break;
    case Action::print: start_print(app); break;
    case Action::none: break;
  }
  if (!open) state.dialog.reset();
  // The editor gets the keyboard back once the dialog is gone, except after Page Setup, whose
  // window has just been asked for. A refused page range keeps the dialog, so the focus stays too.
  if (!state.dialog && action != Action::page_setup) app::focus_active_editor(app, ui);
}

}  // namespace

// Both polls run even with no window open, since a request outlives its dialog. Polling before
// drawing lets a list that has just arrived show in the same frame.
void show_print_windows(app::App& app, brisa::ui::Ui& ui) {
  poll_print_request(app);
  poll_printer_lookup(app);
  show_page_setup(app, ui);
  show_print(app, ui);
}

}  // namespace penwright::print
