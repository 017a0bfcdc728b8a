/*
 * Checks how script requests turn into host calls, in two ways. The bridge tests pass requests
 * straight to dispatch_bridge_request without a script thread and read the answers from a channel.
 * The run tests start a real script and call poll_script until it reports Finished, answering each
 * question before the script can go on. Both then compare what LoggingHost recorded, usually with
 * the pure queries filtered out. Searches in files go through a job that runs on the script's
 * thread and is finished with the host at hand.
 */
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "penwright-automation/script.hpp"
#include "logging_host.hpp"

namespace penwright::automation {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::LoggingHost;
using ::testing::ElementsAre;

// The calls that only ask the host something.
const std::set<std::string, std::less<>> queries{"active_document", "documents", "document_info",
                                                 "document_text_range", "clipboard_text", "clipboard_index"};

// A handle without a thread, fed requests directly, with the reply channel read back.
struct Bridge {
  LoggingHost host;
  // The receiving end of the channel whose sending end the handle owns, so the test sits where the
  // script thread would be.
  platform::Receiver<BridgeAnswer> replies;
  ScriptHandle handle;

  // Creates both channels and gives the handle the ends it would hold in a real run. The sending
  // end for requests is dropped on return, since call() hands requests over directly. Bridge is
  // filled by position, so its fields must keep the order host, replies, handle.
  static Bridge make() {
    auto [req_tx, req_rx] = platform::make_channel<ScriptMessage>();
    auto [rep_tx, rep_rx] = platform::make_channel<BridgeAnswer>();
    return Bridge{{}, std::move(rep_rx),
                  ScriptHandle(std::move(req_rx), std::move(rep_tx), std::make_shared<std::atomic<bool>>(false),
                               std::nullopt)};
  }

  // The reply as JSON text, or the error text.
  std::string call(const std::string& op, const std::string& args) {
    auto r = dispatch_bridge_request(handle, host, script_message::Request{{op, json::parse(args)}});
    // A plain request gives no poll result, because the run goes on and the answer travels through
    // the channel. Only a message such as Finished returns a value.
    EXPECT_FALSE(r.has_value()) << op;
    // This does not wait, so the dispatch must have sent its answer before it returned.
    auto answer = replies.try_receive();
    if (!answer) return "<no reply>";
    const auto* reply = std::get_if<BridgeReply>(&*answer);
    if (!reply) return "<a files job>";
    // The inner value is either JSON or an error text. Success is dumped as JSON, so an operation
    // without a result reads as "null", while an error appears as bare text.
    return *reply ? (*reply)->dump() : reply->error();
  }
};

// Document 1 holds 10 bytes, as "é" takes two. Its caret is at 1 and its anchor at 5, which
// selects "é b". Document 2 starts with column mode on.
Bridge with_documents() {
  auto b = Bridge::make();
  b.host.docs[1] = {"a\xC3\xA9 b\nline", 1, 5, "/w/a.txt"};
  b.host.docs[2] = {"", 0, 0, "/w/b.txt", 0, true};
  b.host.active = 1;
  b.host.clipboard = "X";
  b.host.clip_index = 0;
  b.host.dialect_value = 0;
  return b;
}

// A whole number written as 2.0 passes as an integer, but 2.5 does not, nor does 1e19, which is
// beyond the 64-bit signed range. Null counts as missing, and so does an argument list that is an
// object. The first argument is checked before the operation name, so "nosuch" with [] complains
// about argument 1 and only with [1] about the name.
TEST(ScriptBridge, ArgumentChecksAndRanges) {
  struct Case { const char* op; const char* args; const char* reply; };
  const Case cases[] = {
      {"doc.gotoLine", "[1, 2.0, 0, false]", "null"},
      {"doc.gotoLine", "[1, 2.5, 0, false]", "doc.gotoLine: argument 2 must be an integer, not 2.5"},
      {"doc.gotoLine", "[1, -1, 0, false]", "doc.gotoLine: argument 2 must not be negative"},
      {"doc.gotoLine", "[1, 2, null, false]", "doc.gotoLine: argument 3 must be an integer, not missing"},
      {"doc.gotoLine", "[1, 2, 0, 1]", "doc.gotoLine: argument 4 must be true or false, not a number"},
      {"doc.gotoLine", "[1, 1e19, 0, false]", "doc.gotoLine: argument 2 must be an integer, not 1e+19"},
      {"doc.gotoBookmark", "[1, -1, false]", "null"},
      {"doc.gotoBookmark", "[1, -2, false]", "doc.gotoBookmark: the index must be -1 or more"},
      {"doc.insertTemplate", "[1, -1]", "doc.insertTemplate: argument 2 must not be negative"},
      {"doc.write", "[9, \"x\"]", "doc.write: the document is closed"},
      {"doc.write", "[1, [\"x\"]]", "doc.write: argument 2 must be a string, not an array"},
      {"doc.find", "[1, \"x\", \"q\"]", "doc.find: argument 2 must be an object, not a string"},
      {"doc.op", "[1, \"frobnicate\"]", "frobnicate is not a document method"},
      {"doc.key", "[1, \"F13\"]", "key: unsupported key F13"},
      {"nosuch", "[]", "nosuch: argument 1 must be an integer, not missing"},
      {"nosuch", "[1]", "unknown operation nosuch"},
      {"nosuch", "{\"a\": 1}", "nosuch: argument 1 must be an integer, not missing"},
      {"app.setDialect", "[7]", "null"},
      {"app.selectClipboard", "[-1]", "app.selectClipboard: the slot must be 0–9, not -1"},
      {"app.selectClipboard", "[10]", "app.selectClipboard: the slot must be 0–9, not 10"},
      {"app.closeFile", "[\"/w/a.txt\", 3]", "app.closeFile: mode must be 0, 1 or 2"},
      {"app.closeFile", "[\"/w/a.txt\", -1]", "app.closeFile: mode must be 0, 1 or 2"},
      {"app.closeFile", "[\"/nope\", 0]", "app.closeFile: /nope is not open"},
      {"app.getString", "[\"p\", 2]", "app.getString: mode must be 0 or 1"},
      {"app.getValue", "[3, 1]", "app.getValue: argument 1 must be a string, not a number"},
      {"out.show", "[]", "out.show: argument 2 must be true or false, not missing"},
      {"out.show", "[1, true]", "out.show: argument 1 must be a string, not a number"},
      {"files.find", "[{\"filesToSearch\": 4}, \"q\"]", "filesToSearch must be 0–3"},
      {"doc.find", "[1, {\"replaceInAllOpen\": true, \"mode\": 1}, \"q\"]",
       "doc.find: the scope override conflicts with mode 1"},
      {"app.documents", "[]", "[1,2]"},
      {"app.activeDocument", "[]", "1"},
      {"app.clipboardIdx", "[]", "0"},
  };
  for (const auto& c : cases) {
    // A fresh bridge for each case keeps a changed clipboard slot, dialect or caret from leaking
    // into the next one.
    auto b = with_documents();
    EXPECT_EQ(b.call(c.op, c.args), c.reply) << c.op << " " << c.args;
  }
  auto b = with_documents();
  b.call("app.setDialect", "[7]");
  // An out-of-range dialect is answered like a good one, but the host receives 2 and not 7.
  EXPECT_EQ(b.host.dialect_value, 2);
}

TEST(ScriptBridge, EscapesAndOutput) {
  auto b = with_documents();
  // With caret and anchor together nothing is selected, so ^s in the second write has no text to
  // stand for and stays as typed.
  b.host.docs[1].caret = b.host.docs[1].anchor = 0;
  EXPECT_EQ(b.call("doc.write", "[1, \"a^cb\"]"), "null");
  // Written text and file names treat "^^" differently. Here "^^c" keeps the first caret and
  // replaces ^c with the clipboard, giving "^X". In app.open the same input turns "^^" into one
  // caret and gives "^c".
  EXPECT_EQ(b.call("doc.write", "[1, \"^^c^s\"]"), "null");
  EXPECT_EQ(b.call("app.open", "[\"^^c\"]"), "3");
  // An unknown escape such as ^q and a lone caret at the end are left alone, so only ^c in the
  // middle is replaced.
  EXPECT_EQ(b.call("app.open", "[\"^q^c^\"]"), "4");
  // app.saveAs works on the active document, so document 1 is made active again after the two
  // opens. Its fresh text and selection make ^s expand to "é b".
  b.host.active = 1;
  b.host.docs[1] = {"a\xC3\xA9 b\nline", 5, 1, "/w/a.txt"};
  EXPECT_EQ(b.call("app.saveAs", "[\"/w/^s.^c^^\"]"), "null");
  b.call("out.write", "[3]");
  // Values other than strings are written as compact JSON. A string goes out without quotes, and a
  // call with no argument writes an empty line.
  b.call("out.write", "[{\"a\": [1, \"b\"]}]");
  b.call("out.write", "[]");
  b.call("out.write", "[\"plain\"]");
  // Each write gets an undo group of its own, while opening and saving get none.
  EXPECT_THAT(b.host.calls(queries),
              ElementsAre("begin_undo_group(1)", "insert_text(1, \"aXb\")", "end_undo_group(1)",
                          "begin_undo_group(1)", "insert_text(1, \"^X^s\")", "end_undo_group(1)",
                          "open_file(\"^c\")", "open_file(\"^qX^\")", "save_document_as(1, \"/w/\xC3\xA9 b.X^\")",
                          "output(5)", "output(5)", "output(5)", "output(5)"));
  EXPECT_THAT(b.host.written, ElementsAre("3", "{\"a\":[1,\"b\"]}", "", "plain"));
}

TEST(ScriptBridge, DocumentInformation) {
  auto b = with_documents();
  EXPECT_EQ(b.call("doc.info", "[1]"),
            R"({"columnMode":false,"currentChar":"é","currentColumnNum":1,"currentLineNum":1,"currentPos":1,)"
            R"("fileSize":10,"hexMode":false,"path":"/w/a.txt","selection":"é b"})");
  b.host.docs[1].caret = 2;  // inside «é»: neither a character nor a selection
  const auto off = json::parse(b.call("doc.info", "[1]"));
  EXPECT_EQ(off["currentChar"], "");
  EXPECT_EQ(off["selection"], "");
  // Offset 10 is the end of the text, where there is no character to report.
  b.host.docs[1].caret = 10;
  EXPECT_EQ(json::parse(b.call("doc.info", "[1]"))["currentChar"], "");
  EXPECT_EQ(json::parse(b.call("doc.info", "[2]"))["path"], "/w/b.txt");
  // Properties never fetch the whole text.
  EXPECT_THAT(b.host.log, ::testing::Not(::testing::Contains(::testing::StartsWith("document_text("))));
}

TEST(ScriptBridge, RunFlagsAndCommands) {
  auto b = with_documents();
  // The found flag is false until a search succeeds, and a replace that changed nothing leaves it
  // false.
  EXPECT_EQ(b.call("doc.isFound", "[1]"), "false");
  // These lists supply the host's next answers: no replacements for the replace, then a hit for
  // the first find.
  b.host.counts = {0};
  b.host.found = {true};
  EXPECT_EQ(b.call("doc.replace", "[1, {}, \"a\", \"b\"]"), "0");
  EXPECT_EQ(b.call("doc.isFound", "[1]"), "false");
  EXPECT_EQ(b.call("doc.find", "[1, {}, \"a\"]"), "true");
  EXPECT_EQ(b.host.last_find_options->mode, 0);
  EXPECT_FALSE(b.host.last_find_options->select_text);
  EXPECT_EQ(b.call("doc.isFound", "[1]"), "true");
  // The flag is kept per document, so a hit in document 1 says nothing about document 2.
  EXPECT_EQ(b.call("doc.isFound", "[2]"), "false");
  // While selecting is switched on, movements extend the selection. That is why the key press is
  // logged with true, and the goto line too, although its own last argument is false.
  b.call("doc.select", "[1, true]");
  b.call("doc.key", "[1, \"down\"]");
  b.call("doc.gotoLine", "[1, 3, 2, false]");
  b.call("doc.find", "[1, {\"selectText\": true}, \"z\"]");
  EXPECT_EQ(b.host.last_find_options->mode, 1);
  EXPECT_TRUE(b.host.last_find_options->select_text);
  b.call("doc.select", "[1, false]");
  // Selecting is off again here, so the true in the log comes from the call's own argument. Either
  // source is enough.
  b.call("doc.gotoBookmark", "[1, 2, true]");
  b.call("doc.hexDelete", "[1, 4]");
  // The arguments are start, increment, leading zeros and hex, in that order. The log shows the
  // keys sorted by name.
  b.call("doc.columnInsertNum", "[1, -3, 2, true, false]");
  b.call("files.replace", "[{\"directoryStart\": \"/src\"}, \"a\", \"b\"]");
  // Calls that can edit or move are wrapped in an undo group, even the replace that changed
  // nothing. Finds and the replace in files are logged without one.
  EXPECT_THAT(b.host.calls(queries),
              ElementsAre("begin_undo_group(1)", R"(replace(1, "a", "b"))", "end_undo_group(1)", R"(find(1, "a"))",
                          "begin_undo_group(1)", "press_key(1, Down, true)", "end_undo_group(1)",
                          "begin_undo_group(1)",
                          R"(run_command_step(1, search.goto, {"column":2,"line":3,"select":true}))",
                          "end_undo_group(1)", R"(find(1, "z"))", "begin_undo_group(1)",
                          R"(run_command_step(1, search.next-bookmark, {"index":2,"select":true}))",
                          "end_undo_group(1)", "begin_undo_group(1)",
                          R"(run_command_step(1, edit.hex-functions.hex-insert-delete, {"delete":4}))",
                          "end_undo_group(1)", "begin_undo_group(1)",
                          R"(run_command_step(1, column.insert-number, )"
                          R"({"hex":false,"increment":2,"leading_zero":true,"start":-3}))",
                          "end_undo_group(1)", R"(replace_in_files("a"))"));
  EXPECT_EQ(b.host.last_files->directory_start, "/src");
  EXPECT_EQ(b.host.last_files->replacement, "b");
}

TEST(ScriptBridge, ColumnModesComeBackAtTheEnd) {
  auto b = with_documents();
  b.host.docs[3] = {"", 0, 0, "/w/c.txt"};
  // The first change to a document records the mode it had before, and later changes must not
  // overwrite that. Document 1 goes on, on, off, on, and still has to return to off.
  b.call("doc.op", "[1, \"columnModeOn\"]");
  b.call("doc.op", "[1, \"columnModeOn\"]");
  b.call("doc.op", "[1, \"columnModeOff\"]");
  b.call("doc.op", "[1, \"columnModeOn\"]");  // 1 was off at first
  b.call("doc.op", "[2, \"columnModeOff\"]");  // 2 was on
  b.call("doc.op", "[3, \"columnModeOn\"]");
  // A document closed during the run has nothing to restore and must be skipped without an error.
  b.host.docs.erase(3);
  // Clearing the log leaves only the calls made at the end of the run for the comparison.
  b.host.log.clear();
  auto end = dispatch_bridge_request(b.handle, b.host, script_message::Finished{{}});
  ASSERT_TRUE(end && std::holds_alternative<script_poll::Finished>(*end));
  // The order in which documents are restored is not part of the contract, so it is not checked.
  EXPECT_THAT(b.host.calls(queries),
              ::testing::UnorderedElementsAre(R"(run_command_step(1, column.column-mode, {"on":false}))",
                                              R"(run_command_step(2, column.column-mode, {"on":true}))"));
  // Emptying the saved modes keeps them from being applied a second time.
  EXPECT_TRUE(b.handle.saved_column_modes.empty());
}

// Polls in 60 Hz frames until the run ends, answering questions with `answers` in order.
ScriptOutcome drive(ScriptHandle& h, AutomationHost& host, std::vector<DialogAnswer> answers = {},
                    std::vector<HostPrompt>* asked = nullptr) {
  // The limit keeps a stuck script from hanging the test. With at least 1 ms of sleep per round, a
  // run gets no less than about 2 seconds.
  for (int frame = 0; frame < 2000; ++frame) {
    auto p = poll_script(h, host);
    if (auto* f = std::get_if<script_poll::Finished>(&p)) return std::move(f->outcome);
    if (auto* q = std::get_if<script_poll::Prompt>(&p)) {
      if (asked) asked->push_back(q->prompt);
      // Polling again with the question still open must report a prompt and not move on. The
      // question was stored before this, so it is listed once.
      EXPECT_TRUE(std::holds_alternative<script_poll::Prompt>(poll_script(h, host)));
      EXPECT_FALSE(answers.empty());
      // With no answers left the script would wait forever, so the test is marked as failed and
      // the loop ends here.
      if (answers.empty()) return std::unexpected(script_error::Stopped{});
      // The answer frees the waiting script. Answers are taken from the front, one for each
      // question.
      answer_script_prompt(h, host, answers.front());
      answers.erase(answers.begin());
    }
    std::this_thread::sleep_for(1ms);
  }
  ADD_FAILURE() << "the run did not end";
  return {};
}

TEST(ScriptRun, QuestionsAndAnswers) {
  LoggingHost host;
  host.add("", "/w/a.txt");
  auto h = start_script(
      "var o = editor.outputWindow;\n"
      "o.write(editor.getString('Name?', 1));\n"
      "try { editor.getString('Again?', 1); } catch (e) { o.write(e.message); }\n"
      "o.write(editor.getString('Empty?', 1));\n"
      "editor.getValue('N?');\n"
      "editor.messageBox('done', 'T');\n",
      "q.js", {8u << 20, 2s});
  std::vector<HostPrompt> asked;
  // The dismissed second question throws in the script, where the catch writes the message. Text{}
  // without a value gives an empty string and does not throw. Dismissed is a normal answer to the
  // message box.
  auto outcome = drive(h, host,
                       {dialog_answer::Text{"Ann"}, dialog_answer::Dismissed{}, dialog_answer::Text{},
                        dialog_answer::Integer{-12}, dialog_answer::Dismissed{}},
                       &asked);
  EXPECT_TRUE(outcome.has_value());
  EXPECT_THAT(asked, ElementsAre(HostPrompt(host_prompt::GetString{"Name?"}), HostPrompt(host_prompt::GetString{"Again?"}),
                                 HostPrompt(host_prompt::GetString{"Empty?"}), HostPrompt(host_prompt::GetNumber{"N?"}),
                                 HostPrompt(host_prompt::MessageBox{"done", "T"})));
  // getString with mode 1 returns its text to the script, so the document is untouched. getValue
  // without a mode inserts the number, and this is the single edit in the run.
  EXPECT_THAT(host.calls(queries), ElementsAre("output(5)", "output(5)", "output(5)", "begin_undo_group(1)",
                                               R"(insert_text(1, "-12"))", "end_undo_group(1)"));
  EXPECT_THAT(host.written, ElementsAre("Ann", "the dialog answer Dismissed does not match the question", ""));
  // The outcome is handed over once. A later poll still says Finished but carries an error, so a
  // caller has to keep the first result.
  auto again = poll_script(h, host);
  ASSERT_TRUE(std::holds_alternative<script_poll::Finished>(again));
  EXPECT_EQ(format_script_error(std::get<script_poll::Finished>(again).outcome.error()),
            "script engine: the script already finished");
}

TEST(ScriptRun, ManyCallsInOneFrameAndStop) {
  LoggingHost host;
  // Every read of clipboardIdx is a request to the host that waits for its reply, so this makes
  // 200 round trips.
  auto h = start_script("for (var i = 0; i < 200; i++) editor.clipboardIdx;", "n.js", {8u << 20, 5s});
  // The thread needs a moment to start; after that one poll answers many requests.
  std::this_thread::sleep_for(100ms);
  auto first = poll_script(h, host);
  auto* done = std::get_if<script_poll::Finished>(&first);
  // The first poll may already have ended the run. Its outcome must then be used, because polling
  // again would give the "already finished" error.
  EXPECT_TRUE(done ? done->outcome.has_value() : drive(h, host).has_value());

  // This loop never calls the host, so the stop has to reach the engine while it runs plain script
  // code. The 30 s limit is longer than the test waits, which rules it out as the reason for the
  // end.
  auto loop = start_script("for (;;) {}", "l.js", {8u << 20, 30s});
  // Gives the thread time to enter the loop before the stop arrives.
  std::this_thread::sleep_for(20ms);
  stop_script(loop);
  auto outcome = drive(loop, host);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(format_script_error(outcome.error()), "the script was stopped");

  // Dropping a handle whose script waits at a question ends that script.
  auto waiting = std::make_unique<ScriptHandle>(start_script("editor.getString('x', 1)", "w.js", {8u << 20, 5s}));
  while (!std::holds_alternative<script_poll::Prompt>(poll_script(*waiting, host))) std::this_thread::sleep_for(1ms);
  // The check is that this returns at all while the script is still waiting for an answer.
  waiting.reset();
}

// A files job as the editor's would be: its run stands for the walk (with `until_stopped` one over
// a folder too big to finish), its finish for the UI thread's end with the count.
struct FilesJobTrace {
  // Holds every request, including those refused before a job was made.
  std::vector<FilesRequest> prepared;
  // Set on the script thread while the test thread reads it, hence atomic, like saw_stop.
  std::atomic<bool> running{false};
  std::atomic<bool> saw_stop{false};
  // Written on the script thread without a lock, so a test may read it only after the run has
  // ended.
  std::vector<std::thread::id> run_threads;
  int finishes = 0;
};
class TraceFilesJob final : public ScriptFilesJob {
 public:
  // The trace is held by reference and must outlive the job, so tests declare it before the script
  // handle.
  TraceFilesJob(FilesJobTrace& trace, HostResult<std::uint64_t> answer, std::chrono::milliseconds takes,
                bool until_stopped)
      : trace_(trace), answer_(std::move(answer)), takes_(takes), until_stopped_(until_stopped) {}
  void run(const std::atomic<bool>& stop) override {
    trace_.run_threads.push_back(std::this_thread::get_id());
    // Set before the work begins, so a test that sees it knows that the job is under way.
    trace_.running = true;
    std::this_thread::sleep_for(takes_);
    while (until_stopped_ && !stop.load()) std::this_thread::sleep_for(1ms);
    // Read after the work, so it tells whether a stop had been requested by the time the job
    // ended.
    trace_.saw_stop = stop.load();
  }
  // Returns the answer chosen when the job was made, also after a stop. The counter shows whether
  // the job was brought to its end.
  HostResult<std::uint64_t> finish(AutomationHost&) override {
    ++trace_.finishes;
    return answer_;
  }

 private:
  FilesJobTrace& trace_;
  HostResult<std::uint64_t> answer_;
  std::chrono::milliseconds takes_;
  bool until_stopped_;
};

// The pattern picks the job: "" is refused before any job, "slow" takes 1.2 s, "big" runs until
// stopped, "locked" finishes with an error, anything else answers its length.
ScriptFilesPreparer trace_preparer(FilesJobTrace& trace) {
  return [&trace](AutomationHost&, const FilesRequest& r) -> HostResult<std::unique_ptr<ScriptFilesJob>> {
    // Recorded before the empty pattern is refused, which is why a refused request appears in
    // prepared but never in finishes.
    trace.prepared.push_back(r);
    if (r.pattern.empty()) return std::unexpected(std::string("the search expression is empty"));
    const HostResult<std::uint64_t> answer =
        r.pattern == "locked" ? HostResult<std::uint64_t>(std::unexpected(std::string("/w/a.txt: permission denied")))
                              : HostResult<std::uint64_t>(r.pattern.size());
    return std::make_unique<TraceFilesJob>(trace, answer, r.pattern == "slow" ? 1200ms : 0ms, r.pattern == "big");
  };
}

TEST(ScriptRun, FilesSearchesRunOnTheScriptThread) {
  LoggingHost host;
  FilesJobTrace trace;
  // The 1.2 s search is the editor's work, not the script's: it does not count against the 1 s limit.
  auto h = start_script(
      "var f = editor.frInFiles, o = editor.outputWindow;\n"
      "f.directoryStart = '/w'; f.searchSubs = true;\n"
      "o.write(f.find('cat'));\n"
      "o.write(f.replace('slow', 'dog'));\n"
      "for (var q of ['', 'locked']) { try { f.find(q); } catch (e) { o.write(e.message); } }\n",
      "f.js", {8u << 20, 1s}, trace_preparer(trace));
  // The drive loop allows at least 2 seconds, enough for the 1.2 s job.
  const auto outcome = drive(h, host);
  EXPECT_TRUE(outcome) << format_script_error(outcome.error());
  // "cat" and "slow" answer their lengths, 3 and 4. The refusal of the empty pattern and the error
  // from finishing "locked" both reach the script as exceptions it can catch, and the run goes on.
  EXPECT_THAT(host.written, ElementsAre("3", "4", "the search expression is empty", "/w/a.txt: permission denied"));
  EXPECT_EQ(host.calls(queries), std::vector<std::string>(4, "output(5)"));  // the host's whole-call path unused
  ASSERT_EQ(trace.prepared.size(), 4u);
  EXPECT_EQ(trace.prepared[0].directory_start, "/w");
  EXPECT_TRUE(trace.prepared[0].search_subs);
  // A find leaves the replacement unset and a replace fills it, which is how a job tells the two
  // apart.
  EXPECT_EQ(trace.prepared[0].replacement, std::nullopt);
  EXPECT_EQ(trace.prepared[1].replacement, "dog");
  // Four requests were prepared but only three became jobs, as the empty pattern was refused.
  EXPECT_EQ(trace.finishes, 3);
  ASSERT_EQ(trace.run_threads.size(), 3u);
  // None of the jobs may run on the polling thread, which would block it for as long as the search
  // takes.
  for (const auto id : trace.run_threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST(ScriptRun, AStopEndsALongFilesSearch) {
  LoggingHost host;
  FilesJobTrace trace;
  auto h = start_script("editor.frInFiles.find('big'); editor.outputWindow.write('after');", "big.js",
                        {8u << 20, 5s}, trace_preparer(trace));
  // The poll keeps answering while the search runs on the script thread.
  int idle_polls = 0;
  for (int frame = 0; frame < 5000 && idle_polls < 3; ++frame) {
    // Three Idle polls after the job has started prove that polling does not wait for the search.
    // The 5000 rounds only bound the wait for the thread to start.
    ASSERT_TRUE(std::holds_alternative<script_poll::Idle>(poll_script(h, host)));
    if (trace.running) ++idle_polls;
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(trace.running);
  stop_script(h);
  const auto outcome = drive(h, host);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), ScriptError(script_error::Stopped{}));
  EXPECT_TRUE(trace.saw_stop);
  EXPECT_EQ(trace.finishes, 1);  // what the search did before the stop is still reported
  // The stop ends the whole script and not just the search, so the write after it never happens.
  EXPECT_TRUE(host.written.empty());

  // A handle dropped during a search ends it too.
  FilesJobTrace dropped;
  auto gone = std::make_unique<ScriptHandle>(
      start_script("editor.frInFiles.find('big');", "gone.js", {8u << 20, 5s}, trace_preparer(dropped)));
  while (!dropped.running) {
    // Polling is needed to get the job started, since the script's request is prepared only when a
    // poll handles it.
    poll_script(*gone, host);
    std::this_thread::sleep_for(1ms);
  }
  // Destroying the handle has to request the stop and wait for the job, because the trace is read
  // right after this.
  gone.reset();
  EXPECT_TRUE(dropped.saw_stop);
  // With the handle gone no poll can finish the job, unlike after stop_script, where the count is
  // still collected.
  EXPECT_EQ(dropped.finishes, 0);
}

TEST(ScriptDialogAnswer, Describe) {
  EXPECT_EQ(describe_dialog_answer(dialog_answer::Dismissed{}), "Dismissed");
  // An answer without text is shown as None, apart from one that has text. Quotes and backslashes
  // inside the text are escaped.
  EXPECT_EQ(describe_dialog_answer(dialog_answer::Text{}), "Text(None)");
  EXPECT_EQ(describe_dialog_answer(dialog_answer::Text{"a\"b\\"}), R"(Text(Some("a\"b\\")))");
  EXPECT_EQ(describe_dialog_answer(dialog_answer::Integer{42}), "Integer(Some(42))");
}

}  // namespace
}  // namespace penwright::automation
