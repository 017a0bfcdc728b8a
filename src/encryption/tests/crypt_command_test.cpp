// The two commands through the dispatcher: the window opened prefilled, refilled, or left alone
// while its run goes on; other ids are not theirs.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <brisa-ui/headless.hpp>

#include "app/document_entry.hpp"
#include "app/exit.hpp"
#include "encryption/crypt_window.hpp"
#include "dispatch_test_app.hpp"
#include "encryption/crypt_dialog.hpp"
#include "platform/testing/support.hpp"

namespace penwright::encryption {
namespace {

using commands::DispatchResult;
using commands::testing::TestWindow;

TEST(CryptCommands, OpenTheWindowFromTheActiveDocumentAndRefillIt) {
  TestWindow w;
  EXPECT_EQ(w.run("file.encryption.encrypt-file"), DispatchResult::Done);  // the untitled document
  ASSERT_TRUE(w.app.crypt_window->dialog);
  EXPECT_EQ(w.app.crypt_window->dialog->request.input, "");
  w.app.crypt_window->dialog->request.passphrase = "typed";

  w.open_text("x");
  w.document().path = "/notes/notes.txt.enc";
  EXPECT_EQ(w.run("file.encryption.decrypt-file"), DispatchResult::Done);
  const CryptRequest& r = w.app.crypt_window->dialog->request;
  EXPECT_TRUE(r.decrypt);
  EXPECT_EQ(r.input, "/notes/notes.txt.enc");
  EXPECT_EQ(r.output, "/notes/notes.txt");
  EXPECT_EQ(r.passphrase, "");

  for (const char* other : {"File.Encryption.Encrypt-File", "file.encryption.encrypt-file2", "file.encryption"})
    EXPECT_NE(w.run(other), DispatchResult::Done) << other;
  EXPECT_TRUE(w.app.crypt_window->dialog->request.decrypt);
}

// The window's record once it runs an encrypt of `bytes` bytes from `dir / "in"` to `dir / "out"`.
CryptDialog& start_encrypt(TestWindow& w, const platform::testing::TempDir& dir, std::size_t bytes) {
  platform::testing::write_text(dir / "in", std::string(bytes, 'a'));
  w.run("file.encryption.encrypt-file");
  CryptDialog& dialog = *w.app.crypt_window->dialog;
  dialog.request = {(dir / "in").string(), (dir / "out").string(), "p", "p", false, false, false};
  start_crypt(dialog, {});
  return dialog;
}

TEST(CryptCommands, LeaveTheWindowAsItIsWhileItsRunGoesOn) {
  platform::testing::TempDir dir;
  TestWindow w;
  CryptDialog& dialog = start_encrypt(w, dir, std::size_t{8} << 20);
  ASSERT_TRUE(dialog.job);
  EXPECT_EQ(w.run("file.encryption.decrypt-file"), DispatchResult::Done);
  EXPECT_EQ(w.app.crypt_window->dialog.get(), &dialog);
  EXPECT_FALSE(dialog.request.decrypt);
}

// The exit's own writes come after: a run left going through them could finish and name its output.
TEST(CryptWindow, TheExitStopsARunBeforeItsOwnWrites) {
  platform::testing::TempDir dir;
  TestWindow w;
  CryptDialog& dialog = start_encrypt(w, dir, std::size_t{256} << 20);
  ASSERT_TRUE(dialog.job);
  app::app_cleanup(w.app);
  EXPECT_FALSE(dialog.job);
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

TEST(CryptWindow, ALongMessageWrapsInsideTheWindow) {
  TestWindow w;
  brisa::ui::HeadlessDriver driver{1400, 900};
  w.run("file.encryption.decrypt-file");
  const auto width = [&] {
    for (int i = 0; i < 3; ++i) driver.frame({}, [&](brisa::ui::Ui& ui) { show_crypt_window(w.app, ui); });
    const ImGuiWindow* window = ImGui::FindWindowByName("Decrypt File###crypt-file");
    return window ? window->Size.x : 0.0f;
  };
  const float plain = width();
  ASSERT_GT(plain, 0);
  w.app.crypt_window->dialog->message =
      "/home/someone/a/rather/long/folder/that/is/not/there/any/more/decrypted/notes.txt: No such file or directory "
      "(os error 2)";
  EXPECT_NEAR(width(), plain, 2);
}

}  // namespace
}  // namespace penwright::encryption
