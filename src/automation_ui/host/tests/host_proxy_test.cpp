// HostProxy and the macro job on real threads: calls served in order and waited for, every fallback
// when the UI side drops a waiting call, prompt answers of the wrong kind, wrong-type results, and a
// whole macro job ending with Finished.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "automation_ui/runs/macro_job.hpp"
#include "logging_host.hpp"
#include "penwright-automation/macro_text.hpp"

namespace penwright::automation_ui {
namespace {

using automation::testing::LoggingHost;
using namespace automation;

// Runs HostProxy and whole macro jobs against real channels, with a worker thread making the calls
// and another thread playing the UI side. The shown() overloads turn the different answers into
// text, so one table of operations can check served calls, dropped calls and answers of the wrong
// type alike. A Server or a small loop receives the messages and replies until no sender is left.
// The sender must therefore be moved into the worker or the proxy and destroyed there, or the
// receiving loop would never end.
std::string shown(const HostStatus& s) { return s ? "ok" : s.error(); }
template <class T>
std::string shown(const HostResult<T>& r) {
  // A failed call shows its bare error text, which lets a fallback be compared directly with the
  // stopped text.
  if (!r) return r.error();
  // Only the id of a DocInfo is shown, so the struct itself needs no formatter.
  if constexpr (std::is_same_v<T, DocInfo>) return fmt::format("doc {}", r->id);
  else return fmt::format("{}", *r);
}
template <class T>
std::string shown(const std::optional<T>& v) { return v ? fmt::format("{}", *v) : "none"; }
std::string shown(const std::vector<DocumentId>& v) { return fmt::format("{} ids", v.size()); }
std::string shown(bool b) { return b ? "true" : "false"; }
std::string shown(std::uint8_t v) { return fmt::format("{}", v); }
// The quotes keep an empty string visible as an answer. They also keep its table entry from being
// empty, which operations() would replace with the stopped text.
std::string shown(const std::string& s) { return "\"" + s + "\""; }

// Every operation of the interface and what it answers when no answer comes.
struct Operation {
  const char* name;
  // Makes the call with fixed arguments and returns the answer as text. An operation without a
  // result returns "done", which shows only that the call came back.
  std::function<std::string(AutomationHost&)> call;
  // The expected text when no usable answer arrives. An entry left empty in the table is filled in
  // by operations().
  std::string unanswered;
};
const std::vector<Operation>& operations() {
  // Built once, on first use, and handed out as const. Initialising a local static is thread-safe,
  // so a worker thread may be the first to ask for it.
  static const std::vector<Operation> ops = [] {
    const std::string stopped(macro_stopped_text);
    std::vector<Operation> v{
        {"documents", [](AutomationHost& h) { return shown(h.documents()); }, "0 ids"},
        {"active_document", [](AutomationHost& h) { return shown(h.active_document()); }, "none"},
        {"activate_document", [](AutomationHost& h) { return shown(h.activate_document(1)); }, ""},
        {"document_info", [](AutomationHost& h) { return shown(h.document_info(1)); }, ""},
        {"document_text", [](AutomationHost& h) { return shown(h.document_text(1)); }, ""},
        {"select", [](AutomationHost& h) { return shown(h.select(1, 0, 1)); }, ""},
        {"insert_text", [](AutomationHost& h) { return shown(h.insert_text(1, "x")); }, ""},
        {"run_command_step", [](AutomationHost& h) { return shown(h.run_command_step(1, "a.b", {{"k", 1}})); }, ""},
        {"press_key", [](AutomationHost& h) { return shown(h.press_key(1, "Home", false)); }, ""},
        {"find", [](AutomationHost& h) { return shown(h.find(1, "q", {})); }, ""},
        {"replace", [](AutomationHost& h) { return shown(h.replace(1, "q", "r", {})); }, ""},
        {"replace_in_files", [](AutomationHost& h) { return shown(h.replace_in_files({})); }, ""},
        {"dialect", [](AutomationHost& h) { return shown(h.dialect()); }, "2"},
        {"set_dialect", [](AutomationHost& h) { h.set_dialect(1); return std::string("done"); }, "done"},
        {"new_document", [](AutomationHost& h) { return shown(h.new_document()); }, ""},
        {"open_file", [](AutomationHost& h) { return shown(h.open_file("f")); }, ""},
        {"save_document", [](AutomationHost& h) { return shown(h.save_document(1)); }, ""},
        {"save_document_as", [](AutomationHost& h) { return shown(h.save_document_as(1, "f")); }, ""},
        {"save_all", [](AutomationHost& h) { return shown(h.save_all()); }, ""},
        {"close_document", [](AutomationHost& h) { return shown(h.close_document(1, 2)); }, ""},
        {"clipboard_text", [](AutomationHost& h) { return shown(h.clipboard_text()); }, "\"\""},
        {"set_clipboard_text", [](AutomationHost& h) { h.set_clipboard_text("c"); return std::string("done"); }, "done"},
        {"clipboard_index", [](AutomationHost& h) { return shown(h.clipboard_index()); }, "0"},
        {"select_clipboard", [](AutomationHost& h) { return shown(h.select_clipboard(2)); }, ""},
        {"prompt_string", [](AutomationHost& h) { return shown(h.prompt_string("p")); }, "none"},
        {"prompt_number", [](AutomationHost& h) { return shown(h.prompt_number("p")); }, "none"},
        {"message_box", [](AutomationHost& h) { h.message_box("m", "t"); return std::string("done"); }, "done"},
        {"output", [](AutomationHost& h) { h.output(output_action::Write{"l"}); return std::string("done"); }, "done"},
        {"output_visible", [](AutomationHost& h) { return shown(h.output_visible()); }, "false"},
        {"run_tool_named", [](AutomationHost& h) { return shown(h.run_tool_named("t")); }, ""},
        {"insert_mode", [](AutomationHost& h) { return shown(h.insert_mode()); }, "true"},
        {"set_insert_mode", [](AutomationHost& h) { h.set_insert_mode(false); return std::string("done"); }, "done"},
        {"begin_undo_group", [](AutomationHost& h) { h.begin_undo_group(1); return std::string("done"); }, "done"},
        {"end_undo_group", [](AutomationHost& h) { h.end_undo_group(1); return std::string("done"); }, "done"},
        {"document_text_range", [](AutomationHost& h) { return shown(h.document_text_range(1, 0, 1)); }, ""},
    };
    // Entries with a fallback value of their own keep it; the rest expect the stopped error.
    for (auto& op : v)
      if (op.unanswered.empty()) op.unanswered = stopped;
    return v;
  }();
  return ops;
}

// The UI side: serves host calls with `host` and answers prompts with `answer`.
struct Server {
  Server(platform::Receiver<WorkerMessage> m, AutomationHost& h) : messages(std::move(m)), host(h) {}
  platform::Receiver<WorkerMessage> messages;
  AutomationHost& host;
  // Used unless a test sets its own answer. It takes the prompt so that a test can reply according
  // to its kind.
  std::function<DialogAnswer(const HostPrompt&)> answer = [](const HostPrompt&) {
    return DialogAnswer(dialog_answer::Dismissed{});
  };
  // Stays empty until a Finished message arrives, so a run that never reported can be told from
  // one that reported an error.
  std::optional<MacroRunResult> finished;

  // Serves until every sender is gone.
  void serve() {
    // Receiving gives nothing once the channel is empty and its last sender is destroyed, which
    // ends the loop. The message lives for one pass, so its reply end is gone before the next one
    // is received.
    while (auto message = messages.receive()) {
      if (auto* call = std::get_if<worker_message::HostCall>(&*message)) {
        // Running the request uses it up, hence the move. The operation is finished before the
        // reply is sent, so the worker goes on only after its effect is in place.
        call->reply.send(std::move(call->request)(host));
      } else if (auto* prompt = std::get_if<worker_message::Prompt>(&*message)) {
        prompt->reply.send(answer(prompt->prompt));
      } else {
        finished = std::get<worker_message::Finished>(*message).result;
      }
    }
  }
};

TEST(HostProxy, EveryOperationIsPerformedOnTheServingThreadInOrder) {
  LoggingHost host;
  host.add("abc");
  host.strings = {"typed"};
  host.numbers = {7};
  auto [sender, receiver] = platform::make_channel<WorkerMessage>();
  Server server(std::move(receiver), host);
  server.answer = [](const HostPrompt& p) -> DialogAnswer {
    if (std::holds_alternative<host_prompt::GetString>(p)) return dialog_answer::Text{"typed"};
    if (std::holds_alternative<host_prompt::GetNumber>(p)) return dialog_answer::Integer{7};
    return dialog_answer::Dismissed{};
  };
  // Raised on the worker thread and read on the test's thread, hence atomic. The answers need no
  // such care, as they are read only after the join.
  std::atomic<int> repaints = 0;
  std::vector<std::string> answers;
  // The sender moves into the thread and on into the proxy, which dies when the lambda returns.
  // That closes the channel and lets serve() return on the test's thread.
  std::thread worker([&, s = std::move(sender)]() mutable {
    HostProxy proxy(std::move(s), [&] { ++repaints; });
    for (const auto& op : operations()) answers.push_back(op.call(proxy));
  });
  server.serve();
  worker.join();
  // One repaint request for each operation: 32 calls to the host and 3 prompts.
  EXPECT_EQ(repaints, 35);
  // The served ones reached the host in order (prompts are answered by the server, not the host).
  const std::vector<std::string> expected_log{
      "documents()", "active_document()", "activate_document(1)", "document_info(1)", "document_text(1)",
      "select(1, 0, 1)", "insert_text(1, \"x\")", "run_command_step(1, a.b, {\"k\":1})", "press_key(1, Home, false)",
      "find(1, \"q\")", "replace(1, \"q\", \"r\")", "replace_in_files(\"\")", "dialect()", "set_dialect(1)",
      "new_document()", "open_file(\"f\")", "save_document(1)", "save_document_as(1, \"f\")", "save_all()",
      "close_document(1, 2)", "clipboard_text()", "set_clipboard_text(\"c\")", "clipboard_index()",
      "select_clipboard(2)", "output(5)", "output_visible()", "run_tool_named(\"t\")", "insert_mode()",
      "set_insert_mode(false)", "begin_undo_group(1)", "end_undo_group(1)", "document_text_range(1, 0, 1)"};
  EXPECT_EQ(host.log, expected_log);
  // Each pair is a position in the operations table and the answer expected there. Entry 4 still
  // reads the text of document 1, while entry 34 finds it closed because close_document ran at
  // entry 19. Entry 22 gives the host's own 3, not the fallback 0.
  const std::vector<std::pair<std::size_t, std::string>> some_answers{
      {0, "1 ids"}, {4, "abc"}, {12, "2"}, {22, "3"}, {24, "typed"}, {25, "7"}, {34, "document 1 is not open"}};
  for (const auto& [i, answer] : some_answers) EXPECT_EQ(answers[i], answer) << operations()[i].name;
  EXPECT_FALSE(host.insert);  // performed before set_insert_mode returned
}

TEST(HostProxy, EveryOperationFallsBackWhenTheUiSideDropsItsWaitingCall) {
  for (const auto& op : operations()) {
    // Each operation gets a new channel, because releasing the receiver ends the old one for good.
    auto [sender, receiver] = platform::make_channel<WorkerMessage>();
    std::atomic<bool> sent = false;
    std::string answer;
    std::thread worker([&, s = std::move(sender)]() mutable {
      // The repaint request serves as the signal that the call is in the channel. Releasing the
      // receiver after it tests a waiting call, not a refused send.
      HostProxy proxy(std::move(s), [&] { sent = true; });
      answer = op.call(proxy);
    });
    while (!sent) std::this_thread::yield();
    { auto released = std::move(receiver); }  // the call is still queued: dropping it wakes the worker
    // The answer is a plain string written by the worker, so it may be read only after the join.
    worker.join();
    EXPECT_EQ(answer, op.unanswered) << op.name;
  }

  // Once the UI side is gone every call fails at its send, without waiting.
  auto [sender, receiver] = platform::make_channel<WorkerMessage>();
  { auto released = std::move(receiver); }
  // The repaint request is empty here, and the proxy has to accept that. One proxy makes all the
  // calls, so a failed send must not disturb the next one.
  HostProxy proxy(std::move(sender), nullptr);
  for (const auto& op : operations()) EXPECT_EQ(op.call(proxy), op.unanswered) << op.name;
}

TEST(HostProxy, AnswersOfTheWrongTypeCountAsNone) {
  auto [sender, receiver] = platform::make_channel<WorkerMessage>();
  std::thread server([r = std::move(receiver)]() mutable {
    while (auto message = r.receive()) {
      // An std::any gives up its value only for the exact type it holds. An int is therefore no
      // answer even where a std::uint8_t or std::uint64_t is expected, and nothing is converted.
      if (auto* call = std::get_if<worker_message::HostCall>(&*message)) call->reply.send(std::any(42));
      if (auto* prompt = std::get_if<worker_message::Prompt>(&*message)) {
        // A text for a number, a number for a text; a message box takes anything.
        if (std::holds_alternative<host_prompt::GetString>(prompt->prompt))
          prompt->reply.send(dialog_answer::Integer{5});
        else
          prompt->reply.send(dialog_answer::Text{"5"});
      }
    }
  });
  {
    // The inner scope destroys the proxy, and its sender with it, before the join. Otherwise the
    // server would wait for another message and the join would never return.
    HostProxy proxy(std::move(sender), nullptr);
    for (const auto& op : operations()) EXPECT_EQ(op.call(proxy), op.unanswered) << op.name;
  }
  server.join();
}

TEST(HostProxy, EachCallGetsItsOwnAnswerWhenEarlierCallsWentUnansweredOrTwice) {
  // One proxy, many calls: a call dropped unanswered or a reply sent twice must not leak into a
  // later call's answer.
  auto [sender, receiver] = platform::make_channel<WorkerMessage>();
  std::thread server([r = std::move(receiver)]() mutable {
    // Counts in step with the worker's loop, as each call sends exactly one message and waits for
    // its outcome before the next.
    for (std::uint8_t i = 1; auto message = r.receive(); ++i) {
      auto& call = std::get<worker_message::HostCall>(*message);
      // Leaving the pass destroys the message and its reply end, which wakes the worker without an
      // answer.
      if (i % 3 == 0) continue;  // dropped: the worker falls back to 0
      EXPECT_TRUE(call.reply.send(std::any(i)));
      if (i % 3 == 1) {
        // The first send used up this reply end, so the second is refused. Call 1 is answered 1,
        // and if the 200 got through, call 2 would show it in place of 2.
        EXPECT_FALSE(call.reply.send(std::any(std::uint8_t{200})));
      }
    }
  });
  {
    HostProxy proxy(std::move(sender), nullptr);
    // Stops at 249, so the 8-bit counters on both sides stay within range. Calls 1 to 4 expect 1,
    // 2, 0 and 4.
    for (std::uint8_t i = 1; i < 250; ++i) {
      ASSERT_EQ(proxy.clipboard_index(), i % 3 == 0 ? 0 : i) << static_cast<int>(i);
    }
  }
  server.join();
}

TEST(HostProxy, PromptsAnsweredAtOnceUnderAStopGiveNoAnswer) {
  // The UI side answers a question asked after a stop without showing it: no text, no number.
  auto [sender, receiver] = platform::make_channel<WorkerMessage>();
  LoggingHost host;
  Server server(std::move(receiver), host);
  server.answer = [](const HostPrompt& p) -> DialogAnswer {
    // The answer is of the right kind but holds no value. It has to come out as none, just as an
    // answer of the wrong kind does.
    if (std::holds_alternative<host_prompt::GetString>(p)) return dialog_answer::Text{std::nullopt};
    if (std::holds_alternative<host_prompt::GetNumber>(p)) return dialog_answer::Integer{std::nullopt};
    return dialog_answer::Dismissed{};
  };
  std::vector<std::string> answers;
  std::thread worker([&, s = std::move(sender)]() mutable {
    HostProxy proxy(std::move(s), nullptr);
    answers = {shown(proxy.prompt_string("a")), shown(proxy.prompt_number("b"))};
    // Returns nothing to compare; the test needs only that it comes back and lets the worker
    // finish.
    proxy.message_box("c", "");
  });
  server.serve();
  worker.join();
  EXPECT_EQ(answers, (std::vector<std::string>{"none", "none"}));
}

TEST(MacroJob, PlaysOnItsOwnNamedThreadAndEndsWithFinished) {
  // Three steps: insert a text, move to the end of the line, save everything.
  auto steps = parse_macro("\"> \"\nKey End\nSaveAll");
  ASSERT_TRUE(steps);
  auto [sender, receiver] = platform::make_channel<WorkerMessage>();
  LoggingHost host;
  host.add("line");
  Server server(std::move(receiver), host);
  std::string thread_name;
  MacroJob job{std::move(sender), {Macro{"m", *steps, {}, {}}}, "m", std::nullopt, false, 2,
               [&] {
                 // Linux limits a thread name to 15 characters and a terminating zero, which fills
                 // these 16 bytes.
                 char name[16] = {};
                 pthread_getname_np(pthread_self(), name, sizeof name);
                 thread_name = name;
               },
               std::make_shared<std::atomic<bool>>(false)};
  // The job is moved into the thread, so no sender stays behind on the test's side to keep serve()
  // waiting.
  std::thread worker(run_macro_job, std::move(job));
  server.serve();  // returns when the job's last sender is gone
  worker.join();
  // The first check asks whether Finished arrived at all, the second whether it carries an outcome
  // and not an error.
  ASSERT_TRUE(server.finished && *server.finished);
  // Three steps played twice make 6 steps in 2 runs.
  EXPECT_EQ(**server.finished, (MacroRunOutcome{6, 2, macro_end::all_runs}));
  // The first run inserts at the start of "line" and then moves to its end, so the second run
  // inserts there.
  EXPECT_EQ(host.docs[1].text, "> line> ");
  EXPECT_EQ(thread_name, macro_thread_name);
  EXPECT_TRUE(server.messages.senders_gone());
}

TEST(MacroJob, EndsQuietlyWhenTheUiSideIsGone) {
  auto [sender, receiver] = platform::make_channel<WorkerMessage>();
  { auto released = std::move(receiver); }
  auto steps = parse_macro("Save\nLoop 0\n\"x\"\nEndLoop");
  // The macro is handed over directly and the list is left empty. The repaint request is null, as
  // no UI side is there to draw.
  MacroJob job{std::move(sender), {}, "m", Macro{"m", *steps, {}, {}}, false, 1, nullptr,
               std::make_shared<std::atomic<bool>>(false)};
  // The check is that the join returns. Save is the first step and gets no answer, so the run ends
  // before it reaches the loop.
  std::thread worker(run_macro_job, std::move(job));
  worker.join();  // no document answers: the first step fails at once
}

}  // namespace
}  // namespace penwright::automation_ui
