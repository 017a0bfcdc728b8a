// The Account Manager against real parts: the private secret service, pyftpdlib with a password
// login and sshd with a key: saved passwords, the store file and Test Connection.
#include <brisa-ui/headless.hpp>
#include <imgui.h>
#include <imgui_internal.h>

#include "remote_ui/account_manager.hpp"
#include "remote_ui/account_rules.hpp"
#include "remote_ui/events.hpp"
#include "remote_ui/remote_prompts.hpp"
#include "remote_ui/tests/private_keyring.hpp"
#include "remote_ui/tests/remote_servers.hpp"

namespace penwright::remote_ui {
namespace {

using namespace testing;

// The servers and the keyring are started once for the whole suite, and the keyring, started last,
// is stopped first. Since both live on between tests, a test sees the keyring entries that an
// earlier one left under the same id.
class AccountManagerLive : public RemoteServers, protected PrivateKeyring {
protected:
  static void SetUpTestSuite() {
    RemoteServers::SetUpTestSuite();
    start_private_keyring();
  }
  static void TearDownTestSuite() {
    stop_private_keyring();
    RemoteServers::TearDownTestSuite();
  }
  void SetUp() override {
    // GTEST_SKIP returns from here, so a skipped run never reaches the check for a failed start or
    // the base SetUp.
    if (!skip_reason_.empty()) GTEST_SKIP() << skip_reason_;
    ASSERT_EQ(start_failure_, "");
    RemoteServers::SetUp();
  }
  AccountForm& form() { return remote().account_manager->form; }
  // Asks the keyring through the secret-tool program and not through the app's own code. No output
  // counts as no entry, so an empty password would look the same as none.
  static std::optional<std::string> keyring_lookup(const std::string& id) {
    const auto out = platform::run_capture("secret-tool", {"lookup", "service", "penwright", "account", id});
    return out && !out->output.empty() ? std::optional(out->output) : std::nullopt;
  }
  // The secret jobs run on threads of their own: their outcome is waited for.
  bool keyring_becomes(const std::string& id, std::optional<std::string> expected) {
    // The lookup is repeated while the app is pumped, until it gives the expected value. Passing
    // nullopt waits for the entry to be gone.
    return pump_until(app_, [&] { return keyring_lookup(id) == expected; });
  }
  // Hands over the intent that a click on Save would set, so no frame has to be drawn.
  void save() {
    ManagerIntents intents;
    intents.save = true;
    carry_out_manager_intents(app_, intents);
  }
  std::string test_connection() {
    ManagerIntents intents;
    intents.test = true;
    carry_out_manager_intents(app_, intents);
    // A refused password leaves the test running behind the prompt, so waiting for its end alone
    // would not return in that case. The result is then still unset and reads as "".
    EXPECT_TRUE(pump_until(app_, [&] {
      return !remote().account_manager->testing_connection || remote().password_prompt.has_value();
    }));
    return remote().account_manager->test_result.value_or("");
  }
  // The settings folder's files that hold `text`.
  std::vector<std::string> files_holding(const std::string& text) {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(settings_.path()))
      if (entry.is_regular_file() && read_text(entry.path()).find(text) != std::string::npos)
        out.push_back(entry.path().filename().string());
    return out;
  }
};

TEST_F(AccountManagerLive, SavedPasswordGoesToTheKeyringOnlyAndLeavesIt) {
  open_account_manager(app_, "f");
  form().password_text = "wonder";
  form().edited.account.save_password = true;
  save();
  ASSERT_TRUE(keyring_becomes("f", "wonder"));
  // Python reads the file independently of the app's reader. The list shows that the saved
  // account's secret_ref is its own id, while the account before it has none.
  const std::string json = platform::run_capture("/usr/bin/python3", {"-c",
      "import json,sys; d=json.load(open(sys.argv[1])); print([a['account']['secret_ref'] for a in d['accounts']])",
      (settings_.path() / "remote-accounts.json").string()})->output;
  EXPECT_EQ(json, "[None, 'f']\n");
  // The password must be in no file below the settings folder, not just absent from the account
  // store.
  EXPECT_EQ(files_holding("wonder"), std::vector<std::string>{});
  EXPECT_EQ(form().password_text, "");

  // A fresh run's session has no password: it comes from the keyring.
  remote().session_passwords.clear();
  // Only the start is compared, as the rest depends on what the server's folder holds.
  EXPECT_TRUE(test_connection().starts_with("Connected · Control unencrypted · Data unencrypted. Listed "))
      << remote().account_manager->test_result.value_or("");
  EXPECT_FALSE(remote().password_prompt);

  // Clearing the option and saving takes the password out of the keyring and clears the account's
  // secret_ref.
  form().edited.account.save_password = false;
  save();
  ASSERT_TRUE(keyring_becomes("f", std::nullopt));
  EXPECT_FALSE(find_stored_account(remote().account_file.accounts, "f")->account.secret_ref);

  form().edited.account.save_password = true;
  // Has to be typed again, because the earlier save emptied the field.
  form().password_text = "wonder";
  save();
  ASSERT_TRUE(keyring_becomes("f", "wonder"));
  remove_edited_account(app_);
  ASSERT_TRUE(keyring_becomes("f", std::nullopt));
  EXPECT_FALSE(find_stored_account(remote().account_file.accounts, "f"));
}

TEST_F(AccountManagerLive, RefusedAndDiscardedPasswordsLeaveTheKeyring) {
  open_account_manager(app_, "f");
  form().edited.account.save_password = true;
  form().password_text = "not it";
  save();
  ASSERT_TRUE(keyring_becomes("f", "not it"));
  // Without this the test would use the password kept for the session, and the keyring's would not
  // be tried.
  remote().session_passwords.clear();
  test_connection();
  ASSERT_TRUE(remote().password_prompt) << "the server refused the keyring's password";
  // A refused password is deleted from the keyring, so it isn't offered again at the next
  // connection.
  ASSERT_TRUE(keyring_becomes("f", std::nullopt));
  remote().password_prompt.reset();

  // A new account given a password while it was tested, then discarded, leaves none behind.
  StoredAccount fresh = ftp_account("fresh");
  fresh.account.save_password = true;
  // The account goes into the form only and not into the store, which makes it a new one that was
  // never saved.
  form() = form_from_account(fresh, false);
  remember_password(app_, fresh, "wonder");  // what the password prompt's Save does
  ASSERT_TRUE(keyring_becomes("fresh", "wonder"));
  apply_manager_action(app_, ManagerAction{ManagerAction::SelectAccount{"f"}});  // after Don't Save
  ASSERT_TRUE(keyring_becomes("fresh", std::nullopt));
  EXPECT_FALSE(remote().session_passwords.contains("fresh"));
}

TEST_F(AccountManagerLive, TestConnectionReportsEncryptionAndAsksForAWrongPassword) {
  open_account_manager(app_, "s");
  EXPECT_TRUE(test_connection().starts_with("Connected · Control encrypted · Data encrypted. Listed "))
      << remote().account_manager->test_result.value_or("");

  apply_manager_action(app_, ManagerAction{ManagerAction::SelectAccount{"f"}});
  // The wrong password is planted as the session's, so the first attempt is refused and the prompt
  // opens with a message.
  remote().session_passwords["f"] = "not it";
  test_connection();
  ASSERT_TRUE(remote().password_prompt);
  EXPECT_TRUE(remote().password_prompt->message);
  brisa::ui::HeadlessDriver driver{1000, 700};
  const auto frame = [&](std::vector<brisa::ui::Event> events = {}) {
    driver.frame(std::move(events), [&](brisa::ui::Ui& ui) {
      show_remote_windows(app_, ui);
      // The manager's window is drawn in the same frame; the focus makes sure that the prompt is
      // on top and gets the click.
      ImGui::SetWindowFocus("Password");
    });
  };
  // ImGui learns a window's content size in one frame and fits the window in the next, so the
  // position is read after two.
  frame();
  frame();
  remote().password_prompt->typed = "wonder";
  const ImGuiWindow* w = ImGui::FindWindowByName("Password");
  ASSERT_NE(w, nullptr);
  // Aims at the button in the bottom right corner. A window at (300, 200) of 400 by 150 with a
  // padding of 8 gives x = 300 + 400 - 8 - 20 = 672 and y = 200 + 150 - 8 - 14 = 328.
  const float x = w->Pos.x + w->Size.x - w->WindowPadding.x - 20, y = w->Pos.y + w->Size.y - w->WindowPadding.y - 14;
  // Move, press and release each get a frame of their own, since an ImGui button fires on a
  // release over the item that took the press.
  frame({brisa::ui::PointerMoved{x, y}});
  frame({brisa::ui::PointerButtonEvent{x, y, brisa::ui::PointerButton::Primary, true, {}}});
  frame({brisa::ui::PointerButtonEvent{x, y, brisa::ui::PointerButton::Primary, false, {}}});
  ASSERT_FALSE(remote().password_prompt);
  // The confirmed password is copied into the form, and the waiting test goes on with it; no
  // second test is requested.
  EXPECT_EQ(form().password_text, "wonder");
  ASSERT_TRUE(pump_until(app_, [&] { return !remote().account_manager->testing_connection; }));
  EXPECT_TRUE(remote().account_manager->test_result->starts_with("Connected · Control unencrypted"))
      << *remote().account_manager->test_result;
}

}  // namespace
}  // namespace penwright::remote_ui
