// A headless driver of a macro run: opens the FILEs in a window's App, plays the macro NAME of the
// collection file COLLECTION on the macro thread through its proxy, serves every request with the
// UI-thread host inside headless frames, and prints what the run left as one JSON object.
//
//   penwright_play_macro [--count N | --until-eof] [--answer JSON]... [--also-tab K] [--stop-after MS]
//                        COLLECTION NAME FILE...
//
// Prompts take the answers in order (a JSON text or integer; null, or none left: cancelled);
// message boxes are dismissed. --also-tab K opens one more tab on the K-th document (from 1).
// --stop-after sets the run's stop flag MS milliseconds after the start.
#include <chrono>
#include <cstdio>
#include <deque>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <brisa-ui/headless.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <platform/fs.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/frame_update.hpp"
#include "app/frame_window.hpp"
#include "automation_ui/host/app_host.hpp"
#include "automation_ui/runs/macro_job.hpp"
#include "editor/tab.hpp"
#include "penwright-automation/files.hpp"
#include "workspace/output_panel.hpp"

using namespace penwright;
using namespace penwright::automation;
using Clock = std::chrono::steady_clock;

namespace {

// The parsed command line; the defaults play the macro once, with no timed stop and no extra tab.
// The answers form a queue because answer_for takes them from the front, one for each prompt.
struct Options {
  std::uint32_t count = 1;
  bool until_end_of_file = false;
  std::deque<nlohmann::json> answers;
  std::optional<std::size_t> also_tab;
  std::optional<std::chrono::milliseconds> stop_after;
  std::string collection, name;
  std::vector<std::string> files;
};

// Flags must come before COLLECTION: the loop ends at the first argument without "--", leaving i
// on it. For "--count 3 m.json Tidy a.txt", i goes from 1 to 2 for the value and then to 3, so
// three arguments remain. An empty result makes main print the usage and exit with 2.
std::optional<Options> parse_options(int argc, char** argv) {
  Options o;
  int i = 1;
  // Moves the shared index onto the value, so the loop's own ++i then steps past it. A flag that
  // is the last argument has no value, which fails the whole parse.
  const auto next = [&]() -> std::optional<std::string> {
    if (i + 1 >= argc) return std::nullopt;
    return std::string(argv[++i]);
  };
  // std::stoul and json::parse both throw on text they cannot read, so a malformed number or
  // answer ends as a usage error like an unknown flag.
  try {
    for (; i < argc && std::string_view(argv[i]).starts_with("--"); ++i) {
      const std::string_view flag = argv[i];
      if (flag == "--until-eof") {
        o.until_end_of_file = true;
        continue;
      }
      const auto value = next();
      if (!value) return std::nullopt;
      if (flag == "--count") o.count = static_cast<std::uint32_t>(std::stoul(*value));
      else if (flag == "--answer") o.answers.push_back(nlohmann::json::parse(*value));
      else if (flag == "--also-tab") o.also_tab = std::stoul(*value);
      else if (flag == "--stop-after") o.stop_after = std::chrono::milliseconds(std::stoul(*value));
      else return std::nullopt;
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (argc - i < 2) return std::nullopt;
  o.collection = argv[i++];
  o.name = argv[i++];
  for (; i < argc; ++i) o.files.emplace_back(argv[i]);
  return o;
}

// The next answer for a prompt of the given kind: a text for a text prompt (an integer is taken as
// its digits), an integer for a number prompt; anything else cancels.
DialogAnswer answer_for(const HostPrompt& prompt, std::deque<nlohmann::json>& answers, bool stopped) {
  if (std::holds_alternative<host_prompt::MessageBox>(prompt)) return dialog_answer::Dismissed{};
  std::optional<nlohmann::json> given;
  // After a stop the prompt is cancelled and the queue stays as it is. Otherwise one answer is
  // used up even if its type does not fit: "abc" given to a number prompt cancels it, and the next
  // prompt gets the next answer.
  if (!stopped && !answers.empty()) {
    given = std::move(answers.front());
    answers.pop_front();
  }
  if (std::holds_alternative<host_prompt::GetString>(prompt)) {
    if (given && given->is_string()) return dialog_answer::Text{given->get<std::string>()};
    if (given && given->is_number_integer()) return dialog_answer::Text{given->dump()};
    return dialog_answer::Text{std::nullopt};
  }
  if (given && given->is_number_integer()) return dialog_answer::Integer{given->get<std::int64_t>()};
  return dialog_answer::Integer{std::nullopt};
}

// The status a finished run leaves, in the words of the App's macro runs.
std::string result_text(const std::string& name, const MacroRunResult& result) {
  if (!result) return format_macro_error(result.error());
  // One play is reported without a count. Three plays of Tidy that were stopped read "Played Tidy
  // 3 times (stopped)".
  const std::string plays = result->runs == 1 ? "" : fmt::format(" {} times", result->runs);
  std::string reason;
  switch (result->end) {
    case macro_end::search_failed: reason = " (stopped: a search found nothing)"; break;
    case macro_end::stopped: reason = " (stopped)"; break;
    case macro_end::end_of_file: reason = " (reached the end of the file)"; break;
    case macro_end::unchanged: reason = " (stopped: a run changed nothing)"; break;
    default: break;
  }
  return fmt::format("Played {}{}{}", name, plays, reason);
}

}  // namespace

int main(int argc, char** argv) {
  auto options = parse_options(argc, argv);
  if (!options) {
    std::cerr << "usage: penwright_play_macro [--count N | --until-eof] [--answer JSON]... [--also-tab K] "
                 "[--stop-after MS] COLLECTION NAME FILE...\n";
    return 2;
  }
  // The braces make the shift 64-bit: 4 << 30 is 4294967296, one more than 32 bits can hold.
  auto bytes = platform::read_file(options->collection, std::uint64_t{4} << 30);
  if (!bytes) {
    std::cerr << options->collection << ": " << bytes.error().text << "\n";
    return 1;
  }
  auto macros = read_macro_collection(*bytes);
  if (!macros) {
    std::cerr << options->collection << ": " << macro_file_error_text(macros.error()) << "\n";
    return 1;
  }

  // Both callbacks share this string, so text copied during the run can be pasted again and the
  // system clipboard is not involved.
  auto clipboard = std::make_shared<std::string>();
  brisa::ui::HeadlessDriver driver(1120, 760,
                                   {[clipboard] { return std::optional<std::string>(*clipboard); },
                                    [clipboard](const std::string& text) { *clipboard = text; }});
  app::App app = app::new_app(options->files, std::nullopt);
  app::WindowFrame window;
  // Runs one headless frame with a fresh WindowFrame, so no window state carries over from the
  // frame before. The optional hook runs ahead of update_app in the same frame, which lets that
  // update see what the macro's requests have just changed.
  const auto frame = [&](const std::function<void(brisa::ui::Ui&)>& before = {}) {
    window = app::WindowFrame{};
    driver.frame({}, [&](brisa::ui::Ui& ui) {
      if (before) before(ui);
      app::update_app(app, ui, window);
    });
  };
  // Files load over several frames. The limit of 1000 keeps a load that never completes from
  // hanging the driver; the tab count below then reports the failure.
  for (int i = 0; i < 1000 && !app.pending_loads.empty(); ++i) frame();
  if (app.tabs->size() < options->files.size()) {
    std::cerr << "not every file opened" << (app.status ? ": " + app.status->text : std::string()) << "\n";
    return 1;
  }
  app.active_tab = 0;
  if (options->also_tab) {
    if (*options->also_tab < 1 || *options->also_tab > app.tabs->size()) {
      std::cerr << "--also-tab " << *options->also_tab << ": there is no such document\n";
      return 2;
    }
    // The new tab refers to the same document id, so both tabs show one document and the report
    // lists it twice. K counts from 1, hence the - 1, and the check above keeps the index in
    // range. The active tab is still the first.
    app.tabs->push_back(editor::new_tab((*app.tabs)[*options->also_tab - 1].document_id));
  }
  frame();

  // The only sender is moved into the job. When the worker ends without a Finished message, the
  // channel has no sender left and serve can tell that from a mere timeout.
  auto [sender, messages] = platform::make_channel<automation_ui::WorkerMessage>();
  // Shared by two threads: this one sets it in serve, and the job holds its own reference to it.
  const auto stop = std::make_shared<std::atomic<bool>>(false);
  std::thread worker(automation_ui::run_macro_job,
                     automation_ui::MacroJob{std::move(sender), *macros, options->name, std::nullopt,
                                             options->until_end_of_file, options->count, nullptr, stop});
  const Clock::time_point started = Clock::now();
  // Empty while the macro runs. Setting it ends both the loop in serve and the frame loop that
  // calls serve.
  std::optional<std::string> result;
  double longest_call_ms = 0;
  // As the App's pump: up to 12 ms of requests per frame, then the frame.
  const auto serve = [&](brisa::ui::Ui& ui) {
    const Clock::time_point budget_end = Clock::now() + std::chrono::milliseconds(12);
    while (!result) {
      // Checked before each wait, so the stop can come later than asked by one wait, one request
      // or the rest of a frame.
      if (options->stop_after && Clock::now() - started >= *options->stop_after) *stop = true;
      // The wait is at least 200 microseconds, even if the budget has just run out. With 50
      // microseconds left it is raised to 200, so the wait is never zero or negative.
      const auto left = std::max<Clock::duration>(budget_end - Clock::now(), std::chrono::microseconds(200));
      auto message = messages.receive_for(left);
      if (!message) {
        // A timeout only ends the serving for this frame, and the next frame waits again. Only a
        // closed channel counts as the end of the run.
        if (message.error() == platform::ReceiveError::senders_gone)
          result = fmt::format("Macro {}: the macro stopped unexpectedly", options->name);
        return;
      }
      if (auto* call = std::get_if<automation_ui::worker_message::HostCall>(&*message)) {
        const Clock::time_point begun = Clock::now();
        std::any answer;
        {
          // The host lives for this one request and is destroyed before the time is taken and the
          // reply is sent.
          automation_ui::AppHost host(app, ui);
          answer = std::move(call->request)(host);
        }
        longest_call_ms =
            std::max(longest_call_ms, std::chrono::duration<double, std::milli>(Clock::now() - begun).count());
        call->reply.send(std::move(answer));
      } else if (auto* prompt = std::get_if<automation_ui::worker_message::Prompt>(&*message)) {
        prompt->reply.send(answer_for(prompt->prompt, options->answers, *stop));
      } else {
        result = result_text(options->name, std::get<automation_ui::worker_message::Finished>(*message).result);
      }
      // The budget is tested after a message is handled, so a single long request can overrun the
      // 12 ms; longest_call_ms shows by how much.
      if (Clock::now() >= budget_end) return;
    }
  };
  while (!result) frame(serve);
  // A std::thread must be joined before it is destroyed, or the program terminates. The result is
  // already known here, so the worker has sent its last message or is gone.
  worker.join();
  frame();

  automation_ui::AppHost host(app, driver.ui());
  nlohmann::json out;
  out["result"] = *result;
  nlohmann::json lines = nlohmann::json::array();
  // Each line becomes a [text, problem] array. Because lines is already a JSON array, the pair is
  // not taken as a key and its value.
  for (const auto& line : app.output_panel->lines) lines.push_back({line.text, line.problem});
  out["output"] = {{"title", app.output_panel->title}, {"shown", app.output_panel->visible}, {"lines", lines}};
  nlohmann::json tabs = nlohmann::json::array();
  for (const auto& tab : *app.tabs) {
    const app::DocumentEntry& entry = app.documents->at(tab.document_id);
    auto text = host.document_text(tab.document_id);
    // A document without a path gets null here, which keeps it apart from one whose path is merely
    // unusual.
    tabs.push_back({{"path", entry.document.path ? nlohmann::json(entry.document.path->string()) : nlohmann::json()},
                    {"modified", app::document_is_modified(entry)},
                    {"text", text ? *text : std::string()}});
  }
  out["tabs"] = tabs;
  out["active_tab"] = app.active_tab;
  out["clipboard"] = host.clipboard_text();
  out["longest_host_call_ms"] = longest_call_ms;
  // Document text may hold bytes that are not valid UTF-8, on which dump throws by default. With
  // replace they become U+FFFD and the report is still printed, on one line because the indent is
  // -1.
  std::cout << out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  return 0;
}
