// The connection prompts, at most one a frame in their order: Unknown Host Key, Host Key Changed,
// Password or Key Passphrase, Remote File Changed or File Exists, and the error details.
#include <imgui.h>

#include <brisa-ui/string_field.hpp>
#include <brisa-ui/ui.hpp>
#include <fmt/format.h>

#include "app/app.hpp"
#include "app/app_ops.hpp"
#include "app/editor_focus.hpp"
#include "remote_ui/account_rules.hpp"
#include "remote_ui/events.hpp"
#include "remote_ui/prompt_parts.hpp"
#include "remote_ui/remote_documents.hpp"
#include "remote_ui/remote_listing.hpp"
#include "remote_ui/remote_prompts.hpp"
#include "remote_ui/secret_store.hpp"
#include "remote_ui/session_worker.hpp"
#include "settings/store.hpp"
#include "view/fonts_ui.hpp"
#include "view/theme_ui.hpp"

namespace penwright::remote_ui {
namespace {

// The generic lambda compiles only while each alternative of request.kind has a StoredAccount
// named account. The spelled-out return type keeps the result a reference into the request instead
// of a copy, so it must not be used once the request has been moved from.
const StoredAccount& prompt_account(const ConnectRequest& request) {
  return std::visit([](const auto& r) -> const StoredAccount& { return r.account; }, request.kind);
}

void note(brisa::ui::Ui& ui, const std::string& text, view::Rgba colour) {
  ImGui::PushFont(view::fonts::note());
  prompt_text(ui, text, colour);
  ImGui::PopFont();
}

// 12 points of space, a separator and "OK" at the right; true when OK or Escape.
bool ok_button(bool escape) {
  ImGui::Dummy(ImVec2(0, 12));
  ImGui::Separator();
  const float right = ImGui::GetWindowContentRegionMax().x;
  // The button is 80 wide, so its left edge goes 80 before the right end of the content: with that
  // end at 440 it starts at 360. The max keeps it from sliding left of the cursor in a narrow
  // window.
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - 80));
  // The button stands left of the || so that it is still drawn in a frame where Escape has already
  // settled the answer.
  return min_width_button("OK", 80) || escape;
}

// Draws and returns the answer without acting on it; draw_connection_prompt empties the slot and
// either connects with this fingerprint or reports the refusal.
PromptAnswer host_key_prompt(brisa::ui::Ui& ui, const HostKeyPrompt& p, bool escape) {
  const view::ThemePalette& palette = view::active_palette();
  prompt_text(ui, fmt::format("The authenticity of {}:{} cannot be established: this server is not in your known hosts.", p.host,
                          p.port));
  ImGui::Dummy(ImVec2(0, 6));
  ImGui::PushFont(view::fonts::caption());
  prompt_text(ui, fmt::format("{} key fingerprint", p.key_type), palette.weak_text);
  ImGui::PopFont();
  ImGui::PushFont(view::fonts::semibold());
  prompt_text(ui, p.fingerprint);
  ImGui::PopFont();
  ImGui::Dummy(ImVec2(0, 6));
  ImGui::PushFont(view::fonts::caption());
  prompt_text(ui,
              "Compare it with the fingerprint your server administrator gave you. Accepting stores the key; a different key "
          "later blocks the connection.",
          palette.weak_text);
  ImGui::PopFont();
  // The last argument is where password_prompt hands in its Enter flag. There is no text field
  // here, so accepting a key takes the button.
  return prompt_buttons(escape, "Accept and Connect", 150, false);
}

// Returns a bool because there is nothing to choose: OK and Escape both just dismiss the text, and
// no path from here goes on to connect.
bool host_key_changed(app::App& app, brisa::ui::Ui& ui, const std::string& text, bool escape) {
  const view::ThemePalette& palette = view::active_palette();
  ImGui::PushFont(view::fonts::semibold());
  prompt_text(ui, "The connection was refused.", palette.error_text);
  ImGui::PopFont();
  ImGui::Dummy(ImVec2(0, 6));
  prompt_text(ui, text);
  ImGui::Dummy(ImVec2(0, 6));
  ImGui::PushFont(view::fonts::caption());
  prompt_text(ui,
              "If the server's key really changed, check with its administrator and then remove its line from the known hosts "
          "file:",
          palette.weak_text);
  // The result holds either a path or an error text, and whichever it is gets shown in the same
  // place, so the sentence above it is still followed by something when no path can be given.
  const auto path = known_hosts_path(settings::settings_folder(*app.settings));
  prompt_text(ui, path ? path->string() : path.error());
  ImGui::PopFont();
  return ok_button(escape);
}

// The prompt is taken by mutable reference because the field and the checkbox write straight into
// the slot; a copy would lose the typed text between frames.
PromptAnswer password_prompt(const app::App& app, brisa::ui::Ui& ui, PasswordPrompt& p, bool escape) {
  const view::ThemePalette& palette = view::active_palette();
  const remote::Account& account = prompt_account(p.request).account;
  if (p.message) {
    prompt_text(ui, *p.message, palette.error_text);
    ImGui::Dummy(ImVec2(0, 4));
  }
  prompt_text(ui, p.passphrase ? fmt::format("Enter the passphrase for the key file of {}.", account_display_name(account))
                           : fmt::format("Enter the password for {} on {}.", account.user.empty() ? "the user" : account.user,
                                         account.host));
  // Not in the frame the window appears: it is still being fitted and hidden, and takes no focus.
  // The focus lands a frame later: that frame is asked for, so that no typed key comes first.
  if (p.focus_request) {
    // The request outlives the appearing frame: frame 1 leaves it set and asks for a repaint,
    // frame 2 sets the focus, clears it and asks once more, and frame 3 skips the block. Clearing
    // it in frame 1 would leave the field without focus.
    if (!ImGui::IsWindowAppearing()) {
      ImGui::SetKeyboardFocusHere();
      p.focus_request = false;
    }
    ui.repaint().request_repaint();
  }
  ImGui::SetNextItemWidth(-FLT_MIN);
  // Masked: the field neither shows nor copies the text.
  ImGui::InputText("##remote-secret", p.typed.data(), p.typed.capacity() + 1,
                   ImGuiInputTextFlags_Password | ImGuiInputTextFlags_CallbackResize, brisa::ui::grow_string, &p.typed);
  ui.note_last_item();
  const auto pressed = [](ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false); };
  // A field is also deactivated by Tab or a click elsewhere, so the key press is what tells a
  // confirmation apart. The test looks at the last item, so no other widget may come between the
  // field and this line. The false ignores key repeat.
  const bool enter = ImGui::IsItemDeactivated() && (pressed(ImGuiKey_Enter) || pressed(ImGuiKey_KeyPadEnter));
  // A passphrase gets no choice of where it is kept: answer_password puts it in the session map
  // whatever the account's save setting is.
  if (!p.passphrase) {
    if (account.save_password && passwords_storable(*app.remote)) {
      ImGui::Checkbox("Save in the system keyring", &p.save_in_keyring);
    } else if (account.save_password) {
      note(ui, "No secret service is available: the password is kept for this session only.", palette.warning_text);
    } else {
      note(ui, "Kept for this session only (the account does not save passwords).", palette.weak_text);
    }
  }
  return prompt_buttons(escape, "Connect", 90, enter);
}

// Takes the prompt by value, already out of its slot, so that the request can be moved on at the
// end. The typed secret is put away first and the connection is tried afterwards; a cancel stores
// nothing.
void answer_password(app::App& app, PasswordPrompt p, bool confirmed) {
  RemoteUiState& remote = *app.remote;
  if (!confirmed) return report_by_connection_kind(app, p.request, "Cancelled");
  // This refers into p.request, so everything that uses the account has to come before the move in
  // the last line.
  const StoredAccount& account = prompt_account(p.request);
  // Keyed by account id, so a second answer for the same account replaces the first.
  if (p.passphrase) {
    remote.session_passphrases[account.account.id] = p.typed;
  } else {
    const auto* transfer = std::get_if<ConnectRequest::FileTransfer>(&p.request.kind);
    // A test started from the account form also gets the typed password back into the form's
    // field, provided the Account Manager is still open. For another kind of request get_if gives
    // null and the form is left alone.
    if (transfer && transfer->kind == ConnectionKind::Test && remote.account_manager)
      remote.account_manager->form.password_text = p.typed;
    if (p.save_in_keyring)
      remember_password(app, account, p.typed);
    else
      remote.session_passwords[account.account.id] = p.typed;
  }
  // The nullopt stands where an accepted host key passes its fingerprint: answering a password
  // accepts no key.
  connect_remote_browser(app, std::move(p.request), std::nullopt);
}

PromptAnswer conflict_prompt(brisa::ui::Ui& ui, const ConflictPrompt& p, bool escape) {
  prompt_text(ui, p.exists ? fmt::format("{} already exists on the server. Replace it?", p.remote_path)
                       : fmt::format("{} changed on the server since it was opened (its size or modification time "
                                     "differs). Overwrite the server's version with yours?",
                                     p.remote_path));
  return prompt_buttons(escape, p.exists ? "Replace" : "Overwrite", 96, false);
}

// The account is looked up again by its id, because the list may have changed while the prompt was
// open. An account that is gone ends like a cancel, with the same message and no upload.
void answer_conflict(app::App& app, const ConflictPrompt& p, bool confirmed) {
  const StoredAccount* account = find_stored_account(app.remote->account_file.accounts, p.account_id);
  if (!confirmed || !account) return app::information(app, "Not saved: the document keeps its changes");
  // The pointer leads into the account list, so the call gets a copy that does not depend on that
  // list staying as it is.
  const StoredAccount copy = *account;
  // The user has just agreed to replace what is there, so no expected stamp is passed and the file
  // is not declared new, unlike the first try in confirm_save_to.
  upload_active_document(app, p.document_id, copy, p.remote_path, std::nullopt, false);
}

}  // namespace

// Each filled slot returns after its own window, so a later one waits: with a host key prompt and
// a conflict both pending, the conflict is drawn only in a frame after the host key has been
// answered.
void draw_connection_prompt(app::App& app, brisa::ui::Ui& ui, bool escape) {
  RemoteUiState& remote = *app.remote;
  // Each empties its slot before its answer is carried out.
  const auto frame = [&](const char* title, float width, auto draw) {
    ImGui::SetNextWindowSize(ImVec2(width, 0));
    // Value-initialised: false for a bool and the zero enumerator for PromptAnswer. The tests for
    // None below count on None being that zero, since this is what comes back when the window's
    // contents are not drawn.
    auto answer = decltype(draw()){};
    if (prompt_window(title)) {
      app::describe_floating_window(ui, title);
      answer = draw();
    }
    // Outside the if, because ImGui wants an End for each Begin, whatever the Begin returned.
    ImGui::End();
    return answer;
  };
  if (remote.host_key_prompt) {
    const PromptAnswer answer = frame("Unknown Host Key", 460, [&] { return host_key_prompt(ui, *remote.host_key_prompt, escape); });
    if (answer == PromptAnswer::None) return;
    // Emptied first, so that a prompt raised while the answer is carried out finds a free slot;
    // clearing it afterwards would wipe that new prompt.
    HostKeyPrompt taken = std::move(*std::exchange(remote.host_key_prompt, std::nullopt));
    // The fingerprint handed on is the one that was on screen, which ties the acceptance to that
    // key.
    if (answer == PromptAnswer::Confirm)
      connect_remote_browser(app, std::move(taken.request), taken.fingerprint);
    else
      report_by_connection_kind(app, taken.request, "Host key not accepted");
    return;
  }
  if (remote.host_key_changed_text) {
    if (frame("Host Key Changed", 460, [&] { return host_key_changed(app, ui, *remote.host_key_changed_text, escape); }))
      remote.host_key_changed_text.reset();
    return;
  }
  if (remote.password_prompt) {
    const char* title = remote.password_prompt->passphrase ? "Key Passphrase" : "Password";
    const PromptAnswer answer = frame(title, 400, [&] { return password_prompt(app, ui, *remote.password_prompt, escape); });
    if (answer == PromptAnswer::None) return;
    PasswordPrompt taken = std::move(*std::exchange(remote.password_prompt, std::nullopt));
    answer_password(app, std::move(taken), answer == PromptAnswer::Confirm);
    return;
  }
  if (remote.conflict_prompt) {
    const char* title = remote.conflict_prompt->exists ? "File Exists" : "Remote File Changed";
    const PromptAnswer answer = frame(title, 440, [&] { return conflict_prompt(ui, *remote.conflict_prompt, escape); });
    if (answer == PromptAnswer::None) return;
    const ConflictPrompt taken = std::move(*std::exchange(remote.conflict_prompt, std::nullopt));
    answer_conflict(app, taken, answer == PromptAnswer::Confirm);
    return;
  }
  if (remote.error_details) {
    // Both names refer into the slot, and the title is used as a C string while the window is
    // drawn. The reset therefore waits until frame has returned.
    const auto& [title, line] = *remote.error_details;
    if (frame(title.c_str(), 440, [&] {
          prompt_text(ui, line);
          return ok_button(escape);
        }))
      remote.error_details.reset();
  }
}

}  // namespace penwright::remote_ui
