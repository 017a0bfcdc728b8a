// HostProxy: each operation is one message to the UI thread and one wait for its reply.
#include "automation_ui/host/host_proxy.hpp"

#include <nlohmann/json.hpp>

#include "automation_ui/host/app_host.hpp"
#include "automation_ui/host/host_files.hpp"

namespace penwright::automation_ui {

using automation::AutomationDialect;
using automation::DialogAnswer;
using automation::DocInfo;
using automation::DocumentId;
using automation::FilesRequest;
using automation::FindOptions;
using automation::HostPrompt;
using automation::HostResult;
using automation::HostStatus;
using automation::OutputAction;
namespace dialog_answer = automation::dialog_answer;
namespace host_prompt = automation::host_prompt;

namespace {
// The error for a call that got no answer. Being a bare std::unexpected, it converts to HostStatus
// and to a HostResult of whatever value type the operation has.
std::unexpected<std::string> stopped() { return std::unexpected(std::string(macro_stopped_text)); }

// An operation without a result answers this, so that its caller still waits for it.
template <class F>
auto unit(F f) {
  // The monostate matches the std::monostate{} fallback that callers of unit pass to call, so a
  // finished operation is recognised as answered.
  return [f = std::move(f)](AutomationHost& host) mutable -> std::any {
    f(host);
    return std::monostate{};
  };
}
// The std::any holds exactly the type f returns, and call looks for exactly the type of its
// fallback. The two must agree, because any_cast does not convert: a fallback of plain 0 for a
// std::uint8_t result would make R int, and every real answer would be lost to the fallback.
template <class F>
auto value(F f) {
  return [f = std::move(f)](AutomationHost& host) mutable -> std::any { return f(host); };
}
}  // namespace

// Sends the body off to run against the real host and blocks until its result comes back. R is
// deduced from the fallback, which is returned when the send fails, no reply comes, or the reply
// holds another type.
template <class R>
R HostProxy::call(std::move_only_function<std::any(AutomationHost&)> body, R fallback) {
  // Leave before waiting: a message that was not sent gets no reply.
  if (!sender_.send(worker_message::HostCall{HostRequest(std::move(body)), answers_.one_shot_sender()}))
    return fallback;
  // Ask for the repaint after the send, so that the UI thread, once woken, can find the message
  // already queued.
  if (repaint_) repaint_();
  auto got = answers_.receive();
  // Nothing here tells whether the body ran before the reply was lost, so a fallback does not
  // prove that the document is unchanged.
  if (!got) return fallback;
  // The pointer form of any_cast gives null on a type mismatch instead of throwing.
  if (R* result = std::any_cast<R>(&*got)) return std::move(*result);
  return fallback;
}

// Prompts travel as their own message kind with a channel made for this one question, so no
// AutomationHost method runs for them. The calling thread blocks until an answer arrives; nullopt
// means that the send failed or the channel gave nothing.
std::optional<DialogAnswer> HostProxy::ask(HostPrompt prompt) {
  auto [reply, answer] = platform::make_channel<DialogAnswer>();
  if (!sender_.send(worker_message::Prompt{std::move(prompt), std::move(reply)})) return std::nullopt;
  if (repaint_) repaint_();
  return answer.receive();
}

std::vector<DocumentId> HostProxy::documents() {
  // The fallback is an empty list, which the caller cannot tell from having no open documents.
  return call(value([](AutomationHost& h) { return h.documents(); }), std::vector<DocumentId>{});
}
std::optional<DocumentId> HostProxy::active_document() {
  return call(value([](AutomationHost& h) { return h.active_document(); }), std::optional<DocumentId>{});
}
HostStatus HostProxy::activate_document(DocumentId id) {
  // Operations that return HostStatus or HostResult pass the host's own error through unchanged
  // and use the stopped text only when call gets no usable reply.
  return call(value([id](AutomationHost& h) { return h.activate_document(id); }), HostStatus(stopped()));
}
HostResult<DocInfo> HostProxy::document_info(DocumentId id) {
  return call(value([id](AutomationHost& h) { return h.document_info(id); }), HostResult<DocInfo>(stopped()));
}
HostResult<std::string> HostProxy::document_text(DocumentId id) {
  return call(value([id](AutomationHost& h) { return h.document_text(id); }), HostResult<std::string>(stopped()));
}
HostStatus HostProxy::select(DocumentId id, std::uint64_t anchor, std::uint64_t head) {
  return call(value([=](AutomationHost& h) { return h.select(id, anchor, head); }), HostStatus(stopped()));
}
HostStatus HostProxy::insert_text(DocumentId id, std::string_view text) {
  // The body owns a copy of the text. If the wait ends without a reply, the queued message may
  // outlive the caller's buffer, so a captured string_view could dangle. The other text parameters
  // are copied for the same reason.
  return call(value([id, t = std::string(text)](AutomationHost& h) { return h.insert_text(id, t); }),
              HostStatus(stopped()));
}
HostStatus HostProxy::run_command_step(std::optional<DocumentId> id, std::string_view command,
                                       const nlohmann::json& params) {
  // params arrives by reference, so the JSON value is copied into the body along with the command
  // name.
  return call(value([id, c = std::string(command), p = params](AutomationHost& h) {
                return h.run_command_step(id, c, p);
              }),
              HostStatus(stopped()));
}
HostStatus HostProxy::press_key(DocumentId id, std::string_view key, bool extend) {
  return call(value([id, k = std::string(key), extend](AutomationHost& h) { return h.press_key(id, k, extend); }),
              HostStatus(stopped()));
}
HostResult<bool> HostProxy::find(DocumentId id, std::string_view query, const FindOptions& options) {
  return call(value([id, q = std::string(query), options](AutomationHost& h) { return h.find(id, q, options); }),
              HostResult<bool>(stopped()));
}
HostResult<std::uint64_t> HostProxy::replace(DocumentId id, std::string_view query, std::string_view replacement,
                                             const FindOptions& options) {
  return call(value([id, q = std::string(query), r = std::string(replacement), options](AutomationHost& h) {
                return h.replace(id, q, r, options);
              }),
              HostResult<std::uint64_t>(stopped()));
}
// Without stop_ the whole replacement is one call on the UI thread. With it the work has three
// steps: prepare the job on the UI thread, run it on the calling thread, then finish it on the UI
// thread, where the app may be touched.
HostResult<std::uint64_t> HostProxy::replace_in_files(const FilesRequest& request) {
  if (!stop_) {
    return call(value([request](AutomationHost& h) { return h.replace_in_files(request); }),
                HostResult<std::uint64_t>(stopped()));
  }
  // A host other than the App's does the whole call itself.
  using Prepared = std::variant<HostResult<std::uint64_t>, std::shared_ptr<const FilesJob>>;
  // The variant tells the two outcomes apart: a HostResult means the operation is already over, a
  // job means there is work to run here. The lambda names Prepared as its return type so that the
  // std::any holds the variant and not one of its alternatives.
  Prepared prepared = call(value([request](AutomationHost& h) -> Prepared {
                             auto* app_host = dynamic_cast<AppHost*>(&h);
                             if (!app_host) return h.replace_in_files(request);
                             auto job = prepare_files_job(app_host->app(), request);
                             if (!job) return HostResult<std::uint64_t>(std::unexpected(std::move(job.error())));
                             // std::any accepts only copyable types, which a shared_ptr is
                             // whatever it points to. The const lets both threads read the one job
                             // without changing it.
                             return std::make_shared<const FilesJob>(std::move(*job));
                           }),
                           Prepared(HostResult<std::uint64_t>(stopped())));
  // No job means a final result: a preparation error, the count from another kind of host, or the
  // stopped fallback.
  const auto* job = std::get_if<std::shared_ptr<const FilesJob>>(&prepared);
  if (!job) return std::get<HostResult<std::uint64_t>>(std::move(prepared));
  // This runs between the two UI calls, so the UI thread is not held while the files are
  // processed. Documents can therefore change between preparation and finish. The job gets *stop_
  // so that it can react to a stop during the run.
  FilesOutcome outcome = run_files_job(**job, *stop_);
  // The body shares ownership of the job, so the job lives as long as the message does. mutable is
  // needed to move the outcome out, and the explicit return type lets both returns convert to the
  // type call expects.
  return call(value([job = *job, outcome = std::move(outcome)](AutomationHost& h) mutable -> HostResult<std::uint64_t> {
                auto* app_host = dynamic_cast<AppHost*>(&h);
                if (!app_host) return stopped();
                return finish_files_job(app_host->app(), app_host->ui(), *job, std::move(outcome));
              }),
              HostResult<std::uint64_t>(stopped()));
}
AutomationDialect HostProxy::dialect() {
  // The return type has no room for an error, so a call without a reply reports this fixed
  // dialect.
  return call(value([](AutomationHost& h) { return h.dialect(); }), AutomationDialect{2});
}
void HostProxy::set_dialect(AutomationDialect dialect) {
  // Setters wait as well, which keeps the order: a search the macro makes next is sent after the
  // dialect has been set.
  call(unit([dialect](AutomationHost& h) { h.set_dialect(dialect); }), std::monostate{});
}
HostResult<DocumentId> HostProxy::new_document() {
  return call(value([](AutomationHost& h) { return h.new_document(); }), HostResult<DocumentId>(stopped()));
}
HostResult<DocumentId> HostProxy::open_file(std::string_view path) {
  return call(value([p = std::string(path)](AutomationHost& h) { return h.open_file(p); }),
              HostResult<DocumentId>(stopped()));
}
HostStatus HostProxy::save_document(DocumentId id) {
  return call(value([id](AutomationHost& h) { return h.save_document(id); }), HostStatus(stopped()));
}
HostStatus HostProxy::save_document_as(DocumentId id, std::string_view path) {
  return call(value([id, p = std::string(path)](AutomationHost& h) { return h.save_document_as(id, p); }),
              HostStatus(stopped()));
}
HostStatus HostProxy::save_all() {
  return call(value([](AutomationHost& h) { return h.save_all(); }), HostStatus(stopped()));
}
HostStatus HostProxy::close_document(DocumentId id, std::uint8_t mode) {
  return call(value([id, mode](AutomationHost& h) { return h.close_document(id, mode); }), HostStatus(stopped()));
}
std::string HostProxy::clipboard_text() {
  // A call without a reply looks the same as an empty clipboard.
  return call(value([](AutomationHost& h) { return h.clipboard_text(); }), std::string{});
}
void HostProxy::set_clipboard_text(std::string_view text) {
  call(unit([t = std::string(text)](AutomationHost& h) { h.set_clipboard_text(t); }), std::monostate{});
}
std::uint8_t HostProxy::clipboard_index() {
  // The fallback is spelled std::uint8_t so that its type matches what the host returns.
  return call(value([](AutomationHost& h) { return h.clipboard_index(); }), std::uint8_t{0});
}
HostStatus HostProxy::select_clipboard(std::uint8_t index) {
  return call(value([index](AutomationHost& h) { return h.select_clipboard(index); }), HostStatus(stopped()));
}

std::optional<std::string> HostProxy::prompt_string(std::string_view prompt) {
  // nullopt has three sources: no answer at all, an answer of another kind, and a Text answer that
  // itself holds no string. An empty string that was entered stays distinct from all of them.
  auto answer = ask(host_prompt::GetString{std::string(prompt)});
  if (!answer) return std::nullopt;
  const auto* text = std::get_if<dialog_answer::Text>(&*answer);
  return text ? text->text : std::nullopt;
}
std::optional<std::int64_t> HostProxy::prompt_number(std::string_view prompt) {
  auto answer = ask(host_prompt::GetNumber{std::string(prompt)});
  if (!answer) return std::nullopt;
  // As with prompt_string, both a different answer kind and an Integer without a value end as
  // nullopt, so 0 remains a real answer.
  const auto* number = std::get_if<dialog_answer::Integer>(&*answer);
  return number ? number->value : std::nullopt;
}
void HostProxy::message_box(std::string_view text, std::string_view title) {
  // The answer is dropped, so the macro continues in the same way whether the box was closed or
  // the prompt could not be sent.
  ask(host_prompt::MessageBox{std::string(text), std::string(title)});
}

void HostProxy::output(const OutputAction& action) {
  call(unit([action](AutomationHost& h) { h.output(action); }), std::monostate{});
}
bool HostProxy::output_visible() {
  return call(value([](AutomationHost& h) { return h.output_visible(); }), false);
}
HostStatus HostProxy::run_tool_named(std::string_view name) {
  return call(value([n = std::string(name)](AutomationHost& h) { return h.run_tool_named(n); }),
              HostStatus(stopped()));
}
bool HostProxy::insert_mode() {
  // Without a reply this reports insert mode as on, whereas output_visible reports false.
  return call(value([](AutomationHost& h) { return h.insert_mode(); }), true);
}
void HostProxy::set_insert_mode(bool insert) {
  call(unit([insert](AutomationHost& h) { h.set_insert_mode(insert); }), std::monostate{});
}
void HostProxy::begin_undo_group(DocumentId id) {
  // The edits of a group arrive as separate calls between begin and end. Waiting here ensures that
  // the group is open before the first of them is sent; a missing reply is not reported to the
  // caller.
  call(unit([id](AutomationHost& h) { h.begin_undo_group(id); }), std::monostate{});
}
void HostProxy::end_undo_group(DocumentId id) {
  call(unit([id](AutomationHost& h) { h.end_undo_group(id); }), std::monostate{});
}
HostResult<std::string> HostProxy::document_text_range(DocumentId id, std::uint64_t from, std::uint64_t to) {
  // The capture copies the id and both offsets; this is not used, so the body holds no pointer to
  // the proxy.
  return call(value([=](AutomationHost& h) { return h.document_text_range(id, from, to); }),
              HostResult<std::string>(stopped()));
}

}  // namespace penwright::automation_ui
