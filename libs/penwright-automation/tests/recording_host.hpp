// An AutomationHost over in-memory documents that writes every call into a log.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "penwright-automation/host.hpp"

namespace penwright::automation::testing {

// Caret and anchor are byte offsets into the text and must not exceed its size. open_file fills
// this struct by position, so the order of the fields matters.
struct FakeDoc {
  std::string path;  // "" for untitled
  std::string text;
  std::uint64_t caret = 0, anchor = 0;
  bool column_mode = false;
};

class RecordingHost : public AutomationHost {
 public:
  // The map is ordered, so documents() lists ids in ascending order whatever the order of opening.
  std::map<DocumentId, FakeDoc> docs;
  std::optional<DocumentId> active;
  std::vector<std::string> log;
  std::string clipboard;
  std::uint8_t clip_index = 0;
  AutomationDialect dialect_ = 0;
  bool insert = true;
  bool find_result = true;
  std::uint64_t replace_count = 0;
  // Starting at 100 keeps ids made by new_document and open_file apart from smaller ones a test
  // puts into docs by hand.
  DocumentId next_id = 100;

  // Builds the shared error for an unknown id. Methods that return a HostResult take the text out
  // with error() and wrap it again, because the two expected types differ.
  HostStatus missing(DocumentId id) { return std::unexpected(fmt::format("document {} is not open", id)); }
  // The pointer refers to the entry inside docs and stays good until that entry is erased. It is
  // null for an unknown id.
  FakeDoc* doc(DocumentId id) {
    auto it = docs.find(id);
    return it == docs.end() ? nullptr : &it->second;
  }

  std::vector<DocumentId> documents() override {
    std::vector<DocumentId> ids;
    for (const auto& [id, d] : docs) ids.push_back(id);
    return ids;
  }
  std::optional<DocumentId> active_document() override { return active; }
  HostStatus activate_document(DocumentId id) override {
    if (!doc(id)) return missing(id);
    active = id;
    return {};
  }
  HostResult<DocInfo> document_info(DocumentId id) override {
    auto* d = doc(id);
    if (!d) return std::unexpected(missing(id).error());
    DocInfo i;
    // An untitled document leaves the path unset instead of reporting an empty one.
    if (!d->path.empty()) i.path = d->path;
    i.id = id;
    i.file_size = d->text.size();
    i.caret_offset = d->caret;
    i.anchor_offset = d->anchor;
    i.line = 1 + static_cast<std::uint64_t>(std::count(d->text.begin(), d->text.begin() + d->caret, '\n'));
    i.column_mode = d->column_mode;
    return i;
  }
  HostResult<std::string> document_text(DocumentId id) override {
    // Logged before the lookup, so a request for an unknown document also leaves an entry.
    // insert_text logs only after its lookup has succeeded.
    log.push_back("text");
    auto* d = doc(id);
    if (!d) return std::unexpected(missing(id).error());
    return d->text;
  }
  // Reports success but leaves caret and anchor alone, so a test that needs a selection sets them
  // in docs.
  HostStatus select(DocumentId, std::uint64_t, std::uint64_t) override { return {}; }
  HostStatus insert_text(DocumentId id, std::string_view text) override {
    auto* d = doc(id);
    if (!d) return missing(id);
    log.push_back(fmt::format("insert {} {}", id, text));
    // The text goes in at the caret without removing a selection. Moving the anchor along with the
    // caret afterwards leaves nothing selected.
    d->text.insert(d->caret, text);
    d->caret += text.size();
    d->anchor = d->caret;
    return {};
  }
  HostStatus run_command_step(std::optional<DocumentId> id, std::string_view command,
                              const nlohmann::json& params) override {
    // A command without a document is logged with id 0.
    log.push_back(fmt::format("run {} {} {}", id.value_or(0), command, params.dump()));
    // Column mode is the one command whose effect is kept, so that document_info can report it
    // later. Its params must hold a boolean "on", as at() and get<bool>() throw otherwise.
    if (command == "column.column-mode" && id && doc(*id)) doc(*id)->column_mode = params.at("on").get<bool>();
    return {};
  }
  HostStatus press_key(DocumentId id, std::string_view key, bool extend) override {
    log.push_back(fmt::format("key {} {} {}", id, key, extend));
    return {};
  }
  HostResult<bool> find(DocumentId id, std::string_view query, const FindOptions& o) override {
    log.push_back(fmt::format("find {} {} scope {} select {}", id, query, o.mode, o.select_text));
    // The preset result is returned whatever the text holds. replace works the same way with
    // replace_count and leaves the document unchanged.
    return find_result;
  }
  HostResult<std::uint64_t> replace(DocumentId id, std::string_view query, std::string_view with,
                                    const FindOptions&) override {
    log.push_back(fmt::format("replace {} {} {}", id, query, with));
    return replace_count;
  }
  HostResult<std::uint64_t> replace_in_files(const FilesRequest& r) override {
    // A request without a replacement, which is a plain search, is logged as "-".
    log.push_back(fmt::format("files {} {} {}", r.pattern, r.directory_start, r.replacement.value_or("-")));
    return 3;
  }
  AutomationDialect dialect() override { return dialect_; }
  void set_dialect(AutomationDialect d) override { dialect_ = d; }
  HostResult<DocumentId> new_document() override {
    docs[next_id] = {};
    // The id just used is returned and the counter moves on. The active document does not change
    // here or in open_file.
    return next_id++;
  }
  HostResult<DocumentId> open_file(std::string_view path) override {
    log.push_back(fmt::format("open {}", path));
    // Nothing is read from disk, so the new document has the path but no text.
    docs[next_id] = {std::string(path), "", 0, 0, false};
    return next_id++;
  }
  HostStatus save_document(DocumentId id) override {
    log.push_back(fmt::format("save {}", id));
    return {};
  }
  HostStatus save_document_as(DocumentId id, std::string_view path) override {
    log.push_back(fmt::format("save-as {} {}", id, path));
    return {};
  }
  HostStatus save_all() override { return {}; }
  HostStatus close_document(DocumentId id, std::uint8_t mode) override {
    log.push_back(fmt::format("close {} {}", id, mode));
    docs.erase(id);
    return {};
  }
  std::string clipboard_text() override { return clipboard; }
  void set_clipboard_text(std::string_view t) override { clipboard = t; }
  std::uint8_t clipboard_index() override { return clip_index; }
  HostStatus select_clipboard(std::uint8_t i) override {
    clip_index = i;
    return {};
  }
  std::optional<std::string> prompt_string(std::string_view) override { return std::nullopt; }
  std::optional<std::int64_t> prompt_number(std::string_view) override { return std::nullopt; }
  void message_box(std::string_view, std::string_view) override {}
  void output(const OutputAction& a) override {
    // Only written lines are logged with their text. Any other action is logged by its position in
    // the variant, so reordering the variant changes the log.
    if (const auto* w = std::get_if<output_action::Write>(&a)) log.push_back("out " + w->line);
    else log.push_back(fmt::format("out action {}", a.index()));
  }
  bool output_visible() override { return false; }
  HostStatus run_tool_named(std::string_view) override { return {}; }
  bool insert_mode() override { return insert; }
  void set_insert_mode(bool on) override { insert = on; }
  void begin_undo_group(DocumentId id) override { log.push_back(fmt::format("begin {}", id)); }
  void end_undo_group(DocumentId id) override { log.push_back(fmt::format("end {}", id)); }
  HostResult<std::string> document_text_range(DocumentId id, std::uint64_t from, std::uint64_t to) override {
    auto* d = doc(id);
    if (!d) return std::unexpected(missing(id).error());
    // Tells whether an offset falls within a UTF-8 character, whose later bytes have the form
    // 10xxxxxx. For "é", stored as C3 A9, offset 1 gives A9 & C0 = 80 and is inside. The end of
    // the text counts as a boundary.
    auto inside = [&](std::uint64_t at) {
      return at < d->text.size() && (static_cast<unsigned char>(d->text[at]) & 0xC0) == 0x80;
    };
    // Empty, reversed and overlong ranges, and ranges that would split a character, give empty
    // text. Only an unknown document is an error.
    if (to <= from || to > d->text.size() || inside(from) || inside(to)) return std::string();
    return d->text.substr(from, to - from);
  }
};

}  // namespace penwright::automation::testing
