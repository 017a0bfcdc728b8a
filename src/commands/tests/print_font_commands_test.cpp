// The print and font commands: which window each opens, the mirror toggle, ids that only look like
// theirs, and the Editor Font window's list and filter.
#include <gtest/gtest.h>

#include <platform/testing/scripted_print_system.hpp>

#include "app/font_chooser.hpp"
#include "dispatch_test_app.hpp"
#include "print/print_dialog.hpp"
#include "settings/store.hpp"

namespace penwright::commands {
namespace {

using testing::TestWindow;

TEST(PrintFontCommands, EachIdOpensItsWindow) {
  TestWindow w;
  auto system = std::make_shared<platform::testing::ScriptedPrintSystem>();
  system->printer_list = {{"desk", "s", {}}};
  system->default_name = "desk";
  w.app.print->system = system;

  EXPECT_EQ(w.run("file.print"), DispatchResult::Done);  // also without a document
  ASSERT_TRUE(w.app.print->dialog);
  EXPECT_FALSE(w.app.print->dialog->all_files);
  EXPECT_TRUE(w.app.print->dialog->lookup);  // the printers are looked for off the UI thread
  w.app.print->dialog->pages = "2";
  EXPECT_EQ(w.run("file.print-setup-configuration.print-setup"), DispatchResult::Done);
  EXPECT_EQ(w.app.print->dialog->pages, "");  // opened again: fresh
  EXPECT_EQ(w.run("file.print-all-files"), DispatchResult::Done);
  EXPECT_TRUE(w.app.print->dialog->all_files);

  for (const char* id : {"file.print-setup-configuration.page-setup", "file.print-setup-configuration.set-printer-font"}) {
    w.app.print->page_setup_open = false;
    EXPECT_EQ(w.run(id), DispatchResult::Done) << id;
    EXPECT_TRUE(w.app.print->page_setup_open) << id;
  }

  const bool mirrored = w.app.settings->prefs.print.mirror_display_font;
  EXPECT_EQ(w.run("file.print-setup-configuration.mirror-display-font"), DispatchResult::Done);
  EXPECT_NE(w.app.settings->prefs.print.mirror_display_font, mirrored);
  EXPECT_EQ(w.run("file.print-setup-configuration.mirror-display-font"), DispatchResult::Done);
  EXPECT_EQ(w.app.settings->prefs.print.mirror_display_font, mirrored);

  // Only the whole id in its own case is the handler's.
  for (const char* id : {"file.print-all", "File.Print", "view.set-font"}) {
    w.app.print->dialog.reset();
    w.run(id);
    EXPECT_FALSE(w.app.print->dialog) << id;
    EXPECT_FALSE(w.app.font_chooser->fonts) << id;
  }
}

TEST(PrintFontCommands, TheThreeFontIdsShareOneWindowAndItsFilter) {
  TestWindow w;
  for (const char* id : {"view.set-font.set-editor-font", "view.set-font.set-hex-mode-font", "view.set-font.set-column-mode-font"}) {
    w.app.font_chooser->fonts.reset();
    EXPECT_EQ(w.run(id), DispatchResult::Done) << id;
    EXPECT_TRUE(w.app.font_chooser->fonts) << id;
  }
  w.app.font_chooser->font_filter = "mono";
  w.app.font_chooser->fonts.reset();  // closed
  w.run("view.set-font.set-editor-font");
  EXPECT_EQ(w.app.font_chooser->font_filter, "mono");

  const std::pair<const char*, bool> cases[] = {
      {"Consolas", true}, {"Lucida Console", true}, {"Courier New", false}, {"ÇONSOLE", false}};
  for (const auto& [name, passes] : cases) EXPECT_EQ(app::font_passes(name, "CON"), passes) << name;
  EXPECT_TRUE(app::font_passes("Anything", ""));
  EXPECT_TRUE(app::font_passes("ΣΟΦΙΑ Mono", "σοφ"));
}

}  // namespace
}  // namespace penwright::commands
