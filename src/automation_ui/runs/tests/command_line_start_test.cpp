// A "-m" run at start-up whose file is read some frames after the window opens: behind the Unsaved
// Work Found and Large File questions and the deferred read. It plays on that file once it is read,
// or after it was given up, never before.
#include <gtest/gtest.h>

#include <brisa-ui/headless.hpp>
#include <platform/process.hpp>
#include <platform/testing/env_var.hpp>
#include <platform/testing/support.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/frame_update.hpp"
#include "app/prompts.hpp"
#include "automation_ui/automation_state.hpp"
#include "automation_ui/tests/automation_test_support.hpp"
#include "doc/document.hpp"
#include "files/recovery.hpp"
#include "penwright-automation/files.hpp"

namespace penwright::automation_ui {
namespace {

namespace fs = std::filesystem;
using platform::testing::EnvVar;
using platform::testing::TempDir;
using platform::testing::write_text;
using testing::macro;

// Above the size that is read a few frames after it is asked for, and above the default large-file
// threshold, so that both the question and the deferred read stand between the start and the run.
constexpr std::size_t big_size = (std::size_t{64} << 20) + 4096;

struct StartUp {
  TempDir dir;
  EnvVar config{"PENWRIGHT_CONFIG_DIR", (dir / "conf").c_str()};
  brisa::ui::HeadlessDriver driver{1120, 760};
  app::WindowFrame window;
  fs::path big = dir / "big.txt";
  std::string collection = (dir / "m.json").string();

  StartUp() {
    std::string text;
    text.reserve(big_size);
    while (text.size() < big_size) text += "abc\n";
    write_text(big, text);
    write_text(collection, automation::write_macro_collection({macro("Fix", "\"x\"")}));
    // A snapshot of an earlier run that is gone: the Unsaved Work Found question comes first.
    const platform::ProcessIdentity self = platform::this_process();
    std::string json;
    EXPECT_TRUE(files::serialize_recovery({std::nullopt, "lost", "UTF-8", false, "\n", "text"}, json));
    const fs::path snapshots = files::recovery_folder(dir / "conf");
    fs::create_directories(snapshots);
    write_text(snapshots / files::recovery_file_name({self.pid, self.start + 1}, 7), json);
  }
  void frames(app::App& app, int n) {
    for (int i = 0; i < n; ++i) {
      window = app::WindowFrame{};
      driver.frame({}, [&](brisa::ui::Ui& ui) { app::update_app(app, ui, window); });
    }
  }
  void answer(app::App& app, std::size_t choice) {
    ASSERT_TRUE(app.pending_modal);
    const app::PendingModal modal = *app.pending_modal;
    driver.frame({}, [&](brisa::ui::Ui& ui) { app::answer_pending_modal(app, ui, window, modal, choice); });
  }
  template <typename Prompt>
  static bool asks(const app::App& app) {
    return app.pending_modal && std::holds_alternative<Prompt>(*app.pending_modal);
  }
  static std::string status(const app::App& app) { return app.status ? app.status->text : std::string(); }
};

TEST(CommandLineMacroAtStart, WaitsForTheQuestionsAndTheReadThenPlaysOnTheFile) {
  StartUp s;
  app::App app = app::new_app({"-m", "Fix," + s.collection, s.big.string()}, std::nullopt);
  ASSERT_TRUE(StartUp::asks<app::UnsavedWorkFound>(app));
  s.frames(app, 5);
  EXPECT_TRUE(app.pending_macro_run) << StartUp::status(app);
  s.answer(app, 0);  // Discard
  // The Large File question that the start-up question stood in front of comes back.
  ASSERT_TRUE(StartUp::asks<app::LargeFile>(app));
  EXPECT_EQ(std::get<app::LargeFile>(*app.pending_modal).path, s.big);
  s.frames(app, 5);
  EXPECT_TRUE(app.pending_macro_run) << StartUp::status(app);
  s.answer(app, 2);  // Load Into Memory
  ASSERT_EQ(app.pending_loads.size(), 1u);
  for (int i = 0; i < 2000 && (app.pending_macro_run || app.automation->macro_run); ++i) s.frames(app, 1);
  ASSERT_FALSE(app.automation->macro_run);
  const app::DocumentEntry* entry = app::active_document(app);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->document.path, s.big);
  EXPECT_EQ(doc::line_text(entry->document, 0), "xabc");
  EXPECT_EQ(StartUp::status(app), "Played Fix");
}

TEST(CommandLineMacroAtStart, PlaysOnceTheFileIsGivenUp) {
  StartUp s;
  app::App app = app::new_app({"-m", "Fix," + s.collection, s.big.string()}, std::nullopt);
  s.answer(app, 0);  // Discard
  s.frames(app, 3);
  EXPECT_TRUE(app.pending_macro_run);
  s.answer(app, 0);  // Cancel the Large File question
  for (int i = 0; i < 20 && app.pending_macro_run; ++i) s.frames(app, 1);
  EXPECT_FALSE(app.pending_macro_run);
  EXPECT_EQ(StartUp::status(app), "-m without a file to edit needs a run count (-m count,name,path)");
}

}  // namespace
}  // namespace penwright::automation_ui
