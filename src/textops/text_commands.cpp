// The paragraph, sort, Spaces to Tabs (All), HTML and Compare commands of the handler's table.
#include "textops/text_commands.hpp"

#include <algorithm>
#include <array>

#include <penwright-text/entab.hpp>
#include <penwright-text/paragraph.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "commands/dispatcher_state.hpp"
#include "doc/document.hpp"
#include "textops/compare_commands.hpp"
#include "textops/html_commands.hpp"
#include "textops/range_ops.hpp"
#include "textops/sort_commands.hpp"
#include "textops/textop_state.hpp"

namespace penwright::textops {

namespace {

using text::ParagraphOptions;

// Runs `operation` on the paragraph line range and puts the result back over it.
template <typename Operation>
HandlerResult on_paragraph_range(app::App& app, Operation operation) {
  // Without a range there is nothing to work on, so the command reports NotRun before the document
  // is read or changed.
  const std::optional<CharRange> range = operation_line_range(app, true);
  if (!range) return HandlerResult::NotRun;
  // The text is copied into its own string, so the operation does not read from the document that
  // the next step edits.
  const std::string text = doc::text_of_range(app::active_document(app)->document, range->start, range->end);
  replace_active_range(app, *range, operation(text, paragraph_options(app)));
  return HandlerResult::Ran;
}

// The mode is a template argument so that each alignment becomes a separate function with the
// plain TextCommand signature, which is what the table can hold.
template <text::AlignMode mode>
HandlerResult align(app::App& app, brisa::ui::Ui&) {
  return on_paragraph_range(app, [](std::string_view t, const ParagraphOptions& o) { return text::align_lines(t, mode, 0, o); });
}

HandlerResult reformat(app::App& app, brisa::ui::Ui&) { return on_paragraph_range(app, text::reformat_paragraphs); }
HandlerResult fill(app::App& app, brisa::ui::Ui&) { return on_paragraph_range(app, text::fill_paragraphs); }
HandlerResult unwrap(app::App& app, brisa::ui::Ui&) {
  // Joining lines needs no wrap width or other option, so the lambda takes the options just to fit
  // on_paragraph_range and drops them.
  return on_paragraph_range(app, [](std::string_view t, const ParagraphOptions&) { return text::join_paragraph_lines(t); });
}
HandlerResult wrap_to_terminators(app::App& app, brisa::ui::Ui&) { return on_paragraph_range(app, text::break_long_lines); }

HandlerResult paragraph_setup(app::App& app, brisa::ui::Ui&) {
  // Nothing is edited here: the flag asks for the window, which is drawn later with the other
  // dialogs.
  app.text_op_dialogs->paragraph_setup_open = true;
  return HandlerResult::Ran;
}

HandlerResult spaces_to_tabs_all(app::App& app, brisa::ui::Ui&) {
  // Works on the whole active text, whatever is selected, unlike the paragraph commands.
  replace_active_text(app, text::entab_text(active_text(app), column_tab_width(app), false));
  return HandlerResult::Ran;
}

HandlerResult html_toolbar(app::App& app, brisa::ui::Ui&) {
  app.dispatch->html_toolbar = !app.dispatch->html_toolbar;
  return HandlerResult::Ran;
}

HandlerResult advanced_sort(app::App& app, brisa::ui::Ui&) {
  // A dialog that is already open keeps its state, so running the command again does not wipe what
  // was typed.
  if (!app.text_op_dialogs->advanced_sort) app.text_op_dialogs->advanced_sort = SortDialog{};
  return HandlerResult::Ran;
}

// Adapts an action that returns nothing to the TextCommand signature. Ran is reported whatever the
// action did, since it gives no result to pass on.
template <void (*action)(app::App&)>
HandlerResult always(app::App& app, brisa::ui::Ui&) {
  action(app);
  return HandlerResult::Ran;
}

struct Entry {
  std::string_view id;
  TextCommand run;
};

// The array size is spelled out, so a new command needs the count raised with it; one entry too
// many does not compile.
constexpr std::array<Entry, 14> commands{{
    {"file.compare-files", always<open_compare_view>},
    {"file.sort.advanced-sort-options", advanced_sort},
    {"file.sort.sort-all-files", always<sort_all_files>},
    {"file.sort.sort-merge-all-files", always<sort_merge_all_files>},
    {"format.reformat-paragraph", reformat},
    {"format.paragraph-formatting.left-align", align<text::AlignMode::Left>},
    {"format.paragraph-formatting.right-align", align<text::AlignMode::Right>},
    {"format.paragraph-formatting.center-align", align<text::AlignMode::Center>},
    {"format.paragraph-formatting.fill-paragraph", fill},
    {"format.convert-line-terminators-to-wrap", unwrap},
    {"format.convert-wrap-to-line-terminators", wrap_to_terminators},
    {"format.paragraph-formatting.paragraph-setup-formatting", paragraph_setup},
    {"format.spaces-to-tabs-all", spaces_to_tabs_all},
    {"view.toolbars-windows.toolbars.html", html_toolbar},
}};

}  // namespace

TextCommand find_text_command(std::string_view id) {
  // Ids are compared whole and case-sensitively, in a linear search; a null result tells the
  // caller that the id belongs elsewhere.
  if (const auto found = std::ranges::find(commands, id, &Entry::id); found != commands.end()) return found->run;
  return nullptr;
}

}  // namespace penwright::textops
