// The Account Manager drawn headless: the form's rows for each kind, the switching rules that keep
// an edited account from being lost, and what Remove, Save, Duplicate, Test and Make Default do.
#include <gtest/gtest.h>

#include <brisa-ui/headless.hpp>
#include <imgui.h>

#include "app/app.hpp"
#include "app/tests/access_clicks.hpp"
#include "app/tests/app_test_support.hpp"
#include "remote_ui/account_manager.hpp"
#include "remote_ui/account_rules.hpp"
#include "remote_ui/account_store.hpp"
#include "remote_ui/remote_prompts.hpp"
#include "remote_ui/remote_state.hpp"

namespace penwright::remote_ui {
namespace {

using namespace app::testing;
using remote::Auth;
using remote::Protocol;
using Unsaved = ManagerIntents::Unsaved;

// The protocol, console and authentication stay at their defaults. The host is filled in because a
// form with an empty one can't be saved.
StoredAccount ftp_account(const std::string& id, const std::string& label) {
  StoredAccount s;
  s.account.id = id;
  s.account.label = label;
  s.account.host = "127.0.0.1";
  return s;
}

// Tests change the state directly or click by role and label, then check the state or the access
// nodes of the last frame drawn. Every test gets its own folder, app and driver, so nothing
// carries over between them.
class AccountManagerFrames : public ::testing::Test {
protected:
  TempDir dir_;
  app::App app_ = folder_app(dir_.path());
  brisa::ui::HeadlessDriver driver_{1000, 700};

  void SetUp() override {
    app_.remote->accounts_loaded = true;  // the store is what each test puts there
  }
  RemoteUiState& remote() { return *app_.remote; }
  // The manager exists only while its window is open, so this and form() need open_account_manager
  // first, and must not be used after a close or a reset.
  AccountManager& manager() { return *remote().account_manager; }
  AccountForm& form() { return manager().form; }
  // Replaces the accounts in memory only. The file on disk and a form that is already open stay as
  // they were.
  void store(std::vector<StoredAccount> accounts) { remote().account_file.accounts = std::move(accounts); }
  void frame(std::vector<brisa::ui::Event> events = {}) {
    driver_.frame(std::move(events), [&](brisa::ui::Ui& ui) { show_remote_windows(app_, ui); });
  }
  // Lists what the last frame showed; after a change to the state, frame() must run first.
  std::vector<std::string> labels(std::string_view role) {
    std::vector<std::string> out;
    for (const auto& n : driver_.ui().access_nodes())
      if (n.role == role) out.push_back(n.label);
    return out;
  }
  bool shows(std::string_view role, std::string_view label) { return access_node(driver_.ui(), role, label) != nullptr; }
  void click(std::string_view role, std::string_view label) {
    // Draws once before looking, so that values a test has just set are on screen. The ASSERT
    // below ends only this helper, and the test itself goes on.
    frame();
    ASSERT_TRUE(click_labelled(driver_.ui(), role, label, [&](std::vector<brisa::ui::Event> e) { frame(std::move(e)); }))
        << role << " " << label;
  }
  // Sends an action the way a click on a list entry or menu item would, including the question
  // about unsaved changes.
  void request(ManagerAction action) {
    ManagerIntents intents;
    intents.action = std::move(action);
    carry_out_manager_intents(app_, std::move(intents));
  }
  // Answers the prompt about unsaved changes without finding its button on screen.
  void answer_unsaved(Unsaved answer) {
    ManagerIntents intents;
    intents.unsaved = answer;
    carry_out_manager_intents(app_, std::move(intents));
  }
  std::string status() const { return app_.status ? app_.status->text : std::string(); }
};

TEST_F(AccountManagerFrames, FormRowsFollowTheKind) {
  open_account_manager(app_);
  struct Case {
    std::uint8_t kind;
    bool remote_folder, protocol, proxy, warning;
    const char* port_hint;
  };
  // Kinds 0 and 3 are FTP kinds, 4 is SFTP, 5 the SSH shell and 6 Telnet. The two console kinds
  // have no remote folder or protocol options, Telnet has no proxy either, and the warning belongs
  // to 0 and 6.
  for (const Case c : {Case{0, true, true, true, true, "21 (default)"}, Case{3, true, true, true, false, "990 (default)"},
                       Case{4, true, true, true, false, "22 (default)"}, Case{5, false, false, true, false, "22 (default)"},
                       Case{6, false, false, false, true, "23 (default)"}}) {
    form() = new_account_form({}, c.kind);
    frame();
    frame();
    const auto texts = labels("text");
    const auto has = [&](std::string_view t) { return std::ranges::find(texts, t) != texts.end(); };
    // The unary plus turns the std::uint8_t into an int; without it, a failure would print the
    // kind as a character.
    EXPECT_EQ(has("Remote folder"), c.remote_folder) << +c.kind;
    EXPECT_EQ(has("PROTOCOL OPTIONS"), c.protocol) << +c.kind;
    EXPECT_EQ(has("PROXY"), c.proxy) << +c.kind;
    EXPECT_EQ(has("User"), c.kind != 6) << +c.kind;
    // Transfer type belongs to the FTP kinds, up to 3; SFTP and the shells don't have it.
    EXPECT_EQ(has("Transfer type"), c.kind <= 3) << +c.kind;
    EXPECT_EQ(has("\u26a0 This connection type is unencrypted: the password and data cross the network in clear text."),
              c.warning)
        << +c.kind;
  }
}

TEST_F(AccountManagerFrames, TypeAuthenticationAndProxyChangesByMouse) {
  open_account_manager(app_);
  form() = new_account_form({}, 4);
  frame();
  click("combo", "Authentication");
  click("option", "Key file");
  ASSERT_TRUE(shows("text-field", "Key file"));
  // The spaces are deliberate: account_from_form trims them, so the path comes out as "/keys/id".
  form().key_file_text = " /keys/id ";
  // Going from SFTP to an SSH shell keeps the key file, as both can log in with one. The change to
  // FTPS below puts the authentication back to a password and takes the key field away.
  click("combo", "Type");
  click("option", "SSH shell session");
  EXPECT_EQ(form().edited.console, ConsoleKind::Ssh);
  EXPECT_EQ(account_from_form(form())->account.auth, Auth(Auth::KeyFile{"/keys/id"}));
  EXPECT_FALSE(shows("text", "Remote folder"));
  click("combo", "Type");
  click("option", "FTPS implicit");
  EXPECT_EQ(form().edited.account.protocol, Protocol(Protocol::FtpsImplicit{}));
  EXPECT_EQ(form().edited.account.auth, Auth(Auth::Password{}));
  EXPECT_FALSE(shows("text-field", "Key file"));

  click("checkbox", "Passive mode");
  EXPECT_FALSE(form().edited.account.passive);
  // The option has no meaning without passive mode, so it is disabled. The click that follows must
  // change nothing, and its value stays true for when passive mode returns.
  EXPECT_FALSE(access_node(driver_.ui(), "checkbox", "Ignore the server's passive address")->enabled);
  click("checkbox", "Ignore the server's passive address");
  EXPECT_TRUE(form().edited.account.ignore_pasv_address);

  // A shell session's form is short enough to show its proxy rows without scrolling.
  form() = new_account_form({}, ssh_session_kind);
  click("checkbox", "Connect through a proxy");
  ASSERT_TRUE(form().edited.account.proxy);
  form().edited.account.proxy->host = "proxy";
  form().edited.account.proxy->kind = remote::ProxyKind::HttpConnect;
  form().proxy_port_text = "3128";
  // Switching the proxy off drops all its settings. Switched on again it starts from the defaults,
  // without the old host, kind or the port text, which the form keeps apart from the account.
  click("checkbox", "Connect through a proxy");
  click("checkbox", "Connect through a proxy");
  EXPECT_EQ(form().edited.account.proxy, remote::Proxy{});
  EXPECT_EQ(form().proxy_port_text, "");
}

TEST_F(AccountManagerFrames, TheInputColumnStaysPutBetweenANewAndASavedAccount) {
  StoredAccount saved = ftp_account("a", "Production web server");
  // SFTP with a key file gives the saved account other rows than the new FTP form has, so labels
  // of different widths are compared.
  saved.account.protocol = Protocol::Sftp{};
  saved.account.auth = Auth::KeyFile{"/keys/id"};
  store({saved});
  open_account_manager(app_);
  // The first frame of each form, and a later one: where its Label and Port fields start.
  const auto columns = [&] {
    std::vector<float> x;
    for (int i = 0; i < 2; ++i) {
      frame();
      // A field that the form doesn't show is skipped, so the count tells which fields were there:
      // 2 frames × 3 fields give 6 positions, and Telnet, without "Server filter", gives 2 × 2 =
      // 4.
      for (const char* field : {"Label", "Port", "Server filter"})
        if (const auto* n = access_node(driver_.ui(), "text-field", field)) x.push_back(n->rect.x0);
    }
    return x;
  };
  const std::vector<float> editing = columns();
  // None of the forms here is edited, so each request switches at once and no prompt comes up.
  request(ManagerAction{ManagerAction::NewAccount{0}});
  const std::vector<float> fresh = columns();
  request(ManagerAction{ManagerAction::NewAccount{telnet_session_kind}});
  const std::vector<float> telnet = columns();  // no protocol options: Label and Port only
  request(ManagerAction{ManagerAction::SelectAccount{"a"}});
  // The first frame after the switch is part of the comparison, so even a jump that lasts one
  // frame fails.
  EXPECT_EQ(columns(), editing);
  ASSERT_EQ(editing.size(), 6u);
  // The fields must also line up with each other, not only with themselves in the other forms.
  for (float x : editing) EXPECT_EQ(x, editing.front());
  EXPECT_EQ(fresh, editing);
  EXPECT_EQ(telnet, std::vector<float>(4, editing.front()));
}

TEST_F(AccountManagerFrames, PasswordFieldShowsNothingAndTheKeyringNoteNamesTheReason) {
  open_account_manager(app_);
  form().password_text = "hunter2";
  // A refusal reason is what marks the keyring as unusable: it disables the checkbox and is quoted
  // in the note.
  remote().keyring_refusal_reason = "Cannot create an item in a locked collection";
  frame();
  frame();
  // The field's accessible value is empty, not a row of dots, so not even the password's length
  // shows. The loop then makes sure that no other node gives the text away.
  EXPECT_EQ(access_node(driver_.ui(), "text-field", "Password")->value, "");
  for (const auto& n : driver_.ui().access_nodes()) EXPECT_EQ(n.value.find("hunter2"), std::string::npos) << n.label;
  EXPECT_FALSE(access_node(driver_.ui(), "checkbox", "Save the password in the system keyring")->enabled);
  EXPECT_TRUE(shows("text", "No secret service (Cannot create an item in a locked collection): passwords are not saved "
                            "and are asked each session."));
}

TEST_F(AccountManagerFrames, OpeningChoosesTheAccountAndReopeningOnlyReloads) {
  StoredAccount ssh = ftp_account("s", "Shell");
  ssh.console = ConsoleKind::Ssh;
  // The shell account comes first on purpose, so that picking simply the first entry would give
  // the wrong answer.
  store({ssh, ftp_account("f", "Files")});
  open_account_manager(app_);
  // With no id given, the first file-transfer account is chosen.
  EXPECT_EQ(form().edited_account_id, "f");
  form().edited.account.label = "Edited";
  // While the manager is open, the id asked for is ignored, since following it would throw away
  // the edited label.
  open_account_manager(app_, "s");
  EXPECT_EQ(form().edited_account_id, "f");
  EXPECT_EQ(form().edited.account.label, "Edited");
  remote().account_manager.reset();
  // The last argument asks for a console account, so "s" is chosen this time.
  open_account_manager(app_, std::nullopt, true);
  EXPECT_EQ(form().edited_account_id, "s");
  // With nothing to choose from, the same call gives a blank SSH session account, with the cursor
  // in its label.
  store({});
  remote().account_manager.reset();
  open_account_manager(app_, std::nullopt, true);
  EXPECT_FALSE(form().edited_account_id);
  EXPECT_EQ(connection_kind(form().edited), ssh_session_kind);
  EXPECT_TRUE(form().focus_label);
}

TEST_F(AccountManagerFrames, SwitchingAModifiedFormAsksFirst) {
  store({ftp_account("a", "Alpha"), ftp_account("b", "Beta"), ftp_account("c", "Gamma")});
  struct Case {
    Unsaved answer;
    bool host_valid;
    const char* edited_after;
    const char* stored_label_of_a;
  };
  // The last case is the failing one: Save with an empty host is refused, so the form stays on "a"
  // with an error, the stored label is still "Alpha", and the held switch is dropped and not tried
  // again later.
  for (const Case c : {Case{Unsaved::Cancel, true, "a", "Alpha"}, Case{Unsaved::DontSave, true, "c", "Alpha"},
                       Case{Unsaved::Save, true, "c", "Changed"}, Case{Unsaved::Save, false, "a", "Alpha"}}) {
    remote().account_manager.reset();
    store({ftp_account("a", "Alpha"), ftp_account("b", "Beta"), ftp_account("c", "Gamma")});
    open_account_manager(app_, "a");
    form().edited.account.label = "Changed";
    if (!c.host_valid) form().edited.account.host = "";
    click("list-item", "Beta");
    // A modified form holds the switch back in pending_action until the prompt is answered.
    ASSERT_TRUE(manager().pending_action);
    EXPECT_TRUE(shows("button", "Don't Save"));
    // A second request replaces the held one.
    request(ManagerAction{ManagerAction::SelectAccount{"c"}});
    answer_unsaved(c.answer);
    EXPECT_FALSE(manager().pending_action);
    EXPECT_EQ(form().edited_account_id, c.edited_after);
    EXPECT_EQ(remote().account_file.accounts.front().account.label, c.stored_label_of_a);
    EXPECT_EQ(form().error.has_value(), !c.host_valid);
  }
  // Closing while modified asks too; Don't Save closes.
  form().edited.account.label = "Again";
  // The last case left the form on "a" with an empty host. Closing is held like a switch, and
  // Don't Save goes through without checking the form.
  request(ManagerAction{ManagerAction::CloseManager{}});
  ASSERT_TRUE(remote().account_manager);
  answer_unsaved(Unsaved::DontSave);
  EXPECT_FALSE(remote().account_manager);
}

TEST_F(AccountManagerFrames, EscapeAnswersCancelToEitherPrompt) {
  store({ftp_account("a", "Alpha"), ftp_account("b", "Beta")});
  open_account_manager(app_, "a");
  form().edited.account.label = "Changed";
  click("list-item", "Beta");
  ASSERT_TRUE(manager().pending_action);
  // The key is pressed in one frame and released in the next, so that it isn't still held down
  // when the second prompt is tried.
  frame({brisa::ui::KeyEvent{brisa::ui::ToolkitKey::Escape, std::nullopt, true, false, {}}});
  frame({brisa::ui::KeyEvent{brisa::ui::ToolkitKey::Escape, std::nullopt, false, false, {}}});
  // Cancel drops the held switch and keeps both the account and its edited label.
  EXPECT_FALSE(manager().pending_action);
  EXPECT_EQ(form().edited_account_id, "a");
  EXPECT_EQ(form().edited.account.label, "Changed");
  // Opened through the state, as only the answer to the prompt matters here.
  manager().remove_prompt_open = true;
  frame({brisa::ui::KeyEvent{brisa::ui::ToolkitKey::Escape, std::nullopt, true, false, {}}});
  EXPECT_FALSE(manager().remove_prompt_open);
  EXPECT_EQ(remote().account_file.accounts.size(), 2u);
}

TEST_F(AccountManagerFrames, SaveMakesTheFirstAccountTheDefaultAndKeepsPasswordsOutOfTheFile) {
  open_account_manager(app_);
  form().edited.account.host = "ftp.example.org";
  form().edited.account.label = "First";
  form().password_text = "s3cret";
  click("button", "Save");
  ASSERT_EQ(remote().account_file.accounts.size(), 1u);
  // The id was made for the new form and is the key for the default, the session password and the
  // edited account alike.
  const std::string id = remote().account_file.accounts.front().account.id;
  EXPECT_EQ(remote().account_file.default_id, id);
  EXPECT_EQ(remote().session_passwords[id], "s3cret");
  EXPECT_EQ(form().edited_account_id, id);
  // Saving makes the stored account the form's new starting point, so leaving it raises no
  // question.
  EXPECT_FALSE(form_is_modified(form()));
  // Saving the password was never ticked, so it is kept for this session only and must not reach
  // the file.
  EXPECT_EQ(read_text(dir_ / "remote-accounts.json").find("s3cret"), std::string::npos);
  // The star marks the default account and is part of the entry's label, so a click by label has
  // to include it.
  EXPECT_TRUE(shows("list-item", "First \u2605"));

  click("button", "Add");
  click("menu-item", "SFTP (SSH file transfer and shell)");
  EXPECT_EQ(connection_kind(form().edited), 4);
  EXPECT_FALSE(form().edited_account_id);
  // An unsaved account is listed as well, with "(new)" after its name; an empty label shows as
  // "(new account)".
  EXPECT_TRUE(shows("list-item", "(new account) (new)"));
  form().edited.account.host = "sftp.example.org";
  click("button", "Save");
  EXPECT_EQ(remote().account_file.accounts.size(), 2u);
  // Only the first account becomes the default by itself; saving a second one leaves the choice
  // alone.
  EXPECT_EQ(remote().account_file.default_id, id);
}

TEST_F(AccountManagerFrames, MakeDefaultIsOffForTheDefaultAndForANewAccount) {
  store({ftp_account("a", "Alpha"), ftp_account("b", "Beta")});
  remote().account_file.default_id = "a";
  open_account_manager(app_, "a");
  frame();
  EXPECT_FALSE(access_node(driver_.ui(), "button", "Make Default")->enabled);
  // Beta isn't the default, so its label has no star.
  click("list-item", "Beta");
  EXPECT_TRUE(access_node(driver_.ui(), "button", "Make Default")->enabled);
  click("button", "Make Default");
  EXPECT_EQ(remote().account_file.default_id, "b");
  // The new default is written to the file at once, without a Save.
  EXPECT_NE(read_text(dir_ / "remote-accounts.json").find("\"default_id\": \"b\""), std::string::npos);
  // An account that isn't in the store yet can't be made default, duplicated or removed, so all
  // three buttons are off.
  request(ManagerAction{ManagerAction::NewAccount{0}});
  frame();
  frame();
  for (const char* label : {"Make Default", "Duplicate", "Remove\u2026"})
    EXPECT_FALSE(access_node(driver_.ui(), "button", label)->enabled) << label;
}

TEST_F(AccountManagerFrames, DuplicateNeedsACleanFormAndGivesAnUnsavedCopy) {
  store({ftp_account("a", "Alpha")});
  open_account_manager(app_, "a");
  form().edited.account.user = "someone";
  // With changes in the form the click only sets a status message, and the edited account stays.
  click("button", "Duplicate");
  EXPECT_EQ(status(), "Save or revert the changes before duplicating");
  EXPECT_EQ(form().edited_account_id, "a");
  click("button", "Revert");
  // Revert goes back to the stored account, whose user is empty.
  EXPECT_EQ(form().edited.account.user, "");
  click("button", "Duplicate");
  EXPECT_FALSE(form().edited_account_id);
  // The copy needs an id of its own, or saving it would overwrite the original.
  EXPECT_NE(form().edited.account.id, "a");
  // A copy counts as modified from the start, so leaving it asks before it is lost.
  EXPECT_TRUE(form_is_modified(form()));
  EXPECT_TRUE(shows("list-item", "Alpha (copy) (new)"));
  EXPECT_EQ(remote().account_file.accounts.size(), 1u);
}

TEST_F(AccountManagerFrames, RemoveLeavesABlankAccountAndFreesThePanelAndTheConsole) {
  StoredAccount only = ftp_account("a", "Alpha");
  store({only});
  // The account is in use everywhere it can be: in the panel with one listed entry, in the
  // console, and with a session password. Removing it must clear each of these, or they would
  // refer to an account that is gone.
  remote().browser_account_id = "a";
  remote().console_account_id = "a";
  remote().session_passwords["a"] = "pw";
  replace_remote_entries(remote(), {remote::RemoteEntry{}});
  open_account_manager(app_, "a");
  click("button", "Remove\u2026");
  EXPECT_TRUE(manager().remove_prompt_open);
  // The answer is handed over as an intent, just as the prompt's own button would do it.
  ManagerIntents confirm;
  confirm.remove_answer = PromptAnswer::Confirm;
  carry_out_manager_intents(app_, confirm);
  EXPECT_FALSE(manager().remove_prompt_open);
  EXPECT_TRUE(remote().account_file.accounts.empty());
  EXPECT_FALSE(remote().browser_account_id);
  EXPECT_FALSE(remote().console_account_id);
  EXPECT_TRUE(remote().entries.empty());
  EXPECT_FALSE(remote().session_passwords.contains("a"));
  // No account is left to select, so the form falls back to a blank one of kind 0.
  EXPECT_FALSE(form().edited_account_id);
  EXPECT_EQ(connection_kind(form().edited), 0);
  // A new, unsaved account: just another blank one, and the store is untouched.
  const std::string first_blank = form().edited.account.id;
  form().edited.account.label = "typed";
  // The form holds an unsaved account now, so the same answer only replaces it and has nothing to
  // take from the store.
  carry_out_manager_intents(app_, confirm);
  EXPECT_EQ(form().edited.account.label, "");
  EXPECT_TRUE(remote().account_file.accounts.empty());
  // Cancel keeps everything.
  store({only});
  request(ManagerAction{ManagerAction::SelectAccount{"a"}});
  manager().remove_prompt_open = true;
  ManagerIntents cancel;
  cancel.remove_answer = PromptAnswer::Cancel;
  carry_out_manager_intents(app_, cancel);
  EXPECT_EQ(remote().account_file.accounts.size(), 1u);
  EXPECT_FALSE(manager().remove_prompt_open);
}

TEST_F(AccountManagerFrames, TestConnectionChecksFirstAndLeavesConsoleAccountsAlone) {
  StoredAccount telnet = ftp_account("t", "Telnet");
  telnet.console = ConsoleKind::Telnet;
  store({telnet});
  open_account_manager(app_, "t");
  click("button", "Test Connection");
  // This is a hint and not a failure: the form passed its checks, but a console account is not
  // tried from here.
  EXPECT_FALSE(manager().test_failed);
  EXPECT_EQ(manager().test_result, "Session accounts are tested by connecting in the SSH/Telnet console.");
  EXPECT_TRUE(remote().connections.empty());
  struct Case {
    const char* port;
    const char* host;
  };
  // Each case breaks one rule. 70000 is above the highest port, 65535, while the host is fine; an
  // empty port stands for the default, so there only the empty host is wrong. The account is still
  // Telnet, which shows that the checks run before the console hint.
  for (const Case c : {Case{"70000", "h"}, Case{"", ""}}) {
    form().port_text = c.port;
    form().edited.account.host = c.host;
    click("button", "Test Connection");
    EXPECT_TRUE(manager().test_failed) << c.port;
    EXPECT_TRUE(manager().test_result && !manager().test_result->empty());
    // A form that fails its checks must not start a connection.
    EXPECT_TRUE(remote().connections.empty());
  }
}

}  // namespace
}  // namespace penwright::remote_ui
