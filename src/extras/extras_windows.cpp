// The extras' frame step: the external run's result applied or reported, and the window options.
#include "extras/extras_windows.hpp"

#include <brisa-ui/ui.hpp>
#include <fmt/format.h>
#include <imgui.h>

#include <array>
#include <cfloat>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/editor_focus.hpp"
#include "doc/history.hpp"
#include "doc/utf8_text.hpp"
#include "editor/tab.hpp"
#include "extras/delete_file_window.hpp"
#include "extras/favorites_window.hpp"
#include "extras/help_windows.hpp"
#include "extras/insert_windows.hpp"
#include "extras/list_windows.hpp"
#include "extras/navigation_windows.hpp"
#include "extras/new_custom_window.hpp"
#include "extras/quick_open_window.hpp"
#include "extras/rename_file_window.hpp"
#include "extras/extras_state.hpp"
#include "workspace/output_panel.hpp"

namespace penwright::extras {

namespace {

using enum WindowAnchor;
using enum WindowSize;

// In ExtrasWindow order.
constexpr std::array<ExtrasWindowOptions, 16> kWindowOptions = {{
    {"New Custom", Centre, false, false, FitContent, 0, 0, true},
    {"Quick Open", CentreTop, false, true, Default, 560, 380, true},
    {"Rename File", Centre, false, false, FitContent, 0, 0, true},
    {"Delete File", Centre, false, false, FixedWidth, 420, 0, false},
    {"Favorite Files", None, false, true, DefaultWidth, 480, 0, true},
    {"Select Range", Centre, false, false, FitContent, 0, 0, true},
    {"Insert Color", None, false, false, FitContent, 0, 0, true},
    {"Set Column Marker", Centre, false, false, FitContent, 0, 0, true},
    {"Bookmarks", None, false, true, DefaultWidth, 520, 0, true},
    {"ASCII Table", None, true, true, Default, 420, 420, true},
    {"Function List", None, true, true, Default, 300, 420, true},
    {"Clipboard History", None, true, true, Default, 380, 320, true},
    {"Tag List", None, true, true, Default, 240, 380, true},
    {"Process List", None, true, true, DefaultWidth, 360, 0, true},
    {"Help", None, true, true, Default, 680, 480, true},
    {"Welcome", Centre, false, true, DefaultWidth, 520, 0, true},
}};

// Distance from the main viewport's top to the window's top edge: begin_extras_window places this
// anchor with pivot (0.5, 0), so a taller window grows downwards only.
constexpr float kQuickOpenTop = 80;

// The error text as output lines: split at LF, a CR before it dropped, no empty line after a final LF.
void report_error(workspace::OutputPanel& panel, std::string_view text) {
  // Each pass takes one line off the front. "a\r\nb\n" gives "a" and "b": after the last LF the
  // rest is empty and the loop ends, while an empty line in the middle is still appended.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A CR counts as part of the line end only when an LF follows it, so a CR that closes the text
    // without one stays in the line.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    workspace::append_output_line(panel, std::string(line), true);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
}

}  // namespace

// The enumerator's value is the row index, with no range check, so a new window needs its row at
// the same place in the table. The reference stays valid because the table is static.
const ExtrasWindowOptions& extras_window_options(ExtrasWindow window) {
  return kWindowOptions[static_cast<std::size_t>(window)];
}

// Position and size are set through SetNextWindow calls, which ImGui applies to the next Begin, so
// all of them have to come before it.
bool begin_extras_window(ExtrasWindow window, bool* open) {
  const ExtrasWindowOptions& o = extras_window_options(window);
  ImGuiWindowFlags flags = ImGuiWindowFlags_None;
  if (!o.collapsible) flags |= ImGuiWindowFlags_NoCollapse;
  if (!o.resizable) flags |= ImGuiWindowFlags_NoResize;
  // An anchored window is placed again every frame and so follows a resized viewport. NoMove goes
  // with that, as a drag would be undone in the next frame.
  if (o.anchor != None) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 centre = viewport->GetCenter();
    if (o.anchor == Centre)
      ImGui::SetNextWindowPos(centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    else
      ImGui::SetNextWindowPos(ImVec2(centre.x, viewport->Pos.y + kQuickOpenTop), ImGuiCond_Always, ImVec2(0.5f, 0));
    flags |= ImGuiWindowFlags_NoMove;
  } else {
    // First in the middle, where the user looks, rather than at the top left; then where it is put.
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
  }
  switch (o.size) {
    case FitContent: flags |= ImGuiWindowFlags_AlwaysAutoResize; break;
    case Default: ImGui::SetNextWindowSize(ImVec2(o.width, o.height), ImGuiCond_FirstUseEver); break;
    // A height of 0 tells ImGui to fit that axis to the content.
    case DefaultWidth: ImGui::SetNextWindowSize(ImVec2(o.width, 0), ImGuiCond_FirstUseEver); break;
    case FixedWidth:
      // Equal minimum and maximum widths pin the width, which leaves the auto-resize flag only the
      // height to fit.
      ImGui::SetNextWindowSizeConstraints(ImVec2(o.width, 0), ImVec2(o.width, FLT_MAX));
      flags |= ImGuiWindowFlags_AlwaysAutoResize;
      break;
  }
  // The title is a string_view and Begin needs a terminated string, hence the temporary. A null
  // pointer in place of `open` makes ImGui draw no close button.
  return ImGui::Begin(std::string(o.title).c_str(), o.close_button ? open : nullptr, flags);
}

void show_toggled_window(app::App& app, brisa::ui::Ui& ui, ExtrasWindow which, ToggledWindow& window,
                         const std::function<void(bool focus, bool enter)>& body) {
  if (!window.open) return;
  // A local flag stands in for window.open, so closing is handled in one place after End.
  bool open = true;
  if (begin_extras_window(which, &open)) {
    app::describe_floating_window(ui, extras_window_options(which).title);
    const app::WindowKey key = app::window_key();
    // The focus request is used up only in a frame that draws the body; a collapsed window keeps
    // it until it is expanded.
    body(std::exchange(window.focus, false), key == app::WindowKey::enter);
  }
  ImGui::End();
  // Still open: the keyboard stays where it is. Only the frame that closes the window gives it
  // back to the editor.
  if (open) return;
  window.open = false;
  app::focus_active_editor(app, ui);
}

// Has to be called just before the field is drawn, since SetKeyboardFocusHere acts on the next
// item.
void keep_keyboard_in_next_field(bool first, brisa::ui::Ui& ui) {
  if (first)
    app::take_keyboard_here(ui);
  else if (!ImGui::IsAnyItemActive() && !ImGui::IsMouseDown(ImGuiMouseButton_Left) &&
           !ImGui::IsMouseReleased(ImGuiMouseButton_Left) && !brisa::ui::another_window_has_keyboard())
    ImGui::SetKeyboardFocusHere();
}

// IsItemFocused refers to the last item submitted, so nothing else may be drawn between the item
// and this call.
bool item_pressed(bool clicked, bool enter) { return clicked || (enter && ImGui::IsItemFocused()); }

void open_listed_file(app::App& app, const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    // For a path that is merely absent, exists returns false with no error set, so the reason is
    // filled in here. A failed lookup, such as a folder that may not be read, keeps its own error.
    if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
    app::problem(app, fmt::format("Could not open {}: {}", path, ec.message()));
    return;
  }
  app::open_path_or_report(app, path, std::nullopt, true);
}

void collect_external_run(app::App& app) {
  std::optional<ExternalRun>& slot = app.extras->external_run;
  if (!slot) return;
  // An empty optional means that nothing has arrived yet; the slot stays and the next frame asks
  // again.
  std::optional<ExternalResult> result = slot->result.try_receive();
  if (!result) return;
  // The run is moved out and the slot emptied before anything is reported or changed, so a result
  // is handled once. The reset is needed because a moved-from optional still holds a value.
  const ExternalRun run = std::move(*slot);
  slot.reset();
  if (!*result) {
    workspace::start_output(*app.output_panel, run.program);
    report_error(*app.output_panel, result->error());
    // A program that never ran reported nothing: the status says it is missing.
    if (is_not_started_text(result->error(), run.program)) return app::problem(app, result->error());
    app::problem(app, fmt::format("{} reported errors; the text is unchanged", run.program));
    return;
  }
  // The document is looked up by id because it may have been closed during the run. The length
  // test keeps the recorded range inside the text, and it comes before the revision test, so a
  // document now shorter than run.end gets this message.
  const auto found = app.documents->find(run.document_id);
  if (found == app.documents->end() || doc::char_count(found->second.document) < run.end) {
    app::information(app, fmt::format("{} made no changes", run.program));
    return;
  }
  // From here the revision has to equal the recorded one, which is what makes the old character
  // range still mean the text that was sent.
  doc::Document& document = found->second.document;
  // Whatever was typed meanwhile counts more than the reformatted old text.
  if (document.revision != run.revision) {
    app::problem(app, fmt::format("The text changed while {} ran; it was not reformatted", run.program));
    return;
  }
  std::vector<std::string> texts;
  texts.push_back(run.drop_declaration ? without_added_declaration(std::move(**result)) : std::move(**result));
  // Counted before the text is moved into replace_ranges, and in characters, as the range is. With
  // start 10 and an output of 25 characters, the selection below becomes 10 to 35.
  const std::uint64_t chars = doc::count_chars(texts.front());
  document.group_closed = true;
  // A refused replacement ends here without a message and leaves the selection alone.
  if (!doc::replace_ranges(document, doc::TransactionKind::Standalone, {{run.start, run.end}}, std::move(texts))) return;
  // The user may have switched documents during the run; the text is replaced all the same, but
  // the selection is set only if the active view shows that document.
  if (const auto active = app::active_document_view(app); active && active->entry.document.id == run.document_id)
    editor::set_selection(active->view, run.start, run.start + chars);
  app::information(app, fmt::format("Formatted with {}", run.program));
}

// The result is collected first, so windows drawn later in the same frame already see the replaced
// text.
void show_extras_windows(app::App& app, brisa::ui::Ui& ui) {
  collect_external_run(app);
  show_new_custom_window(app, ui);
  show_quick_open_window(app, ui);
  show_rename_file_window(app, ui);
  show_delete_file_window(app, ui);
  show_favorites_window(app, ui);
  show_select_range_window(app, ui);
  show_insert_color_window(app, ui);
  show_column_marker_window(app, ui);
  show_bookmarks_window(app, ui);
  show_ascii_table_window(app, ui);
  show_function_list_window(app, ui);
  show_clipboard_history_window(app, ui);
  show_tag_list_window(app, ui);
  show_process_list_window(app, ui);
  show_help_window(app, ui);
  show_welcome_window(app, ui);
}

}  // namespace penwright::extras
