// A host that logs every call as "name(args)" and keeps a small editor of its own: documents with
// a text, one caret and anchor, a revision and a column mode, a clipboard, the lines written to the
// output window, and queued answers for searches and prompts.
#pragma once

#include <fmt/format.h>

#include <deque>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "penwright-automation/host.hpp"

namespace penwright::automation::testing {

// Calls that can fail go through fails() first, which logs them and returns the error configured
// for them, so a refused call appears in the log but leaves the documents unchanged. The fields
// are public so that a test can set up state and answers beforehand and inspect them afterwards.
class LoggingHost : public AutomationHost {
 public:
  struct Doc {
    std::string text;
    // Byte offsets into text. The selection is the range between them, and either one may come
    // first.
    std::uint64_t caret = 0, anchor = 0;
    std::optional<std::filesystem::path> path;
    std::uint64_t revision = 0;
    bool column_mode = false;
  };
  std::map<DocumentId, Doc> docs;
  // May still name a document that has been closed; active_document() checks it against docs.
  std::optional<DocumentId> active;
  std::vector<std::string> log;
  // An entry stays in force for every later call of that operation until it is removed. The
  // transparent comparator lets fails() look up a string_view without building a string.
  std::map<std::string, std::string, std::less<>> errors;  // operation → the error it answers
  std::deque<bool> found;                                   // find answers; false when empty
  std::deque<std::uint64_t> counts;                         // replace and replace_in_files answers; 0 when empty
  std::deque<std::optional<std::string>> strings;
  std::deque<std::optional<std::int64_t>> numbers;
  std::string clipboard;
  std::uint8_t clip_index = 3;
  std::vector<std::string> written;  // the lines of output Write actions
  bool keep_log = true;              // off: calls are answered but not logged
  AutomationDialect dialect_value = 2;
  bool insert = true;
  // This and the two records below are stored before the error check, so they also show the
  // arguments of a refused call.
  nlohmann::json last_params;
  std::optional<FindOptions> last_find_options;
  std::optional<FilesRequest> last_files;

  // The new document becomes the active one, with caret and anchor at 0. The counter only rises,
  // so the id of a closed document is not handed out again.
  DocumentId add(std::string text, std::optional<std::filesystem::path> path = std::nullopt) {
    while (docs.contains(next_id_)) ++next_id_;  // ids a test put in by hand stay theirs
    DocumentId id = next_id_++;
    docs[id] = Doc{std::move(text), 0, 0, std::move(path), 0};
    active = id;
    return id;
  }
  // The log without the calls named in `skip`.
  std::vector<std::string> calls(std::set<std::string, std::less<>> skip = {"active_document", "begin_undo_group",
                                                                           "end_undo_group"}) const {
    // The name is the part before the parenthesis and must match in full: skipping "select" keeps
    // "select_clipboard(1)". A set passed by the caller replaces the default one, so undo groups
    // then show up unless it names them too.
    std::vector<std::string> out;
    for (const auto& c : log)
      if (!skip.contains(c.substr(0, c.find('(')))) out.push_back(c);
    return out;
  }

  std::vector<DocumentId> documents() override {
    note("documents()");
    std::vector<DocumentId> ids;
    for (const auto& [id, d] : docs) ids.push_back(id);
    return ids;
  }
  std::optional<DocumentId> active_document() override {
    note("active_document()");
    return active && docs.contains(*active) ? active : std::nullopt;
  }
  // A configured error takes precedence over the one for a document that is not open.
  HostStatus activate_document(DocumentId id) override {
    if (auto e = fails("activate_document", fmt::format("{}", id))) return *e;
    if (!docs.contains(id)) return std::unexpected(document_not_open(id));
    active = id;
    return {};
  }
  HostResult<DocInfo> document_info(DocumentId id) override {
    if (auto e = fails("document_info", fmt::format("{}", id))) return *e;
    auto* d = doc(id);
    if (!d) return std::unexpected(document_not_open(id));
    auto line_start = d->text.rfind('\n', d->caret == 0 ? std::string::npos : d->caret - 1);
    std::uint64_t start = d->caret == 0 || line_start == std::string::npos ? 0 : line_start + 1;
    DocInfo info;
    info.path = d->path;
    info.id = id;
    info.file_size = d->text.size();
    info.caret_offset = d->caret;
    info.anchor_offset = d->anchor;
    // Lines count from one and columns from zero, in bytes. The caret must lie within the text, as
    // the count runs up to it.
    info.line = 1 + static_cast<std::uint64_t>(std::count(d->text.begin(), d->text.begin() + d->caret, '\n'));
    info.column = d->caret - start;
    info.revision = d->revision;
    info.column_mode = d->column_mode;
    return info;
  }
  HostResult<std::string> document_text(DocumentId id) override {
    if (auto e = fails("document_text", fmt::format("{}", id))) return *e;
    auto* d = doc(id);
    if (!d) return std::unexpected(document_not_open(id));
    return d->text;
  }
  // The offsets are stored as given, without sorting, so a backward selection keeps its direction.
  HostStatus select(DocumentId id, std::uint64_t anchor, std::uint64_t head) override {
    if (auto e = fails("select", fmt::format("{}, {}, {}", id, anchor, head))) return *e;
    auto* d = doc(id);
    if (!d) return std::unexpected(document_not_open(id));
    d->anchor = anchor;
    d->caret = head;
    return {};
  }
  HostStatus insert_text(DocumentId id, std::string_view text) override {
    if (auto e = fails("insert_text", fmt::format("{}, \"{}\"", id, text))) return *e;
    auto* d = doc(id);
    if (!d) return std::unexpected(document_not_open(id));
    // minmax returns references to the anchor and caret themselves, so the replacement has to come
    // before either is assigned. With "hello", anchor 4 and caret 1, inserting "X" replaces bytes
    // 1 to 4, giving "hXo" with both at 2.
    auto [from, to] = std::minmax(d->anchor, d->caret);
    d->text.replace(from, to - from, text);
    d->caret = from + text.size();
    d->anchor = d->caret;
    // Inserting text is the one operation of this host that raises the revision.
    ++d->revision;
    return {};
  }
  HostStatus run_command_step(std::optional<DocumentId> id, std::string_view command,
                              const nlohmann::json& params) override {
    last_params = params;
    if (auto e = fails("run_command_step", fmt::format("{}, {}, {}", id ? fmt::format("{}", *id) : "none", command,
                                                       params.dump())))
      return *e;
    // The one command with an effect here; others are just logged and succeed. Its params must
    // hold a boolean "on", or the json library throws.
    if (command == "column.column-mode" && id && doc(*id)) doc(*id)->column_mode = params.at("on").get<bool>();
    return {};
  }
  HostStatus press_key(DocumentId id, std::string_view key, bool extend) override {
    if (auto e = fails("press_key", fmt::format("{}, {}, {}", id, key, extend))) return *e;
    auto* d = doc(id);
    if (!d) return std::unexpected(document_not_open(id));
    const std::string& t = d->text;
    // Offset 0 is handled apart because at - 1 would wrap around to the largest value and search
    // the whole text.
    auto line_start = [&](std::uint64_t at) { auto p = at == 0 ? std::string::npos : t.rfind('\n', at - 1);
                                              return p == std::string::npos ? 0 : p + 1; };
    // A key not listed here moves nothing, but without extend it still collapses the selection.
    if (key == "Home") d->caret = line_start(d->caret);
    else if (key == "End") d->caret = std::min(t.find('\n', d->caret), t.size());
    else if (key == "Right") d->caret = std::min<std::uint64_t>(d->caret + 1, t.size());
    else if (key == "Left") d->caret = d->caret ? d->caret - 1 : 0;
    else if (key == "Down") {
      // Down keeps the byte column and stops at the end of a shorter line. In "abc\nx\nyy" with
      // the caret at 3, the column is 3 and the target 7, which is cut to 5, the end of "x". On
      // the last line the caret goes to the end of the text.
      auto col = d->caret - line_start(d->caret);
      auto next = t.find('\n', d->caret);
      if (next == std::string::npos) d->caret = t.size();
      else d->caret = std::min(next + 1 + col, std::min(t.find('\n', next + 1), t.size()));
    }
    if (!extend) d->anchor = d->caret;
    return {};
  }
  // The text is not searched and the caret stays put; the result is the next queued answer. A
  // refused call returns before taking one, so that answer waits for the next find.
  HostResult<bool> find(DocumentId id, std::string_view query, const FindOptions& options) override {
    last_find_options = options;
    if (auto e = fails("find", fmt::format("{}, \"{}\"", id, query))) return *e;
    return pop(found, false);
  }
  // Leaves the text as it is. The counts queue is shared with replace_in_files, so answers must be
  // queued in the order of the calls to both.
  HostResult<std::uint64_t> replace(DocumentId id, std::string_view query, std::string_view replacement,
                                    const FindOptions& options) override {
    last_find_options = options;
    if (auto e = fails("replace", fmt::format("{}, \"{}\", \"{}\"", id, query, replacement))) return *e;
    return pop(counts, std::uint64_t{0});
  }
  HostResult<std::uint64_t> replace_in_files(const FilesRequest& request) override {
    last_files = request;
    if (auto e = fails("replace_in_files", fmt::format("\"{}\"", request.pattern))) return *e;
    return pop(counts, std::uint64_t{0});
  }
  AutomationDialect dialect() override {
    note("dialect()");
    return dialect_value;
  }
  void set_dialect(AutomationDialect d) override {
    note(fmt::format("set_dialect({})", d));
    dialect_value = d;
  }
  HostResult<DocumentId> new_document() override {
    if (auto e = fails("new_document", "")) return *e;
    return add("");
  }
  // Nothing is read from disk: the document starts empty and keeps the path.
  HostResult<DocumentId> open_file(std::string_view path) override {
    if (auto e = fails("open_file", fmt::format("\"{}\"", path))) return *e;
    return add("", std::filesystem::path(path));
  }
  HostStatus save_document(DocumentId id) override { return status("save_document", fmt::format("{}", id)); }
  // Just logged; the document's path does not change.
  HostStatus save_document_as(DocumentId id, std::string_view path) override {
    return status("save_document_as", fmt::format("{}, \"{}\"", id, path));
  }
  HostStatus save_all() override { return status("save_all", ""); }
  HostStatus close_document(DocumentId id, std::uint8_t mode) override {
    if (auto e = fails("close_document", fmt::format("{}, {}", id, mode))) return *e;
    // active is left alone, and active_document() answers with nothing once the id is gone from
    // docs.
    docs.erase(id);
    return {};
  }
  std::string clipboard_text() override {
    note("clipboard_text()");
    return clipboard;
  }
  // There is one text for all clipboard indexes; select_clipboard changes the index and not the
  // text.
  void set_clipboard_text(std::string_view text) override {
    note(fmt::format("set_clipboard_text(\"{}\")", text));
    clipboard = text;
  }
  std::uint8_t clipboard_index() override {
    note("clipboard_index()");
    return clip_index;
  }
  HostStatus select_clipboard(std::uint8_t index) override {
    if (auto e = fails("select_clipboard", fmt::format("{}", index))) return *e;
    clip_index = index;
    return {};
  }
  // An empty optional in the queue and an exhausted queue give the same answer, so a test need not
  // queue anything for a prompt without an answer.
  std::optional<std::string> prompt_string(std::string_view prompt) override {
    note(fmt::format("prompt_string(\"{}\")", prompt));
    return pop(strings, std::optional<std::string>{});
  }
  std::optional<std::int64_t> prompt_number(std::string_view prompt) override {
    note(fmt::format("prompt_number(\"{}\")", prompt));
    return pop(numbers, std::optional<std::int64_t>{});
  }
  void message_box(std::string_view text, std::string_view title) override {
    note(fmt::format("message_box(\"{}\", \"{}\")", text, title));
  }
  void output(const OutputAction& action) override {
    // The log shows just the position of the action's type in the variant. The lines of Write
    // actions are kept in written, even with keep_log off.
    note(fmt::format("output({})", action.index()));
    if (const auto* w = std::get_if<output_action::Write>(&action)) written.push_back(w->line);
  }
  bool output_visible() override {
    note("output_visible()");
    return true;
  }
  HostStatus run_tool_named(std::string_view name) override {
    return status("run_tool_named", fmt::format("\"{}\"", name));
  }
  bool insert_mode() override {
    note("insert_mode()");
    return insert;
  }
  void set_insert_mode(bool on) override {
    note(fmt::format("set_insert_mode({})", on));
    insert = on;
  }
  void begin_undo_group(DocumentId id) override { note(fmt::format("begin_undo_group({})", id)); }
  void end_undo_group(DocumentId id) override { note(fmt::format("end_undo_group({})", id)); }
  HostResult<std::string> document_text_range(DocumentId id, std::uint64_t from, std::uint64_t to) override {
    if (auto e = fails("document_text_range", fmt::format("{}, {}, {}", id, from, to))) return *e;
    auto* d = doc(id);
    if (!d) return std::unexpected(document_not_open(id));
    // No text for an empty range, one past the end, or one that splits a character.
    auto inside = [&](std::uint64_t at) {
      return at < d->text.size() && (static_cast<unsigned char>(d->text[at]) & 0xC0) == 0x80;
    };
    // An unusable range yields an empty string as a success, not an error.
    if (to <= from || to > d->text.size() || inside(from) || inside(to)) return std::string();
    return d->text.substr(from, to - from);
  }

 private:
  void note(std::string call) {
    if (keep_log) log.push_back(std::move(call));
  }
  // The pointer stays valid while other documents are added, since map nodes do not move, but not
  // after its own document is closed.
  Doc* doc(DocumentId id) {
    auto it = docs.find(id);
    return it == docs.end() ? nullptr : &it->second;
  }
  // Logs the call; the configured error of the operation, if any.
  std::optional<std::unexpected<std::string>> fails(std::string_view name, std::string_view args) {
    // Logged before the lookup, so refused calls are recorded too. The name is the same key that
    // errors and the skip set of calls() use.
    note(fmt::format("{}({})", name, args));
    auto it = errors.find(name);
    if (it == errors.end()) return std::nullopt;
    // Returning a bare unexpected lets callers with different result types pass it on unchanged.
    return std::unexpected(it->second);
  }
  HostStatus status(std::string_view name, std::string_view args) {
    if (auto e = fails(name, args)) return *e;
    return {};
  }
  template <class T, class U>
  static T pop(std::deque<T>& queue, U fallback) {
    if (queue.empty()) return fallback;
    // The value is moved out first, as pop_front destroys the element.
    T v = std::move(queue.front());
    queue.pop_front();
    return v;
  }

  DocumentId next_id_ = 1;
};

}  // namespace penwright::automation::testing
