// The bridge dispatcher: one request of a running script, carried out through the AutomationHost.
#include "script/bridge.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "penwright-automation/simple_ops.hpp"
#include "penwright-automation/macro_run.hpp"
#include "penwright-automation/search_settings.hpp"

namespace penwright::automation {
namespace {

using Reply = HostResult<nlohmann::json>;

// Carries out a running script's requests on the host side and sends each result back to the
// waiting script thread. A message is either the end of the run, a finished files job or a
// request, and a request goes by its operation name to the files, question, application or
// document branch. Arguments are checked before the host is asked to change anything, and a
// refusal travels back as error text. Found flags, select flags, saved column modes and the
// pending prompt live in the script handle, because the dispatch object lasts for one request. TRY
// unwraps a result into a local variable or returns its error from the enclosing function, so it
// needs a braced scope of its own.
#define TRY(var, expr)                                             \
  auto var##_result = (expr);                                      \
  if (!var##_result) return std::unexpected(var##_result.error()); \
  auto var = std::move(*var##_result)

// Positions count from 1, so with two arguments position 3 yields the shared null value. The
// returned reference otherwise points into the argument array and lives only as long as it does.
const nlohmann::json& arg(const nlohmann::json& args, std::size_t pos) {
  static const nlohmann::json missing;
  if (!args.is_array() || pos == 0 || pos > args.size()) return missing;
  return args[pos - 1];
}

std::string kind_text(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::boolean: return "a Boolean";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float: return "a number";
    case nlohmann::json::value_t::string: return "a string";
    case nlohmann::json::value_t::array: return "an array";
    case nlohmann::json::value_t::object: return "an object";
    // A JSON null ends up here, which is why an explicit null is reported in the same words as an
    // absent argument.
    default: return "missing";
  }
}

std::string kind_error(std::string_view op, std::size_t pos, std::string_view what, const nlohmann::json& v) {
  return fmt::format("{}: argument {} must be {}, not {}", op, pos, what, kind_text(v));
}

// Turns a host result into a reply: the value becomes JSON, and an error passes through unchanged.
template <class T>
Reply status(const HostResult<T>& r) {
  if (!r) return std::unexpected(r.error());
  return nlohmann::json(*r);
}
// Success without a value is answered with JSON null.
Reply status(const HostStatus& r) {
  if (!r) return std::unexpected(r.error());
  return nlohmann::json();
}

// Holds everything one request needs.
struct Dispatch {
  // The members are references to objects of the caller, so a Dispatch must not outlive the call
  // that built it.
  ScriptHandle& h;
  AutomationHost& host;
  const std::string& op;
  const nlohmann::json& args;

  // The replacement text of a replace; "" for a find.
  HostResult<std::string> replacement_at(bool replace, std::size_t pos) const {
    if (!replace) return std::string();
    return text_argument(args, pos, op);
  }

  Reply no_document() const { return std::unexpected(fmt::format("{}: no document is open", op)); }

  // The result is kept until the group is closed, so a command that reports an error still leaves
  // no open undo group behind.
  Reply in_undo_group(DocumentId id, std::string_view command, const nlohmann::json& params) {
    host.begin_undo_group(id);
    auto r = host.run_command_step(id, command, params);
    host.end_undo_group(id);
    return status(r);
  }

  // Bytes [from, to) of the text; "" when they are equal or off character boundaries.
  HostResult<std::string> selected_text(DocumentId id, const DocInfo& info) {
    // The caret can lie on either side of the anchor: caret 3 and anchor 10 give the same range as
    // caret 10 and anchor 3.
    const auto lo = std::min(info.caret_offset, info.anchor_offset);
    const auto hi = std::max(info.caret_offset, info.anchor_offset);
    if (lo == hi) return std::string();
    return host.document_text_range(id, lo, hi);
  }

  // The character starting at the caret; the shortest range that is whole characters holds just it.
  HostResult<std::string> current_char(DocumentId id, const DocInfo& info) {
    // A UTF-8 character takes one to four bytes. For a two-byte character the first try returns ""
    // because it ends inside the character, and the second returns it whole. At the end of the
    // file no try is made and the answer is "".
    for (std::uint64_t n = 1; n <= 4 && info.caret_offset + n <= info.file_size; ++n) {
      TRY(text, host.document_text_range(id, info.caret_offset, info.caret_offset + n));
      if (!text.empty()) return text;
    }
    return std::string();
  }

  // Any failing read ends the whole object with that error, so a script never receives a partly
  // filled one. A document without a path reports "" for it.
  Reply info_object(DocumentId id) {
    TRY(info, host.document_info(id));
    TRY(selection, selected_text(id, info));
    TRY(ch, current_char(id, info));
    return nlohmann::json{{"path", info.path ? info.path->string() : std::string()},
                {"fileSize", info.file_size},
                {"selection", std::move(selection)},
                {"currentChar", std::move(ch)},
                {"currentColumnNum", info.column},
                {"currentLineNum", info.line},
                {"currentPos", info.caret_offset},
                {"columnMode", info.column_mode},
                {"hexMode", info.hex_mode}};
  }

  std::optional<ScriptPoll> ask(HostPrompt prompt, int kind, bool insert) {
    // The prompt is copied into the handle before the original is moved into the poll result; the
    // other order would store an emptied prompt.
    h.pending = PendingPrompt{prompt, kind, insert};
    return script_poll::Prompt{std::move(prompt)};
  }

  // Questions store a prompt instead of answering; every other operation answers.
  std::variant<Reply, std::optional<ScriptPoll>> question() {
    if (op == "app.messageBox") {
      TRY(text, text_argument(args, 1, op));
      TRY(title, text_argument(args, 2, op));
      return ask(host_prompt::MessageBox{std::move(text), std::move(title)}, 0, false);
    }
    TRY(prompt, text_argument(args, 1, op));
    TRY(mode, integer_argument(args, 2, op));
    if (mode < 0 || mode > 1) return Reply(std::unexpected(fmt::format("{}: mode must be 0 or 1", op)));
    // Mode 0 asks for the answer to be inserted, so it needs an active document before the user is
    // bothered with a question.
    if (mode == 0 && !host.active_document()) return no_document();
    if (op == "app.getString") return ask(host_prompt::GetString{std::move(prompt)}, 1, mode == 0);
    return ask(host_prompt::GetNumber{std::move(prompt)}, 2, mode == 0);
  }

  // The selection is read before the path is expanded because the macro codes may draw on it as
  // well as on the clipboard.
  Reply save_as() {
    const auto doc = host.active_document();
    if (!doc) return no_document();
    TRY(info, host.document_info(*doc));
    TRY(selection, selected_text(*doc, info));
    TRY(path, text_argument(args, 1, op));
    return status(host.save_document_as(*doc, expand_macro_codes(path, host.clipboard_text(), selection)));
  }

  Reply close_file() {
    TRY(path, text_argument(args, 1, op));
    TRY(mode, integer_argument(args, 2, op));
    // The cast turns a negative mode into a huge number, so one comparison refuses both -1 and 3.
    if (static_cast<std::uint64_t>(mode) > 2) return std::unexpected(fmt::format("{}: mode must be 0, 1 or 2", op));
    for (const auto id : host.documents()) {
      auto info = host.document_info(id);
      // Paths are compared as exact text. Documents without a path, or whose information cannot be
      // read, are passed over, and the first match is the one closed.
      if (info && info->path && info->path->string() == path)
        return status(host.close_document(id, static_cast<std::uint8_t>(mode)));
    }
    return std::unexpected(fmt::format("{}: {} is not open", op, path));
  }

  Reply select_clipboard() {
    TRY(slot, integer_argument(args, 1, op));
    // As an unsigned number -1 is far above 10, so this one test covers both ends of the range and
    // makes the narrowing below lossless.
    if (static_cast<std::uint64_t>(slot) >= 10)
      return std::unexpected(fmt::format("{}: the slot must be 0–9, not {}", op, slot));
    return status(host.select_clipboard(static_cast<std::uint8_t>(slot)));
  }

  // Any target other than "output" and "status" means the window. The flag is checked first, so
  // when both arguments are wrong the error names argument 2.
  Reply out_show() {
    TRY(on, boolean_argument(args, 2, op));
    TRY(target, text_argument(args, 1, op));
    if (target == "output") host.output(output_action::ShowOutput{on});
    else if (target == "status") host.output(output_action::ShowStatus{on});
    else host.output(output_action::ShowWindow{on});
    return nlohmann::json();
  }

  // Strings are written as they are, a missing or null argument gives an empty line, and other
  // values appear as compact JSON, such as [1,2]. Invalid UTF-8 inside such a value is replaced,
  // since the default dump would throw on it.
  Reply out_write() {
    const nlohmann::json& v = arg(args, 1);
    std::string line;
    if (v.is_string()) line = v.get<std::string>();
    else if (!v.is_null()) line = v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    host.output(output_action::Write{std::move(line)});
    return nlohmann::json();
  }

  // With a preparer the job goes to the script thread in place of a reply.
  BridgeAnswer files(bool replace) {
    TRY(settings, object_argument(args, 1, op));
    TRY(query, text_argument(args, 2, op));
    TRY(replacement, replacement_at(replace, 3));
    // The optional keeps a find apart from a replace with empty text: the former passes no
    // replacement, the latter passes "".
    TRY(request, read_files_search(settings, query,
                                   replace ? std::optional<std::string_view>(replacement) : std::nullopt));
    if (!h.prepare_files_job) return status(host.replace_in_files(request));
    // The prepared job is the answer itself. The script thread runs it and sends it back as
    // FilesJobDone, and only then does the script get its real reply.
    TRY(job, h.prepare_files_job(host, request));
    return job;
  }

  // An empty optional means the name is not handled here, and the caller goes on to the document
  // operations. An error is still a reply, so a failed application operation does not fall
  // through.
  std::optional<Reply> application() {
    if (op == "app.activeDocument") {
      const auto id = host.active_document();
      return id ? nlohmann::json(*id) : nlohmann::json();
    }
    if (op == "app.documents") return nlohmann::json(host.documents());
    if (op == "app.newFile") return status(host.new_document());
    if (op == "app.open") {
      TRY(path, text_argument(args, 1, op));
      // Opening passes an empty selection to the expansion, unlike saving under a new name, so no
      // document has to be active.
      return status(host.open_file(expand_macro_codes(path, host.clipboard_text(), "")));
    }
    if (op == "app.save") {
      const auto doc = host.active_document();
      return doc ? status(host.save_document(*doc)) : no_document();
    }
    if (op == "app.saveAs") return save_as();
    if (op == "app.saveAll") return status(host.save_all());
    if (op == "app.closeFile") return close_file();
    if (op == "app.clipboard") return nlohmann::json(host.clipboard_text());
    if (op == "app.setClipboard") {
      TRY(text, text_argument(args, 1, op));
      host.set_clipboard_text(text);
      return nlohmann::json();
    }
    if (op == "app.clipboardIdx") return nlohmann::json(host.clipboard_index());
    if (op == "app.selectClipboard") return select_clipboard();
    if (op == "app.insertMode") {
      TRY(on, boolean_argument(args, 1, op));
      host.set_insert_mode(on);
      return nlohmann::json();
    }
    if (op == "app.insOvrMode") return nlohmann::json(host.insert_mode());
    if (op == "app.setDialect") {
      TRY(d, integer_argument(args, 1, op));
      // Values other than 0 and 1, negative ones included, all select dialect 2.
      host.set_dialect(d == 0 ? 0 : d == 1 ? 1 : 2);
      return nlohmann::json();
    }
    if (op == "app.regexMode") return nlohmann::json(host.dialect());
    if (op == "app.runTool") {
      TRY(name, text_argument(args, 1, op));
      return status(host.run_tool_named(name));
    }
    if (op == "out.clear") return host.output(output_action::Clear{}), nlohmann::json();
    if (op == "out.copy") return host.output(output_action::Copy{}), nlohmann::json();
    if (op == "out.show") return out_show();
    if (op == "out.write") return out_write();
    if (op == "out.visible") return nlohmann::json(host.output_visible());
    return std::nullopt;
  }

  // A document whose flag was never set counts as false, and the lookup adds no entry to the map.
  bool select_flag(DocumentId id) const {
    auto it = h.select_flags.find(id);
    return it != h.select_flags.end() && it->second;
  }

  Reply simple_op(DocumentId id) {
    TRY(method, text_argument(args, 2, op));
    const auto* row = simple_operation_by_method(method);
    if (!row) return std::unexpected(fmt::format("{} is not a document method", method));
    // Only the first column mode change of a run saves the mode. Saving again on a later change
    // would overwrite the user's setting with one the script made, and the end of the run would
    // restore the wrong mode.
    if ((method == "columnModeOn" || method == "columnModeOff") && !h.saved_column_modes.contains(id)) {
      TRY(info, host.document_info(id));
      h.saved_column_modes[id] = info.column_mode;
    }
    return in_undo_group(id, row->command, row->params());
  }

  Reply write(DocumentId id) {
    TRY(text, text_argument(args, 2, op));
    const auto clip = host.clipboard_text();
    std::string out;
    // Each "^c" is replaced by the clipboard text: with "X" on the clipboard, "a^cb" becomes
    // "aXb". The pasted text is not scanned again, and a lone "^", also at the very end, stays as
    // it is. There is no escape: "^^c" gives "^X".
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '^' && i + 1 < text.size() && text[i + 1] == 'c') {
        out += clip;
        ++i;
      } else {
        out += text[i];
      }
    }
    host.begin_undo_group(id);
    auto r = host.insert_text(id, out);
    host.end_undo_group(id);
    return status(r);
  }

  Reply key(DocumentId id) {
    TRY(name, text_argument(args, 2, op));
    const auto canon = canonical_key_name(name);
    if (!canon) return std::unexpected(fmt::format("key: unsupported key {}", name));
    host.begin_undo_group(id);
    // The document's select flag goes along with the key, so an earlier doc.select affects this
    // press.
    auto r = host.press_key(id, *canon, select_flag(id));
    host.end_undo_group(id);
    return status(r);
  }

  Reply find(DocumentId id, bool replace) {
    TRY(settings, object_argument(args, 2, op));
    TRY(query, text_argument(args, 3, op));
    TRY(replacement, replacement_at(replace, 4));
    // All arguments are read before the undo group is opened, so a bad one cannot leave a group
    // open.
    TRY(options, read_find_options(settings, select_flag(id), op));
    if (!replace) {
      // When the find itself fails, the flag from the previous search stays as it was, because the
      // error returns before the next line.
      TRY(found, host.find(id, query, options));
      h.found_flags[id] = found;
      return nlohmann::json(found);
    }
    host.begin_undo_group(id);
    auto count = host.replace(id, query, replacement, options);
    host.end_undo_group(id);
    if (!count) return std::unexpected(count.error());
    // A replace also sets the flag that doc.isFound reads: two replacements give true, none gives
    // false.
    h.found_flags[id] = *count > 0;
    return nlohmann::json(*count);
  }

  // The key names the parameter that carries the count. Inserting and deleting hex bytes share one
  // command and differ only here: an insert of 3 sends {"insert": 3}.
  Reply count_command(DocumentId id, std::string_view command, const char* key) {
    TRY(count, unsigned_argument(args, 2, op));
    return in_undo_group(id, command, nlohmann::json{{key, count}});
  }

  Reply document() {
    TRY(id, unsigned_argument(args, 1, op));
    const auto open = host.documents();
    // A script can hold an identifier after its document has been closed, so the open list is
    // checked on every request before the identifier reaches the host.
    if (std::find(open.begin(), open.end(), id) == open.end())
      return std::unexpected(fmt::format("{}: the document is closed", op));
    if (op == "doc.info") return info_object(id);
    if (op == "doc.setActive") return status(host.activate_document(id));
    if (op == "doc.op") return simple_op(id);
    if (op == "doc.write") return write(id);
    if (op == "doc.key") return key(id);
    if (op == "doc.select") {
      TRY(on, boolean_argument(args, 2, op));
      h.select_flags[id] = on;
      return nlohmann::json();
    }
    if (op == "doc.isFound") {
      auto it = h.found_flags.find(id);
      return nlohmann::json(it != h.found_flags.end() && it->second);
    }
    if (op == "doc.find") return find(id, false);
    if (op == "doc.replace") return find(id, true);
    if (op == "doc.gotoLine") {
      TRY(line, unsigned_argument(args, 2, op));
      TRY(column, unsigned_argument(args, 3, op));
      TRY(select, boolean_argument(args, 4, op));
      // Selecting happens if either the call asks for it or the document's select flag is on, so
      // passing false does not override the flag.
      return in_undo_group(id, "search.goto",
                           nlohmann::json{{"line", line}, {"column", column}, {"select", select || select_flag(id)}});
    }
    if (op == "doc.gotoBookmark") {
      TRY(index, integer_argument(args, 2, op));
      // -1 is the one negative index let through, which is why the index is read as a signed
      // number.
      if (index < -1) return std::unexpected(fmt::format("{}: the index must be -1 or more", op));
      TRY(select, boolean_argument(args, 3, op));
      return in_undo_group(id, "search.next-bookmark", nlohmann::json{{"index", index}, {"select", select || select_flag(id)}});
    }
    if (op == "doc.hexInsert") return count_command(id, "edit.hex-functions.hex-insert-delete", "insert");
    if (op == "doc.hexDelete") return count_command(id, "edit.hex-functions.hex-insert-delete", "delete");
    if (op == "doc.columnInsert") {
      TRY(text, text_argument(args, 2, op));
      return in_undo_group(id, "column.insert-fill-columns", nlohmann::json{{"text", text}});
    }
    if (op == "doc.columnInsertNum") {
      TRY(start, integer_argument(args, 2, op));
      TRY(increment, integer_argument(args, 3, op));
      TRY(zero, boolean_argument(args, 4, op));
      TRY(hex, boolean_argument(args, 5, op));
      return in_undo_group(id, "column.insert-number",
                           nlohmann::json{{"start", start}, {"increment", increment}, {"leading_zero", zero}, {"hex", hex}});
    }
    if (op == "doc.columnCut") return count_command(id, "column.cut-columns", "count");
    if (op == "doc.columnDelete") return count_command(id, "column.delete-columns", "count");
    if (op == "doc.insertTemplate") return count_command(id, "edit.insert-template.named-templates", "index");
    return std::unexpected(fmt::format("unknown operation {}", op));
  }
};

}  // namespace

// Accepts any JSON number with an integral value that fits 64 signed bits: 5 and 2.0 pass, 2.5 is
// refused.
HostResult<std::int64_t> integer_argument(const nlohmann::json& args, std::size_t pos, std::string_view op) {
  const nlohmann::json& v = arg(args, pos);
  auto refuse = [&] {
    return std::unexpected(fmt::format("{}: argument {} must be an integer, not {}", op, pos, v.dump()));
  };
  // The library counts unsigned numbers as integers too, so they are excluded here and get the
  // range check below.
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return refuse();
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // NaN fails the first test because it differs from itself. The bound of 9e18 lies below 2^63,
    // about 9.22e18, so the cast cannot overflow; infinities fail it as well.
    if (std::trunc(d) != d || !(std::fabs(d) < 9e18)) return refuse();
    return static_cast<std::int64_t>(d);
  }
  return std::unexpected(kind_error(op, pos, "an integer", v));
}

// Built on the signed check, so the largest accepted value is INT64_MAX, not the full unsigned
// range.
HostResult<std::uint64_t> unsigned_argument(const nlohmann::json& args, std::size_t pos, std::string_view op) {
  TRY(v, integer_argument(args, pos, op));
  if (v < 0) return std::unexpected(fmt::format("{}: argument {} must not be negative", op, pos));
  return static_cast<std::uint64_t>(v);
}

#undef TRY

HostResult<std::string> text_argument(const nlohmann::json& args, std::size_t pos, std::string_view op) {
  const nlohmann::json& v = arg(args, pos);
  if (!v.is_string()) return std::unexpected(kind_error(op, pos, "a string", v));
  return v.get<std::string>();
}

HostResult<bool> boolean_argument(const nlohmann::json& args, std::size_t pos, std::string_view op) {
  const nlohmann::json& v = arg(args, pos);
  if (!v.is_boolean()) return std::unexpected(kind_error(op, pos, "true or false", v));
  return v.get<bool>();
}

HostResult<nlohmann::json> object_argument(const nlohmann::json& args, std::size_t pos, std::string_view op) {
  const nlohmann::json& v = arg(args, pos);
  if (!v.is_object()) return std::unexpected(kind_error(op, pos, "an object", v));
  return v;
}

// Handles one message and returns a poll result only when the run has ended or a prompt must be
// shown. In the other cases a reply has been sent and the script thread can go on.
std::optional<ScriptPoll> dispatch_bridge_request(ScriptHandle& h, AutomationHost& host, ScriptMessage message) {
  if (auto* f = std::get_if<script_message::Finished>(&message)) return finish_run(h, host, std::move(f->outcome));
  if (auto* done = std::get_if<script_message::FilesJobDone>(&message)) {
    // The script thread has done the walking; the job's last part runs here because it needs the
    // host.
    h.replies.send(BridgeAnswer(status(done->job->finish(host))));
    return std::nullopt;
  }
  auto& request = std::get<script_message::Request>(message).request;
  // Arguments that are not an array become an empty one, so the checks report them as missing
  // instead of misreading them.
  const nlohmann::json args = request.args.is_array() ? std::move(request.args) : nlohmann::json::array();
  Dispatch d{h, host, request.op, args};
  Reply reply;
  if (request.op == "files.find" || request.op == "files.replace") {
    h.replies.send(d.files(request.op == "files.replace"));
    return std::nullopt;
  }
  if (request.op == "app.getString" || request.op == "app.getValue" || request.op == "app.messageBox") {
    auto asked = d.question();
    // No reply is sent on this path. The script thread keeps waiting in its receive until the
    // stored prompt is answered.
    if (auto* prompt = std::get_if<std::optional<ScriptPoll>>(&asked)) return std::move(*prompt);
    reply = std::move(std::get<Reply>(asked));
  } else if (auto r = d.application()) {
    reply = std::move(*r);
  } else {
    // Names that nothing above has claimed end here, so an unknown operation must still pass the
    // document check before it is reported as unknown.
    reply = d.document();
  }
  h.replies.send(std::move(reply));
  return std::nullopt;
}

}  // namespace penwright::automation
