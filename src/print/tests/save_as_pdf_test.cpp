// A document laid out for printing from the App's state, and Save as PDF's answer for a closed document.
#include "print/save_as_pdf.hpp"

#include <gtest/gtest.h>

#include <platform/testing/env_var.hpp>
#include <platform/testing/support.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "editor/tab.hpp"
#include "print/print_output.hpp"
#include "settings/store.hpp"

namespace penwright::print {
namespace {

using platform::testing::EnvVar;
using platform::testing::TempDir;

// The members are built in this order for a reason: the directory first, then the variable that
// points at its conf folder, then the App, which takes its settings from there. Each test gets a
// new fixture, so a changed setting or closed tab does not reach the next one.
class PrintAppTest : public ::testing::Test {
 protected:
  TempDir dir;
  EnvVar config{"PENWRIGHT_CONFIG_DIR", (dir / "conf").c_str()};
  app::App app = app::new_app({}, std::nullopt);

  std::uint64_t document_id() const { return app.tabs->front().document_id; }
  void set_text(std::string_view text) {
    app.documents->at(document_id()).document.text = rope::Rope(text);
  }
};

TEST_F(PrintAppTest, SelectionFontAndTabWidthFromTheApp) {
  set_text("one\ttwo three");
  editor::EditorView& view = editor::active_pane_mut(app.tabs->front());
  // The selection runs backwards, from 8 to 3, and must still give the five characters between:
  // the tab, "two" and a space.
  view.selections = {doc::Selection{8, 3}};
  const auto selected = lay_out_for_print(app, document_id(), true, std::nullopt);
  ASSERT_TRUE(selected);
  EXPECT_NE(selected->bytes.find("(    two ) Tj T*"), std::string::npos);  // chars 3..8, a tab at column 0
  EXPECT_EQ(selected->title, doc::document_title(app.documents->at(document_id()).document));

  // An empty selection: although only the selection is asked for, the whole text is expected.
  view.selections = {doc::Selection{5, 5}};
  app.settings->prefs.print.mirror_display_font = true;
  // The display size is scaled by 0.75 for the page: 14 becomes the 10.50 checked below.
  app.settings->prefs.appearance.font_size = 14.0f;
  // A tab width of 0 must still lay out: the tab at column 3 is expected as one space.
  app.settings->prefs.editor.tab_width = 0;
  const auto whole = lay_out_for_print(app, document_id(), true, std::nullopt);
  ASSERT_TRUE(whole);
  EXPECT_NE(whole->bytes.find("(one two three) Tj T*"), std::string::npos);
  EXPECT_NE(whole->bytes.find("BT /F1 10.50 Tf"), std::string::npos);

  EXPECT_FALSE(lay_out_for_print(app, document_id() + 100, false, std::nullopt));
}

TEST_F(PrintAppTest, ADocumentNoLongerOpenWritesNothing) {
  const std::uint64_t id = document_id();
  // The id is read before this, since document_id() needs a front tab.
  app.tabs->clear();
  save_as_pdf(app, id, dir / "out.pdf", false, std::nullopt);
  ASSERT_TRUE(app.status);
  EXPECT_EQ(app.status->text, "Could not save the PDF: the document is no longer open");
  EXPECT_EQ(app.status->kind, app::StatusKind::Problem);
  EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf"));

  app.status.reset();
  // Without an id there is nothing to save and nothing to report, unlike the closed document
  // above.
  save_as_pdf(app, std::nullopt, dir / "out.pdf", false, std::nullopt);
  EXPECT_FALSE(app.status);
  EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf"));
}

// The atomic writer's text names the cause: /proc is there but takes no new file.
TEST_F(PrintAppTest, AFolderThatRefusesThePdfIsNotCalledMissing) {
  const struct {
    std::filesystem::path path;
    std::string cause;
  } targets[] = {
      {"/proc/penwright.pdf", "the folder /proc does not take new files"},
      {dir / "gone" / "out.pdf", "the folder " + (dir / "gone").string() + " does not exist"},
  };
  for (const auto& t : targets) {
    save_as_pdf(app, document_id(), t.path, false, std::nullopt);
    // The expected text holds the path, so a status left from the first target cannot pass for the
    // second.
    ASSERT_TRUE(app.status);
    EXPECT_EQ(app.status->text, "Could not save the PDF: cannot save " + t.path.string() + ": " + t.cause +
                                    " (No such file or directory (os error 2))");
  }
}

}  // namespace
}  // namespace penwright::print
