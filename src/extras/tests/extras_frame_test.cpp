// The extras through the dispatcher and the frame step: Tidy and xmllint runs on a selection or the
// whole document, what a result does to a document that changed, was shortened or closed, errors in
// the output panel, and the window options in a headless frame.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <brisa-ui/headless.hpp>

#include <chrono>
#include <cstdio>
#include <thread>

#include <platform/testing/env_var.hpp>
#include <platform/testing/support.hpp>

#include "app/app_ops.hpp"
#include "app/close.hpp"
#include "app/document_entry.hpp"
#include "dispatch_test_app.hpp"
#include "doc/history.hpp"
#include "doc/utf8_text.hpp"
#include "editor/tab.hpp"
#include "extras/extras_state.hpp"
#include "extras/extras_windows.hpp"
#include "workspace/output_panel.hpp"

namespace penwright::extras {
namespace {

using commands::DispatchResult;
using commands::testing::TestWindow;

// Gets its result by writing the input to a temporary file and redirecting it into the command,
// because popen with "r" gives a pipe for reading only. The expected texts of the tests therefore
// come from the tool installed on the machine, not from a fixed copy.
std::string shell_output(const std::string& command, const std::string& input) {
  char name[] = "/tmp/penwright-extras-XXXXXX";
  // mkstemp overwrites the X's in place, so name must be a writable array and is a real path only
  // from here on.
  const int fd = ::mkstemp(name);
  (void)!::write(fd, input.data(), input.size());
  ::close(fd);
  // The redirection is added after the whole command, which still works when the command itself
  // ends in 2>/dev/null.
  std::FILE* pipe = ::popen((command + " < " + name).c_str(), "r");
  std::string out;
  char buffer[4096];
  // Appends by count, so a short last block and zero bytes in the output both come through whole;
  // a count of 0 ends the loop.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  ::unlink(name);
  return out;
}

// Runs the frame step until the run's result has been taken.
void wait_for_result(TestWindow& w) {
  // At most 2000 turns with 5 ms of sleep between them, so a run that never ends fails after about
  // ten seconds instead of hanging the test.
  for (int i = 0; i < 2000 && w.app.extras->external_run; ++i) {
    collect_external_run(w.app);
    if (w.app.extras->external_run) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A fatal assertion ends only this helper: the calling test goes on to its own checks.
  ASSERT_FALSE(w.app.extras->external_run) << "no result came";
}

// Selections count characters, not bytes: "caf\xC3\xA9" is five bytes but four characters, so
// size() would give wrong ends.
std::uint64_t chars(std::string_view text) { return doc::count_chars(text); }

TEST(ExtrasCommands, NeedAnActiveDocumentAndOwnOnlyTheirExactIds) {
  TestWindow w;
  // No document is open yet, so even the right ids are refused, and no run may be left behind.
  for (const char* id : {"format.html-tidy", "tidy", "format.xmllint-tool"}) EXPECT_EQ(w.run(id), DispatchResult::Refused) << id;
  EXPECT_FALSE(w.app.extras->external_run);
  w.open_text("x");
  // With a document open only the spelling can be the reason for refusal: ids are compared with
  // case.
  EXPECT_EQ(w.run("Format.Html-Tidy"), DispatchResult::Refused);
  EXPECT_FALSE(w.app.extras->external_run);
  EXPECT_EQ(w.run("tidy"), DispatchResult::Done);
  ASSERT_TRUE(w.app.extras->external_run);
  EXPECT_EQ(w.app.extras->external_run->program, "tidy");
  // Nothing is selected, so the range is the whole text: "x" is one character, hence an end of 1.
  EXPECT_EQ(w.app.extras->external_run->end, 1u);
}

TEST(ExtrasCommands, TidyFormatsAPageAndKeepsAFragmentAFragment) {
  TestWindow w;
  const std::string page = "<html><head><title>t</title></head><body><p>caf\xC3\xA9<br>x</body></html>\n";
  w.open_text(page);
  ASSERT_EQ(w.run("format.html-tidy"), DispatchResult::Done);
  wait_for_result(w);
  EXPECT_EQ(w.text(), shell_output("tidy -quiet -indent --tidy-mark no -wrap 0 2>/dev/null", page));
  EXPECT_EQ(w.status_text(), "Formatted with tidy");
  // The selection afterwards spans the new text, whose length differs from the old one, so its end
  // is counted from the result.
  EXPECT_EQ(w.view().selections[0], (doc::Selection{0, chars(w.text())}));

  const std::string before = "<html><body>\n", fragment = "<ul><li>one<li>two</ul>", after = "\n</body></html>\n";
  w.open_text(before + fragment + after);
  // The text before is 13 characters and the fragment 23, so the selection is 13 to 36 and the
  // page around it must come back unchanged.
  commands::testing::select(w, {{chars(before), chars(before) + chars(fragment)}});
  ASSERT_EQ(w.run("tidy"), DispatchResult::Done);
  wait_for_result(w);
  const std::string formatted = shell_output("tidy -quiet -indent --tidy-mark no -wrap 0 --show-body-only auto 2>/dev/null", fragment);
  // Checks the expected text itself: if the shell run had wrapped the fragment in a page, the
  // comparison below could pass with both sides wrong.
  EXPECT_EQ(formatted.find("<html"), std::string::npos);
  EXPECT_EQ(w.text(), before + formatted + after);
  EXPECT_EQ(w.view().selections[0], (doc::Selection{chars(before), chars(before) + chars(formatted)}));
}

TEST(ExtrasCommands, XmllintDropsTheDeclarationItAddsToAnInnerElement) {
  TestWindow w;
  const std::string head = "<?xml version=\"1.0\"?>\n<root>\n", element = "<a><b x=\"1\"/></a>", tail = "\n</root>\n";
  w.open_text(head + element + tail);
  commands::testing::select(w, {{chars(head), chars(head) + chars(element)}});
  ASSERT_EQ(w.run("format.xmllint-tool"), DispatchResult::Done);
  wait_for_result(w);
  // The formatted element ends in xmllint's own newline and the tail begins with one, so an empty
  // line before the closing root tag is expected.
  EXPECT_EQ(w.text(), head + "<a>\n  <b x=\"1\"/>\n</a>\n" + tail);

  // The whole document keeps the declaration xmllint writes.
  w.open_text("<r><c/></r>");
  ASSERT_EQ(w.run("format.xmllint-tool"), DispatchResult::Done);
  wait_for_result(w);
  EXPECT_EQ(w.text(), shell_output("xmllint --format -", "<r><c/></r>"));
  EXPECT_TRUE(w.text().starts_with("<?xml"));
}

TEST(ExtrasCommands, MalformedXmlLeavesTheTextAndListsTheParserLines) {
  TestWindow w;
  w.open_text("<a><b></a>\n");
  // An old line is put in first: the check that the front line is the parser's then also shows
  // that a run clears the panel.
  workspace::append_output_line(*w.app.output_panel, "older run", false);
  ASSERT_EQ(w.run("format.xmllint-tool"), DispatchResult::Done);
  wait_for_result(w);
  EXPECT_EQ(w.text(), "<a><b></a>\n");
  EXPECT_EQ(w.status_text(), "xmllint reported errors; the text is unchanged");
  const workspace::OutputPanel& panel = *w.app.output_panel;
  EXPECT_TRUE(panel.visible);
  EXPECT_EQ(panel.title, "xmllint");
  ASSERT_FALSE(panel.lines.empty());
  // xmllint calls its standard input "-", and the 1 after it is the line of the error.
  EXPECT_TRUE(panel.lines.front().text.starts_with("-:1: parser error")) << panel.lines.front().text;
  for (const workspace::OutputLine& line : panel.lines) EXPECT_TRUE(line.problem) << line.text;
}

TEST(ExtrasCommands, AMissingXmllintIsSaidToBeMissing) {
  TestWindow w;
  const platform::testing::TempDir empty;
  // PATH names only an empty directory, so looking up the program ends in the system's "No such
  // file or directory", which the status repeats.
  const platform::testing::EnvVar path("PATH", empty.path().c_str());
  w.open_text("<a/>\n");
  // Starting still counts as Done: the failure arrives later, as the result of the run.
  ASSERT_EQ(w.run("format.xmllint-tool"), DispatchResult::Done);
  wait_for_result(w);
  EXPECT_EQ(w.text(), "<a/>\n");
  EXPECT_EQ(w.status_text(), "xmllint is not installed or could not start: No such file or directory");
  ASSERT_FALSE(w.app.output_panel->lines.empty());
  EXPECT_EQ(w.app.output_panel->lines.front().text, w.status_text());
}

// Results sent by hand onto a recorded run over "abcdef"'s characters 1 to 4.
class RecordedRun : public ::testing::Test {
protected:
  TestWindow w;
  // Has to stay below w, since members are initialised in declaration order and this opens the
  // document in it.
  std::uint64_t id = w.open_text("abcdef");
  std::optional<platform::Sender<ExternalResult>> sender;

  // Builds the run the command would otherwise start, over "bcd". The revision is read at this
  // moment, so an edit between start and finish makes the result out of date.
  void start() {
    auto [tx, rx] = platform::make_channel<ExternalResult>();
    sender.emplace(std::move(tx));
    w.app.extras->external_run = ExternalRun{std::move(rx), id, 1, 4, w.document().revision, "tidy", false};
  }
  // The result is sent before the single frame step, so no waiting is needed. The run must be gone
  // afterwards whether or not the text was replaced.
  void finish(ExternalResult result) {
    sender->send(std::move(result));
    collect_external_run(w.app);
    EXPECT_FALSE(w.app.extras->external_run);
  }
};

TEST_F(RecordedRun, ReplacesTheRangeAsOneUndoStepOnlyWhileTheTextIsAsItWas) {
  start();
  collect_external_run(w.app);  // nothing has come yet
  ASSERT_TRUE(w.app.extras->external_run);
  finish("\xC3\xA9X");
  EXPECT_EQ(w.text(), "a\xC3\xA9Xef");
  // Three characters became two, three bytes in all, so the selection ends at 3: 1 plus the two
  // characters.
  EXPECT_EQ(w.view().selections[0], (doc::Selection{1, 3}));
  ASSERT_TRUE(doc::undo(w.document()));
  EXPECT_EQ(w.text(), "abcdef");

  // Typing meanwhile is kept, even though the document is still long enough.
  start();
  // Added at the end, behind the range 1 to 4: the range still fits and still holds "bcd", so only
  // the revision tells that the text changed.
  ASSERT_TRUE(doc::replace_ranges(w.document(), doc::TransactionKind::Typing, {{6, 6}}, {"!"}));
  finish("XYZ");
  EXPECT_EQ(w.text(), "abcdef!");
  EXPECT_EQ(w.status_text(), "The text changed while tidy ran; it was not reformatted");
  EXPECT_EQ(w.app.status->kind, app::StatusKind::Problem);
}

TEST_F(RecordedRun, AShortenedClosedOrReadOnlyDocumentStaysAsItIs) {
  start();
  // Only "ef" is left, so the recorded end of 4 lies past the text. This case gives an information
  // message, not the problem reported for an edit that leaves the range in place.
  ASSERT_TRUE(doc::replace_ranges(w.document(), doc::TransactionKind::Typing, {{0, 4}}, {""}));
  finish("XYZ");
  EXPECT_EQ(w.text(), "ef");
  EXPECT_EQ(w.status_text(), "tidy made no changes");
  EXPECT_EQ(w.app.status->kind, app::StatusKind::Information);

  start();
  app::close_document(w.app, id);
  finish("XYZ");
  EXPECT_EQ(w.status_text(), "tidy made no changes");

  // start() records id in the run, so it must name the new document and not the closed one.
  id = w.open_text("abcdef");
  w.document().read_only = true;
  // Cleared so that the last check can show that a result for a read-only document sets no status
  // at all.
  w.app.status.reset();
  start();
  finish("XYZ");
  EXPECT_EQ(w.text(), "abcdef");
  EXPECT_FALSE(w.app.status);
}

TEST_F(RecordedRun, ErrorLinesGoToTheOutputPanelWithinItsLimit) {
  start();
  finish(std::unexpected(std::string("first\r\nsecond\n\nlast\r\n")));
  std::vector<std::string> texts;
  for (const auto& line : w.app.output_panel->lines) texts.push_back(line.text);
  // The carriage returns go, the empty line in the middle stays, and the final newline adds no
  // fifth line.
  EXPECT_EQ(texts, (std::vector<std::string>{"first", "second", "", "last"}));
  EXPECT_EQ(w.text(), "abcdef");

  std::string many;
  for (int i = 0; i < 60'000; ++i) many += std::to_string(i) + "\n";
  start();
  finish(std::unexpected(many));
  // The 50,001st line drops the oldest 10,000; the rest fill the panel to 50,000 again.
  ASSERT_EQ(w.app.output_panel->lines.size(), 50'000u);
  // Line "50000" is the 50,001st; dropping "0" to "9999" leaves 40,001, and 9,999 more make
  // 50,000. This comes out only if the four lines of the run before were cleared first.
  EXPECT_EQ(w.app.output_panel->lines.front().text, "10000");
  EXPECT_EQ(w.app.output_panel->lines.back().text, "59999");
}

TEST(ExtrasWindows, EachOpensWithItsFixedOptions) {
  // The position checks at the end rest on this size: its middle is 560, 380.
  brisa::ui::HeadlessDriver driver(1120, 760);
  struct Expected {
    ExtrasWindow window;
    bool moves, collapses, resizes, auto_size, close;
    ImVec2 first_size;  // 0: from the content
  } cases[] = {
      {ExtrasWindow::NewCustom, false, false, false, true, true, {0, 0}},
      {ExtrasWindow::QuickOpen, false, false, true, false, true, {560, 380}},
      {ExtrasWindow::DeleteFile, false, false, false, true, false, {420, 0}},
      {ExtrasWindow::FavoriteFiles, true, false, true, false, true, {480, 0}},
      {ExtrasWindow::InsertColor, true, false, false, true, true, {0, 0}},
      {ExtrasWindow::AsciiTable, true, true, true, false, true, {420, 420}},
      {ExtrasWindow::Help, true, true, true, false, true, {680, 480}},
      {ExtrasWindow::Welcome, false, false, true, false, true, {520, 0}},
  };
  bool open[std::size(cases)];
  std::fill(std::begin(open), std::end(open), true);
  // An auto-sized ImGui window learns its size from the content of an earlier frame, so sizes and
  // positions are read only after several frames.
  for (int f = 0; f < 3; ++f)
    driver.frame({}, [&](brisa::ui::Ui&) {
      for (std::size_t i = 0; i < std::size(cases); ++i) {
        if (begin_extras_window(cases[i].window, &open[i])) ImGui::TextUnformatted("a body line of some width");
        // ImGui wants End for each Begin of a window, even when Begin returned false, so it stands
        // outside the condition.
        ImGui::End();
      }
    });
  for (const Expected& c : cases) {
    const ExtrasWindowOptions& o = extras_window_options(c.window);
    const ImGuiWindow* win = ImGui::FindWindowByName(std::string(o.title).c_str());
    ASSERT_NE(win, nullptr) << o.title;
    // ImGui's flags forbid while the table's columns permit, so a clear bit has to match true;
    // only the auto-size flag is compared directly.
    EXPECT_EQ((win->Flags & ImGuiWindowFlags_NoMove) == 0, c.moves) << o.title;
    EXPECT_EQ((win->Flags & ImGuiWindowFlags_NoCollapse) == 0, c.collapses) << o.title;
    EXPECT_EQ((win->Flags & ImGuiWindowFlags_NoResize) == 0, c.resizes) << o.title;
    EXPECT_EQ((win->Flags & ImGuiWindowFlags_AlwaysAutoResize) != 0, c.auto_size) << o.title;
    EXPECT_EQ(win->HasCloseButton, c.close) << o.title;
    if (c.first_size.x > 0) {
      EXPECT_EQ(win->Size.x, c.first_size.x) << o.title;
    }
    if (c.first_size.y > 0) {
      EXPECT_EQ(win->Size.y, c.first_size.y) << o.title;
    }
  }
  const ImGuiWindow* centred = ImGui::FindWindowByName("New Custom");
  // Positions are rounded to whole points.
  EXPECT_NEAR(centred->Pos.x + centred->Size.x / 2, 560, 1);
  EXPECT_NEAR(centred->Pos.y + centred->Size.y / 2, 380, 1);
  const ImGuiWindow* quick = ImGui::FindWindowByName("Quick Open");
  // Centred across only: half of the 560 width is taken from the middle. The top is fixed at 80,
  // where a centred window 380 high would start at 190.
  EXPECT_NEAR(quick->Pos.x, 560 - 280, 1);
  EXPECT_NEAR(quick->Pos.y, 80, 1);
}

}  // namespace
}  // namespace penwright::extras
