// The account form's state: the account under edit and the texts of its fields.
#pragma once

#include <optional>
#include <string>

#include "remote_ui/account_file.hpp"

namespace penwright::remote_ui {

// The account under edit; the texts become numbers and paths only through account_from_form.
struct AccountForm {
  StoredAccount saved;  // what the form produced when it was built
  StoredAccount edited;
  std::string port_text;
  std::string key_file_text;
  std::string proxy_port_text;
  std::string password_text;  // typed, masked; never stored in the account
  std::optional<std::string> edited_account_id;  // absent: a new account
  std::optional<std::string> error;  // why the last save failed
  bool focus_label = false;  // the Label field takes the keyboard on the next frame
};

}  // namespace penwright::remote_ui
