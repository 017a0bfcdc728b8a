// The Account Manager window: the stored accounts, the account form of the chosen one, and what its
// buttons and prompts do to the store, the secret service and the open connections.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote_ui/account_file.hpp"
#include "remote_ui/account_form.hpp"
#include "remote_ui/prompt_parts.hpp"
#include "remote_ui/remote_windows.hpp"

namespace brisa::ui {
class Ui;
}
namespace penwright::app {
struct App;
}

namespace penwright::remote_ui {

// [SECTION] Connection kinds, numbered as the form numbers them

inline constexpr std::uint8_t connection_kind_count = 7;
inline constexpr std::uint8_t ssh_session_kind = 5;
inline constexpr std::uint8_t telnet_session_kind = 6;
extern const std::array<const char*, connection_kind_count> connection_kind_labels;
std::uint8_t connection_kind(const StoredAccount& account);
// The protocol and console kind of the kinds table; any other kind value gives kind 1's protocol.
void set_connection_kind(StoredAccount& account, std::uint8_t kind);
// A blank account of the kind with a fresh id, not editing any stored account.
AccountForm new_account_form(const std::vector<StoredAccount>& accounts, std::uint8_t kind);

// [SECTION] The form

// The last widget told to assistive technology (and to the frame tests) by role and label.
void describe_last(brisa::ui::Ui& ui, std::string role, std::string_view label, std::string value, bool enabled);

// What the form asked of the window this frame.
struct AccountFormRequests {
  bool key_file = false;
  bool local_folder = false;
};
void show_account_form(brisa::ui::Ui& ui, AccountForm& form, bool passwords_storable, const std::optional<std::string>& refusal_reason,
                       AccountFormRequests& requests);

// [SECTION] The window

// What the user did in the window this frame, carried out after it is drawn.
struct ManagerIntents {
  std::optional<ManagerAction> action;  // a row click, an Add choice or the close button
  AccountFormRequests form;
  bool save = false;
  bool revert = false;
  bool duplicate = false;
  bool make_default = false;
  bool test = false;
  std::optional<PromptAnswer> remove_answer;
  enum class Unsaved : std::uint8_t { None, Cancel, DontSave, Save } unsaved = Unsaved::None;
};
// Draws the window and its two prompts while `account_manager` is present.
ManagerIntents draw_account_manager(app::App& app, brisa::ui::Ui& ui, bool escape);

// [SECTION] What it does

// Reloads the store; opens the window when it is closed, on the preselected account when stored.
void open_account_manager(app::App& app, std::optional<std::string> preselect = std::nullopt, bool console_mode = false);
void show_account_manager(app::App& app, brisa::ui::Ui& ui, bool escape);
void carry_out_manager_intents(app::App& app, ManagerIntents intents);
void apply_manager_action(app::App& app, const ManagerAction& action);
// False when the window is closed or the account is not valid (the form shows why).
bool save_account_form(app::App& app);
void remove_edited_account(app::App& app);
void test_account_connection(app::App& app);
void duplicate_edited_account(app::App& app);

}  // namespace penwright::remote_ui
