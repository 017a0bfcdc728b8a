// The Print dialog's operations on a scripted print system: the page range, the chosen printer, and
// the request that prints off the UI thread with its status lines.
#include "print/print_dialog.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <thread>

#include <platform/testing/env_var.hpp>
#include <platform/testing/scripted_print_system.hpp>
#include <platform/testing/support.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "editor/tab.hpp"
#include "settings/store.hpp"

namespace penwright::print {
namespace {

using platform::testing::EnvVar;
using platform::testing::ScriptedPrintSystem;
using platform::testing::TempDir;
using Range = std::optional<brisa::print::PageRange>;

// Parsing has two levels: `got` tells whether the text was accepted, and `*got` is the range,
// empty for all pages. A blank text is therefore a success without a range, and "7" becomes 7 to
// 7.
TEST(PageRange, OneRangeOrAllPages) {
  const std::pair<const char*, Range> valid[] = {
      {"", std::nullopt}, {"   ", std::nullopt}, {"7", brisa::print::PageRange{7, 7}}, {" 2 - 5 ", brisa::print::PageRange{2, 5}},
      {"+3-+3", brisa::print::PageRange{3, 3}}};
  for (const auto& [text, want] : valid) {
    const auto got = parse_page_range(text);
    ASSERT_TRUE(got) << text;
    EXPECT_EQ(*got, want) << text;
  }
  // Pages count from 1, a range needs both ends in ascending order, and lists are refused. The
  // long number is 2 to the power of 64, one more than 64 bits hold; "+-3" has a second sign where
  // a digit must follow.
  for (const char* text : {"0", "0-2", "5-3", "2-", "-4", "2,4", "2-3-4", "x", "18446744073709551616", "+-3"}) {
    const auto got = parse_page_range(text);
    ASSERT_FALSE(got) << text;
    EXPECT_EQ(got.error(), "Enter a page or a range such as 2-5") << text;
  }
}

class PrintDialogTest : public ::testing::Test {
 protected:
  // "desk" is fully described and can take jobs; "zeta" is only listed, so the tests use it for
  // the choice of a printer and never print to it. The app already exists at this point and is
  // given the scripted system in place of its own.
  void SetUp() override {
    platform::PrinterAttributes desk;
    desk.name = "desk";
    desk.media = {{"iso_a4_210x297mm", "A4", 210000, 297000}};
    desk.media_default = "iso_a4_210x297mm";
    desk.orientation_requested = {{3, 4}, 3};
    desk.multiple_document_handling = {{"separate-documents-collated-copies"}, "separate-documents-collated-copies"};
    desk.copies_max = 99;
    system->printer_attributes.emplace("desk", desk);
    system->printer_list = {{"desk", "s", {"one-sided"}}, {"zeta", "s", {}}};
    system->default_name = "desk";
    app.print->system = system;
  }
  // Writes the document's text directly, past the editing operations.
  void set_text(std::size_t tab, std::string_view text) {
    app.documents->at((*app.tabs)[tab].document_id).document.text = rope::Rope(text);
  }
  // The frames' polling until the printer list is in.
  void look() {
    // Allows 5000 tries with a millisecond between them. The dialog must be open, since it is
    // dereferenced after the loop. A failed ASSERT leaves only this helper, not the test that
    // called it.
    for (int i = 0; i < 5000 && app.print->dialog && app.print->dialog->lookup; ++i) {
      poll_printer_lookup(app);
      if (app.print->dialog->lookup) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(app.print->dialog->lookup);
  }
  // The frames' polling until the request has ended.
  void finish() {
    // `poll_print_request` drops the request when it has taken the final message, which is what
    // ends this loop.
    for (int i = 0; i < 2000 && app.print->request; ++i) {
      poll_print_request(app);
      if (app.print->request) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(app.print->request);
  }
  std::string status() const { return app.status ? app.status->text : ""; }

  // The declaration order matters: the variables need the directory's path, and both must be set
  // before `new_app` runs. Destruction goes the other way, so the app is gone before its
  // directory.
  TempDir dir;
  EnvVar config{"PENWRIGHT_CONFIG_DIR", (dir / "conf").c_str()};
  EnvVar tmp{"TMPDIR", dir.path().c_str()};
  app::App app = app::new_app({}, std::nullopt);
  std::shared_ptr<ScriptedPrintSystem> system = std::make_shared<ScriptedPrintSystem>();
};

// Follows one document from the dialog to the job: the printer chosen, a range refused, then a
// range printed.
TEST_F(PrintDialogTest, PrintSendsThePagesAskedOfTheChosenPrinter) {
  // Each form feed starts a new page, so this text has three and the range 2-3 must leave out
  // "one".
  set_text(0, "one\n\ftwo\n\fthree\n");
  open_print_dialog(app, false);
  ASSERT_TRUE(app.print->dialog);
  look();
  EXPECT_EQ(app.print->dialog->printers.size(), 2U);
  EXPECT_EQ(chosen_printer(*app.print->dialog, app.settings->prefs.print), "desk");
  app.settings->prefs.print.printer = "zeta";  // a stored printer wins over the default
  EXPECT_EQ(chosen_printer(*app.print->dialog, app.settings->prefs.print), "zeta");
  // Back to no stored printer, so that "desk", the default, receives the job.
  app.settings->prefs.print.printer.reset();

  // A refused range reports the problem and keeps the dialog open for a correction.
  app.print->dialog->pages = "0-2";
  start_print(app);
  EXPECT_TRUE(app.print->dialog);
  EXPECT_EQ(status(), "Enter a page or a range such as 2-5");
  EXPECT_EQ(app.status->kind, app::StatusKind::Problem);

  app.print->dialog->pages = "2-3";
  app.print->dialog->copies = 3;
  start_print(app);
  EXPECT_FALSE(app.print->dialog);  // closed at once, while the request runs
  finish();
  EXPECT_EQ(status(), "Sent 1 document(s) to desk");
  const auto jobs = system->jobs();
  ASSERT_EQ(jobs.size(), 1U);
  EXPECT_EQ(jobs[0].printer, "desk");
  // Three copies are asked for inside a single job, not sent as three jobs.
  EXPECT_EQ(jobs[0].asked.copies, 3);
  // `Tj` is the PDF operator that shows a string. Searching for it works only while the page
  // contents are written uncompressed.
  EXPECT_EQ(jobs[0].document.find("(one) Tj"), std::string::npos);
  EXPECT_NE(jobs[0].document.find("(two) Tj"), std::string::npos);
  EXPECT_NE(jobs[0].document.find("(three) Tj"), std::string::npos);
}

TEST_F(PrintDialogTest, AllFilesReportsOnlyTheDocumentsThatFailed) {
  // The app starts with one document, so two more make three.
  app::new_untitled_document(app);
  app::new_untitled_document(app);
  for (std::size_t i = 0; i < 3; ++i) set_text(i, "text " + std::to_string(i));
  int created = 0;
  system->kept = [&](platform::JobSettings s) {
    // The kept settings now differ from those asked for, which must make this document alone fail.
    if (++created == 2) s.orientation_requested = 4;  // the driver turns the second job
    return s;
  };
  open_print_dialog(app, true);
  look();
  app.print->dialog->pages = "0";  // not read in this mode
  start_print(app);
  finish();
  const std::string second = doc::document_title(app.documents->at((*app.tabs)[1].document_id).document);
  // The first and third documents are sent and must not be named: the line goes straight from the
  // prefix to the second title.
  EXPECT_TRUE(status().starts_with("Printing failed: " + second + ": ")) << status();
  // Problems are joined with "; ", so another failure listed ahead would put a semicolon before
  // the one that opens "; nothing was sent".
  EXPECT_EQ(status().find(';', std::string("Printing failed: ").size()), status().rfind("; nothing was sent")) << status();
  // The failing job was created as well, so the system knows all three.
  EXPECT_EQ(system->jobs().size(), 3U);
}

TEST_F(PrintDialogTest, AQueueGoneSinceTheWindowOpenedIsNamed) {
  set_text(0, "kept as it is\n");
  open_print_dialog(app, false);
  look();
  // The dialog still holds the list it fetched, so "desk" stays chosen and the absence only shows
  // when the job is run.
  system->printer_list.clear();
  start_print(app);
  finish();
  const doc::Document& document = app.documents->at(app.tabs->front().document_id).document;
  EXPECT_EQ(status(), "Printing failed: " + doc::document_title(document) +
                          ": the printer is not available: desk (reopen Print to refresh the list)");
  // Even a failed print must leave the text and the modified state as they were.
  EXPECT_EQ(document.text.to_string(), "kept as it is\n");
  EXPECT_FALSE(app::document_is_modified(app.documents->at(app.tabs->front().document_id)));
}

// With no tabs there is nothing to hand to a thread: no request is made and the status is there at
// once, without `finish`.
TEST_F(PrintDialogTest, NothingToPrintStillSaysWhere) {
  app.tabs->clear();
  open_print_dialog(app, false);
  look();
  start_print(app);
  EXPECT_FALSE(app.print->request);
  EXPECT_EQ(status(), "Sent 0 document(s) to desk");
  EXPECT_TRUE(system->jobs().empty());

  // No default and no stored printer leaves nothing to choose, so `start_print` returns with the
  // dialog still open.
  system->default_name.reset();
  open_print_dialog(app, false);
  look();
  EXPECT_FALSE(print_enabled(app));  // no printer chosen: Print does nothing
  start_print(app);
  EXPECT_TRUE(app.print->dialog);
}

// Holds the request between two documents, to see how the status line behaves while no new message
// arrives.
TEST_F(PrintDialogTest, TheProgressStaysUntilTheResult) {
  app::new_untitled_document(app);
  set_text(0, "one\n\ftwo\n");
  set_text(1, "three\n");
  // The second job's creation waits, as a slow server would, while the first is done.
  std::promise<void> release;
  // Shared because the hook is stored as a copyable function, and a plain `std::future` cannot be
  // copied into it.
  std::shared_future<void> released = release.get_future().share();
  int created = 0;
  system->kept = [&, released](platform::JobSettings s) {
    // Blocks the request's thread, not the test's, so the polling below goes on.
    if (++created == 2) released.wait();
    return s;
  };
  open_print_dialog(app, true);
  look();
  start_print(app);
  const std::string first = doc::document_title(app.documents->at((*app.tabs)[0].document_id).document);
  // The last progress message of the first document, which has two pages. Nothing can follow it
  // until the promise is set.
  const std::string progress = "Printing " + first + ": page 2 of 2";
  for (int i = 0; i < 5000 && status() != progress; ++i) {
    poll_print_request(app);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(status(), progress);
  // With the line cleared and no new message, the next poll must put the same progress back.
  app.status.reset();  // shown its four seconds
  poll_print_request(app);
  EXPECT_EQ(status(), progress);
  // Progress fills an empty status line but does not replace another message.
  app::information(app, "Saved notes.txt");  // another message stands its time
  poll_print_request(app);
  EXPECT_EQ(status(), "Saved notes.txt");
  // Must come before `finish`, which would otherwise use up its tries while the thread waits.
  release.set_value();
  finish();
  EXPECT_EQ(status(), "Sent 2 document(s) to desk");
  // The request is gone, so a further poll must not bring back progress or result.
  app.status.reset();
  poll_print_request(app);
  EXPECT_FALSE(app.status);
}

// The limits themselves, 0 mm and 24 pt, are accepted without a message. A value outside goes to
// the nearer limit, and the message names both numbers: 2.5 pt becomes 5. NaN is neither below nor
// above a limit, so it has its own case and becomes the lower one.
TEST(PageSetupRanges, ATypedValueOutsideIsBroughtInAndTold) {
  const struct {
    float margin, font;
    float want_margin, want_font;
    std::optional<std::string> told;
  } cases[] = {
      {15, 10, 15, 10, std::nullopt},
      {0, 24, 0, 24, std::nullopt},
      {999, 10, 50, 10, "Margins go from 0 to 50 mm: 999 became 50"},
      {-3, 10, 0, 10, "Margins go from 0 to 50 mm: -3 became 0"},
      {15, 2.5f, 15, 5, "Print font sizes go from 5 to 24 pt: 2.5 became 5"},
      {std::nanf(""), 10, 0, 10, "Margins go from 0 to 50 mm: nan became 0"},
  };
  for (const auto& c : cases) {
    // Starts from the defaults, so only the two values under test can lead to a message.
    settings::PageSetup setup;
    setup.margin_mm = c.margin;
    setup.font_size = c.font;
    EXPECT_EQ(clamp_page_setup(setup), c.told) << c.margin << " " << c.font;
    EXPECT_EQ(setup.margin_mm, c.want_margin);
    EXPECT_EQ(setup.font_size, c.want_font);
  }
}

// The threads of this process with the name given.
std::size_t threads_named(std::string_view name) {
  std::size_t count = 0;
  // Linux lists each thread of the process as a directory here, with its name in `comm`. The
  // kernel ends that name with a newline, which must go before comparing.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string comm = platform::testing::read_text(task.path() / "comm");
    if (comm.ends_with('\n')) comm.pop_back();
    count += comm == name;
  }
  return count;
}

TEST_F(PrintDialogTest, TheListIsLookedForWhileTheWindowStaysOpen) {
  // With the answer held back, the tests below see the dialog in its looking state for as long as
  // they need.
  system->hold_printers(true);  // a server that takes the connection and never answers
  open_print_dialog(app, false);
  poll_printer_lookup(app);
  ASSERT_TRUE(app.print->dialog->lookup);
  EXPECT_FALSE(print_enabled(app));  // no printer known yet
  // A stored printer is enough to print, so the user need not wait for the list.
  app.settings->prefs.print.printer = "zeta";
  EXPECT_TRUE(print_enabled(app));  // the stored one is
  app.settings->prefs.print.printer.reset();

  // Opened again, then closed: each lookup left stops at once and leaves no thread.
  open_print_dialog(app, false);
  // The new thread names itself once it runs; the one replaced is gone by then.
  for (int i = 0; i < 5000 && threads_named("printer-list") != 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(threads_named("printer-list"), 1U);
  app.print->dialog.reset();
  // Needs no waiting loop: closing the dialog returns only after the thread has been joined.
  EXPECT_EQ(threads_named("printer-list"), 0U);
  EXPECT_TRUE(system->jobs().empty());

  system->hold_printers(false);
  open_print_dialog(app, false);
  look();
  EXPECT_EQ(chosen_printer(*app.print->dialog, app.settings->prefs.print), "desk");
  EXPECT_FALSE(app.print->dialog->lookup_failure);

  // Makes the enumeration fail. The error text must reach the dialog unchanged, with an empty list
  // and printing disabled.
  system->failures["printers"] = "the print server at 127.0.0.1:9 does not answer";
  open_print_dialog(app, false);
  look();
  EXPECT_EQ(app.print->dialog->lookup_failure, "the print server at 127.0.0.1:9 does not answer");
  EXPECT_TRUE(app.print->dialog->printers.empty());
  EXPECT_FALSE(print_enabled(app));
}

TEST(PrintStatus, TheLinesOfEachMessage) {
  EXPECT_EQ(print_status(PrintProgress{"notes.txt", 2, 9}, "desk").text, "Printing notes.txt: page 2 of 9");
  EXPECT_FALSE(print_status(PrintProgress{"notes.txt", 2, 9}, "desk").problem);
  EXPECT_EQ(print_status(PrintFinished{2, {}}, "desk").text, "Sent 2 document(s) to desk");
  // One document was sent, yet the line names only the two problems.
  const PrintStatus failed = print_status(PrintFinished{1, {"a.txt: x", "b.txt: y"}}, "desk");
  EXPECT_EQ(failed.text, "Printing failed: a.txt: x; b.txt: y");
  EXPECT_TRUE(failed.problem);
}

}  // namespace
}  // namespace penwright::print
