// The Compare view's sides, comparisons and copies.
#include "textops/compare_commands.hpp"

#include <system_error>

#include <fmt/format.h>
#include <brisa-dialogs/file_dialog.hpp>
#include <penwright-io/encoding.hpp>

#include "app/app_ops.hpp"
#include "app/dialog_purpose.hpp"
#include "app/document_entry.hpp"
#include "doc/history.hpp"
#include "editor/tab.hpp"
#include "files/file_load.hpp"
#include "settings/store.hpp"
#include "textops/textop_state.hpp"

namespace penwright::textops {

namespace {

// The editor keeps texts in memory up to this size.
constexpr std::uintmax_t max_compare_file = std::uintmax_t{2} << 30;

// The four options are set by position, so reordering the fields of CompareOptions would silently
// change the defaults of a new view.
CompareView new_compare_view(CompareSide left, CompareSide right) {
  CompareView view;
  view.left = std::move(left);
  view.right = std::move(right);
  view.options = text::CompareOptions{false, false, true, true};
  return view;
}

// Null for a file side, an empty side or a document that is no longer open. The pointer leads into
// app.documents, so use it before anything can remove the entry.
const doc::Document* side_document(const app::App& app, const CompareSide& side) {
  const auto* document = std::get_if<CompareDocument>(&side);
  if (document == nullptr) return nullptr;
  const auto found = app.documents->find(document->id);
  return found == app.documents->end() ? nullptr : &found->second.document;
}

// A file side has no revision and yields nothing. Two such empty values compare equal, so a loaded
// file never counts as changed in copy_difference.
std::optional<std::pair<std::uint64_t, std::uint64_t>> revision_of(const app::App& app, const CompareSide& side) {
  const doc::Document* document = side_document(app, side);
  if (document == nullptr) return std::nullopt;
  return std::pair{document->id, document->revision};
}

using app::problem;

}  // namespace

// The right side is the first tab, in tab order, that shows another document than the active one.
// With tabs 4, 7, 9 and 7 active, the left is 7 and the right is 4.
void open_compare_view(app::App& app) {
  std::vector<std::uint64_t> ids;
  for (const editor::Tab& tab : *app.tabs) ids.push_back(tab.document_id);
  CompareSide left, right;
  if (app.active_tab < app.tabs->size()) {
    const std::uint64_t active = (*app.tabs)[app.active_tab].document_id;
    left = CompareDocument{active};
    for (const std::uint64_t id : ids)
      if (id != active) {
        right = CompareDocument{id};
        break;
      }
  } else if (!ids.empty()) {
    // With no active tab only the right side is filled, and run_compare then asks for two sides.
    right = CompareDocument{ids.front()};
  }
  app.text_op_dialogs->compare_view = new_compare_view(std::move(left), std::move(right));
  run_compare(app);
}

// The view has to exist before the file is loaded, because load_compare_side gives up without one.
// If the file is refused, the view stays open with an empty right side.
void open_compare_with_file(app::App& app, std::uint64_t document_id, const std::filesystem::path& path) {
  app.text_op_dialogs->compare_view = new_compare_view(CompareDocument{document_id}, std::monostate{});
  load_compare_side(app, true, path);
}

// Rebuilds everything derived from the two sides. The current difference and the scroll request
// are cleared first, since they refer to the blocks and rows of the old result.
void run_compare(app::App& app) {
  auto& view = app.text_op_dialogs->compare_view;
  if (!view) return;
  const auto left = compare_side_text(app, view->left);
  const auto right = compare_side_text(app, view->right);
  view->current.reset();
  view->scroll_row.reset();
  if (!left || !right) {
    // Dropping the old result also makes step_difference and copy_difference return early until
    // two texts are there again.
    view->result.reset();
    view->compared = {};
    view->message = "Choose two documents or files to compare";
    return;
  }
  view->result = text::diff_texts(left->text, right->text, view->options);
  // Remembers which revisions the result belongs to; copy_difference refuses to use its line
  // numbers once these differ.
  view->compared = {revision_of(app, view->left), revision_of(app, view->right)};
  view->message.reset();
  // Starts at the first difference and asks the window to scroll there. Identical texts leave no
  // current difference.
  if (!view->result->blocks.empty()) {
    view->current = 0;
    view->scroll_row = view->result->blocks.front().first_row;
  }
}

// Hands out copies, so the texts stay the same while a comparison or merge works on them, whatever
// happens to the document.
std::optional<SideText> compare_side_text(const app::App& app, const CompareSide& side) {
  if (const auto* file = std::get_if<CompareFile>(&side)) return SideText{file->path.string(), file->text};
  const doc::Document* document = side_document(app, side);
  if (document == nullptr) return std::nullopt;
  return SideText{doc::document_title(*document), document->text.to_string()};
}

// The side is replaced only after size check, reading and decoding are through, so a refused file
// leaves the earlier side and its result in place.
void load_compare_side(app::App& app, bool right, const std::filesystem::path& path) {
  const auto refuse = [&](std::string_view reason) { problem(app, fmt::format("Could not read {}: {}", path.string(), reason)); };
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  // A failed size query is not refused here; reading the file comes next and supplies the reason
  // for the message.
  if (!error && size > max_compare_file) return refuse("the file is larger than 2 GiB");
  const auto bytes = files::read_file_bytes(path);
  if (!bytes) return refuse(bytes.error().text);
  io::Decoded decoded = io::detect_encoding(*bytes, files::fallback_row(app.settings->prefs.files.fallback_encoding));
  auto& view = app.text_op_dialogs->compare_view;
  // The answer of the file dialog can arrive after the Compare window was closed; the loaded text
  // is then dropped.
  if (!view) return;
  (right ? view->right : view->left) = CompareFile{path, std::move(decoded.text)};
  run_compare(app);
}

void browse_compare_side(app::App& app, bool right) {
  brisa::dialogs::FileDialog dialog(brisa::dialogs::FileDialogKind::OpenFile);
  dialog.set_title(right ? "Compare: right file" : "Compare: left file");
  // app::CompareFile is the dialog's purpose and carries only the side, unlike the CompareFile
  // side, which holds a path and text.
  app.dialog_queue->request_dialog(std::move(dialog), app::CompareFile{right});
}

std::vector<std::pair<std::uint64_t, std::string>> collect_compare_documents(const app::App& app) {
  std::vector<std::pair<std::uint64_t, std::string>> documents;
  for (const editor::Tab& tab : *app.tabs) {
    const auto found = app.documents->find(tab.document_id);
    if (found != app.documents->end()) documents.emplace_back(tab.document_id, doc::document_title(found->second.document));
  }
  return documents;
}

// The id is looked up in the list passed in, so a document that has no entry there reads
// "(closed)" although the side still refers to it.
std::string compare_side_label(const CompareSide& side, const std::vector<std::pair<std::uint64_t, std::string>>& documents) {
  if (const auto* file = std::get_if<CompareFile>(&side)) return file->path.filename().string();
  const auto* document = std::get_if<CompareDocument>(&side);
  if (document == nullptr) return "Choose…";
  for (const auto& [id, title] : documents)
    if (id == document->id) return title;
  return "(closed)";
}

// Searches by row from the current block. With blocks at rows 2, 10 and 30 and the second current,
// next finds row 30; another next finds nothing later and wraps to row 2.
void step_difference(CompareView& view, bool next) {
  if (!view.result) return;
  const std::vector<text::DiffBlock>& blocks = view.result->blocks;
  if (blocks.empty()) {
    view.current.reset();
    view.scroll_row.reset();
    return;
  }
  // This start value is also the wrap-around: it stands when the search below finds no block
  // further on, or when there is no valid current difference.
  std::size_t found = next ? 0 : blocks.size() - 1;
  if (view.current && *view.current < blocks.size()) {
    const std::uint64_t row = blocks[*view.current].first_row;
    if (next) {
      for (std::size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i].first_row > row) {
          found = i;
          break;
        }
    } else {
      // The test decrements after comparing, so the unsigned index covers 0 and the loop ends
      // without wrapping.
      for (std::size_t i = blocks.size(); i-- > 0;)
        if (blocks[i].first_row < row) {
          found = i;
          break;
        }
    }
  }
  view.current = found;
  view.scroll_row = blocks[found].first_row;
}

void copy_difference(app::App& app, std::size_t index, CopyDirection direction) {
  auto& view = app.text_op_dialogs->compare_view;
  if (!view || std::holds_alternative<std::monostate>(view->left) || std::holds_alternative<std::monostate>(view->right) ||
      !view->result || index >= view->result->blocks.size())
    return;
  const bool to_right = direction == CopyDirection::LeftToRight;
  const CompareSide& target = to_right ? view->right : view->left;
  // A file side is only text loaded into memory, and nothing here writes it back to disk.
  if (!std::holds_alternative<CompareDocument>(target)) {
    problem(app, "Only open documents can be changed; open the file to merge into it");
    return;
  }
  const auto left = compare_side_text(app, view->left);
  const auto right = compare_side_text(app, view->right);
  if (!left || !right) return;
  // The block's lines are those of the compared texts; after an edit they would hit other lines.
  if (ComparedRevisions{revision_of(app, view->left), revision_of(app, view->right)} != view->compared) {
    // The index belongs to the old result and may mean another block in the new one, so the user
    // has to choose again.
    run_compare(app);
    problem(app, "The documents changed since they were compared; compared again, nothing was copied");
    return;
  }
  const std::string merged = text::merge_diff_block(left->text, right->text, view->result->blocks[index],
                                                    to_right ? text::DiffSource::Left : text::DiffSource::Right);
  const std::uint64_t target_id = std::get<CompareDocument>(target).id;
  // at() finds its entry, because compare_side_text above has just read this document's text
  // through the same map.
  doc::Document& document = app.documents->at(target_id).document;
  if (document.read_only) {
    problem(app, "The target document is read-only");
    return;
  }
  doc::set_text(document, merged, {doc::Selection{0, 0}});
  // The merged text may be shorter than before: a selection at character 500 would lie past the
  // end of a text that now has 420. All panes showing the document are clamped, after set_text, so
  // that the new length counts.
  for (editor::Tab& tab : *app.tabs)
    if (tab.document_id == target_id)
      for (editor::EditorView& pane : tab.panes) editor::clamp_selections(pane, doc::char_count(document));
  // The copy changed the target's revision and may have shifted later lines. Without a new
  // comparison the next copy would be turned away by the revision check.
  run_compare(app);
}

}  // namespace penwright::textops
