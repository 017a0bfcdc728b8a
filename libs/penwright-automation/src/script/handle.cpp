// Starting, polling and ending a script run on the UI thread.
#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "penwright-automation/script.hpp"
#include "script/bridge.hpp"

namespace penwright::automation {
namespace {

using Clock = std::chrono::steady_clock;

script_poll::Finished engine_end(std::string text) {
  return {std::unexpected(script_error::Engine{std::move(text)})};
}

// Only quotes and backslashes are escaped; control characters such as a newline go through as they
// are.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

}  // namespace

ScriptHandle::ScriptHandle(platform::Receiver<ScriptMessage> rx, platform::Sender<BridgeAnswer> tx, StopFlag s,
                           std::optional<ScriptThread> t)
    : requests(std::move(rx)), replies(std::move(tx)), stop(std::move(s)), thread(std::move(t)) {
  // Without a thread no request can arrive, so the handle starts out finished and poll_script does
  // not look at the channel.
  finished = !thread;
}

ScriptHandle::~ScriptHandle() {
  // Moving a handle leaves its shared_ptr null, so a null stop marks a handle whose thread now
  // belongs to another one.
  if (!stop) return;  // moved from
  stop->store(true);
  // Assigning a fresh sender drops the old one and with it this end of the reply channel. It has
  // to come before the join, since a thread still waiting for a reply would otherwise keep the
  // join waiting too.
  replies = platform::make_channel<BridgeAnswer>().first;
  if (thread) thread->join();
}

ScriptHandle start_script(std::string source, std::string name, ScriptLimits limits,
                          ScriptFilesPreparer prepare_files_job) {
  // Requests travel from the script thread to the UI thread and replies travel back. The thread
  // gets one end of each channel and the handle the other, which lets answer_requests notice
  // through senders_gone that the thread has let go of its end.
  auto [req_tx, req_rx] = platform::make_channel<ScriptMessage>();
  auto [rep_tx, rep_rx] = platform::make_channel<BridgeAnswer>();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto thread = ScriptThread::start(std::move(source), std::move(name), limits, std::move(req_tx),
                                    std::move(rep_rx), stop);
  ScriptHandle handle(std::move(req_rx), std::move(rep_tx), std::move(stop), std::move(thread));
  handle.prepare_files_job = std::move(prepare_files_job);
  return handle;
}

ScriptPoll finish_run(ScriptHandle& h, AutomationHost& host, ScriptOutcome outcome) {
  h.finished = true;
  const auto open = host.documents();
  // The exchange empties the saved modes on the handle, so a second call would have nothing left
  // to restore. Documents closed during the run are skipped, and the column-mode command is issued
  // only where the current mode differs from the saved one.
  auto saved = std::exchange(h.saved_column_modes, {});
  for (const auto& [id, was_on] : saved) {
    if (std::find(open.begin(), open.end(), id) == open.end()) continue;
    auto info = host.document_info(id);
    if (!info || info->column_mode == was_on) continue;
    (void)host.run_command_step(id, "column.column-mode", nlohmann::json{{"on", was_on}});
  }
  if (h.thread) h.thread->join();
  return script_poll::Finished{std::move(outcome)};
}

namespace {

// Answers requests until the budget is spent, the script ends or a request needs the user. The
// first receive does not block, so a poll with nothing queued costs no waiting.
ScriptPoll answer_requests(ScriptHandle& h, AutomationHost& host, Clock::time_point began, Clock::duration budget) {
  auto message = h.requests.try_receive();
  while (true) {
    if (!message) {
      // An empty queue with a live sender only means the script is busy. With the senders gone no
      // message can follow, so the run is closed as an engine error.
      if (!h.requests.senders_gone()) return script_poll::Idle{};
      h.finished = true;
      if (h.thread) h.thread->join();
      return engine_end("the script thread ended unexpectedly");
    }
    if (auto done = dispatch_bridge_request(h, host, std::move(*message))) return std::move(*done);
    // The script sends its next request right after a reply: wait for it a little, within the frame.
    const auto left = began + budget - Clock::now();
    // The time left is worked out after the dispatch, so slow host work counts against the budget.
    // A request that arrives later stays queued for the next poll.
    if (left <= Clock::duration::zero()) return script_poll::Idle{};
    auto next = h.requests.receive_for(left);
    // A closed channel resets the message, which sends the loop back to its top and into the check
    // for vanished senders.
    if (next) message = std::move(*next);
    else if (next.error() == platform::ReceiveError::timeout) return script_poll::Idle{};
    else message.reset();
  }
}

}  // namespace

ScriptPoll poll_script(ScriptHandle& h, AutomationHost& host) {
  // While a question is open, each poll returns the same prompt and handles no request, until
  // answer_script_prompt clears it.
  if (h.pending) return script_poll::Prompt{h.pending->prompt};
  if (h.finished) return engine_end("the script already finished");
  const auto began = Clock::now();
  // The script may use as much time as passed between the end of the last poll and now, held
  // within the two limits. A first poll has no such gap, so its zero is raised to
  // script_poll_budget.
  const Clock::duration rest_of_frame = h.last_poll_end ? began - *h.last_poll_end : Clock::duration::zero();
  const auto budget = std::clamp<Clock::duration>(rest_of_frame, script_poll_budget, script_poll_longest);
  ScriptPoll polled = answer_requests(h, host, began, budget);
  h.last_poll_end = Clock::now();
  return polled;
}

std::string describe_dialog_answer(const DialogAnswer& answer) {
  if (std::holds_alternative<dialog_answer::Dismissed>(answer)) return "Dismissed";
  if (const auto* t = std::get_if<dialog_answer::Text>(&answer))
    return t->text ? fmt::format("Text(Some({}))", quoted(*t->text)) : "Text(None)";
  const auto& n = std::get<dialog_answer::Integer>(answer);
  return n.value ? fmt::format("Integer(Some({}))", *n.value) : "Integer(None)";
}

void answer_script_prompt(ScriptHandle& h, AutomationHost& host, const DialogAnswer& answer) {
  if (!h.pending) return;
  const PendingPrompt p = std::move(*h.pending);
  // The prompt is taken off the handle before the host is called, so the question already counts
  // as answered while the text is being inserted.
  h.pending.reset();
  auto mismatch = [&] {
    return BridgeReply(std::unexpected(
        fmt::format("the dialog answer {} does not match the question", describe_dialog_answer(answer))));
  };
  // Inserts the answer into the active document as one undo step. The group is closed before the
  // result is looked at, so a failed insertion does not leave it open.
  auto insert = [&](const std::string& text, std::string_view op) -> BridgeReply {
    const auto doc = host.active_document();
    if (!doc) return std::unexpected(fmt::format("{}: no document is open", op));
    host.begin_undo_group(*doc);
    auto done = host.insert_text(*doc, text);
    host.end_undo_group(*doc);
    if (!done) return std::unexpected(done.error());
    return nlohmann::json();
  };
  // JSON null is the reply when the user gave no value, and also after a successful insertion. For
  // kind 1, Text("ab") replies "ab", or inserts it and replies null; an Integer or Dismissed
  // answer becomes the mismatch error.
  BridgeReply reply = nlohmann::json();
  if (p.kind == 1) {
    if (const auto* t = std::get_if<dialog_answer::Text>(&answer)) {
      if (t->text) reply = p.insert_answer ? insert(*t->text, "getString") : BridgeReply(nlohmann::json(*t->text));
    } else {
      reply = mismatch();
    }
  } else if (p.kind == 2) {
    if (const auto* n = std::get_if<dialog_answer::Integer>(&answer)) {
      if (n->value)
        reply = p.insert_answer ? insert(std::to_string(*n->value), "getValue") : BridgeReply(nlohmann::json(*n->value));
    } else {
      reply = mismatch();
    }
  }
  h.replies.send(std::move(reply));
}

}  // namespace penwright::automation
