// The HTML actions: wrapping the selection, converting it, or asking for an element's attributes.
#include "textops/html_commands.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include <penwright-text/html.hpp>

#include "app/app_ops.hpp"
#include "editor/tab.hpp"
#include "textops/range_ops.hpp"
#include "textops/textop_state.hpp"

namespace penwright::textops {

namespace {

using text::HtmlSnippet;

// Turns an HTML action id into an edit or a dialog. run_html_action tries three groups in turn:
// actions that wrap the primary selection in markup at once, conversions that rewrite a non-empty
// selection, and elements whose attributes are asked for first. For the last group it only stores
// a dialog in app.text_op_dialogs, and insert_html_element later builds the element from the
// filled fields. Edits go through insert_html_snippet or replace_active_range, which leave a
// document alone when it may not be changed.
constexpr std::array<std::string_view, 7> form_controls{"button", "checkbox", "hidden", "image-button",
                                                         "password", "radio", "text-field"};

// No result means the id belongs to another group. An empty selection is not refused here, unlike
// in convert_selection.
std::optional<HtmlSnippet> wrapping(std::string_view id, std::string_view selection) {
  constexpr std::array<std::pair<std::string_view, std::string_view>, 4> tags{
      {{"bold", "strong"}, {"italic", "em"}, {"underline", "u"}, {"div", "div"}}};
  for (const auto& [action, tag] : tags)
    if (id == action) return text::wrap_html_element(selection, tag, {});
  if (id == "align-left") return text::html_align(selection, text::HtmlAlignment::Left);
  if (id == "align-right") return text::html_align(selection, text::HtmlAlignment::Right);
  if (id == "justify") return text::html_align(selection, text::HtmlAlignment::Justify);
  if (id == "bullets" || id == "numbering") return text::html_list(selection, id == "numbering", "  ");
  return std::nullopt;
}

// Keep in step with the branches of convert_selection: an id added here alone would be handled
// there as "protect".
bool converts_selection(std::string_view id) {
  return id == "text-to-html" || id == "increase-indents" || id == "encode-decode" || id == "protect";
}

HandlerResult convert_selection(app::App& app, std::string_view id) {
  const app::DocumentEntry* entry = app::active_document(app);
  const doc::Selection selection =
      entry ? editor::primary_selection(editor::active_pane((*app.tabs)[app.active_tab])) : doc::Selection{};
  if (entry == nullptr || selection.anchor == selection.head) {
    app::set_status(app, "Select the HTML text first", app::StatusKind::Problem);
    return HandlerResult::NotRun;
  }
  const std::string text = selection_text(app);
  std::optional<std::string> result;
  if (id == "text-to-html") result = text::text_to_html_entities(text);
  else if (id == "increase-indents") result = text::indent_html_lines(text, "  ");
  else if (id == "encode-decode") result = text::encode_or_decode_html(text);
  else result = text::protect_html(text);
  // A conversion can decline by giving no text; the selection then stays as it was, and the id
  // still counts as handled.
  if (!result) {
    app::set_status(app, "No complete HTML block in the selection; nothing was changed", app::StatusKind::Problem);
    return HandlerResult::Ran;
  }
  replace_active_range(app, CharRange{selection.start(), selection.end()}, std::move(*result));
  return HandlerResult::Ran;
}

// The field order is a contract with insert_html_element, which reads by number: for an image, 0
// is the source and 2 the width. Moving a field here needs the same change there.
std::optional<HtmlElementDialog> dialog_for(const app::App& app, std::string_view id) {
  if (id == "image") return new_html_dialog(id, "Image", {{"Source", ""}, {"Alternative text", ""}, {"Width", ""}, {"Height", ""}});
  if (id == "anchor")
    return new_html_dialog(id, "Anchor", {{"Address (href)", "https://"}, {"Name", ""}, {"Text", selection_text(app)}});
  if (id == "text-area")
    return new_html_dialog(id, "Text Area", {{"Name", ""}, {"Rows", "4"}, {"Columns", "40"}, {"Content", selection_text(app)}});
  if (std::ranges::find(form_controls, id) != form_controls.end())
    return new_html_dialog(id, "Form Control", {{"Name", ""}, {"Value", ""}});
  if (id == "foreground-color") return new_html_dialog(id, "Foreground Color", {{"CSS color", "#336699"}});
  if (id == "background-color") return new_html_dialog(id, "Background Color", {{"CSS color", "#336699"}});
  return std::nullopt;
}

// An unsigned 32-bit decimal after trimming, with an optional "+".
std::optional<std::uint32_t> number_field(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  if (s.starts_with('+')) s.remove_prefix(1);
  // One plus is already gone, so a second sign is refused: "+12" gives 12, "++12" and "-3" give
  // nothing.
  if (s.empty() || s.front() == '+' || s.front() == '-') return std::nullopt;
  std::uint32_t n = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), n);
  // The whole string must be used up: "40px" stops at the "p" and gives nothing. 4294967296 fails
  // as one too large.
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return n;
}

std::optional<std::string_view> unless_empty(std::string_view s) {
  return s.empty() ? std::nullopt : std::optional<std::string_view>(s);
}

}  // namespace

HandlerResult run_html_action(app::App& app, std::string_view id) {
  // The snippet is built before anyone checks for an editable document; insert_html_snippet drops
  // it if there is none, and the answer is still Ran.
  if (const auto snippet = wrapping(id, selection_text(app))) {
    insert_html_snippet(app, *snippet);
    return HandlerResult::Ran;
  }
  if (converts_selection(id)) return convert_selection(app, id);
  if (auto dialog = dialog_for(app, id)) {
    // There is one slot, so a dialog still open is replaced together with what was typed in it.
    app.text_op_dialogs->html_element_dialog = std::move(*dialog);
    return HandlerResult::Ran;
  }
  return HandlerResult::NotMine;
}

HtmlElementDialog new_html_dialog(std::string_view kind, std::string_view title,
                                  std::vector<std::pair<std::string_view, std::string>> fields) {
  HtmlElementDialog dialog{std::string(kind), std::string(title), {}};
  for (auto& [label, value] : fields) dialog.fields.push_back({std::string(label), std::move(value)});
  return dialog;
}

void insert_html_element(app::App& app, const HtmlElementDialog& dialog) {
  // Read at insertion, so anchors and color spans use the current selection, while a prefilled
  // text field keeps what was selected when the dialog opened.
  const std::string selection = selection_text(app);
  // A number past the last field reads as empty instead of indexing out of range.
  const auto field = [&](std::size_t n) -> std::string_view {
    return n < dialog.fields.size() ? std::string_view(dialog.fields[n].value) : std::string_view();
  };
  const std::string_view kind = dialog.kind;
  HtmlSnippet snippet;
  if (kind == "image") {
    snippet = text::html_image(field(0), field(1), number_field(field(2)), number_field(field(3)));
  } else if (kind == "anchor") {
    const std::optional<std::string_view> address = field(0) == "https://" ? std::nullopt : unless_empty(field(0));
    snippet = text::html_anchor(selection, address, unless_empty(field(1)), field(2));
  } else if (kind == "text-area") {
    snippet = text::html_textarea(field(0), number_field(field(1)), number_field(field(2)), field(3));
  } else if (kind == "background-color" || kind == "foreground-color") {
    snippet = text::html_color_span(selection, kind == "background-color" ? "background-color" : "color", field(0));
  } else {
    // The position in form_controls is cast to HtmlInputType, so both orders must agree. An
    // unknown kind gives 7, which is lowered to 6, the place of "text-field".
    const auto index = std::ranges::find(form_controls, kind) - form_controls.begin();
    snippet = text::html_input(static_cast<text::HtmlInputType>(std::min<std::ptrdiff_t>(index, 6)), field(0), field(1));
  }
  insert_html_snippet(app, snippet);
}

}  // namespace penwright::textops
