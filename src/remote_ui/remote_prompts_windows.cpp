// The remote windows of each frame in their order, the Save to FTP prompt, and the answers of the
// remote features' file dialogs.
#include <imgui.h>

#include <algorithm>
#include <system_error>

#include <brisa-ui/string_field.hpp>
#include <brisa-ui/ui.hpp>
#include <fmt/format.h>

#include "app/app.hpp"
#include "app/app_ops.hpp"
#include "app/editor_focus.hpp"
#include "app/document_entry.hpp"
#include "remote_ui/account_manager.hpp"
#include "remote_ui/account_rules.hpp"
#include "remote_ui/account_store.hpp"
#include "remote_ui/prompt_parts.hpp"
#include "remote_ui/remote_documents.hpp"
#include "remote_ui/remote_panel.hpp"
#include "remote_ui/remote_prompts.hpp"
#include "remote_ui/session_worker.hpp"
#include "remote_ui/transfers_window.hpp"
#include "remote_ui/unicode_text.hpp"
#include "view/theme_ui.hpp"

namespace penwright::remote_ui {
namespace {

namespace fs = std::filesystem;

// Read from the frame's input, and left there for the widgets.
bool escape_in_frame(brisa::ui::Ui& ui) {
  return std::ranges::any_of(ui.input().raw, [](const brisa::ui::Event& e) {
    const auto* key = std::get_if<brisa::ui::KeyEvent>(&e);
    // The release of the key arrives as a KeyEvent as well, so without the pressed test one stroke
    // could count in two frames.
    return key && key->pressed && key->key == brisa::ui::ToolkitKey::Escape;
  });
}

void path_field(const char* id, const char* hint, std::string& text, float width) {
  ImGui::SetNextItemWidth(width);
  ImGui::InputTextWithHint(id, hint, text.data(), text.capacity() + 1, ImGuiInputTextFlags_CallbackResize,
                           brisa::ui::grow_string, &text);
}

void save_to_account_combo(const RemoteUiState& remote, SaveToPrompt& prompt) {
  const auto& accounts = remote.account_file.accounts;
  // Null when nothing is chosen yet and also when the chosen account is no longer in the list;
  // both show the "Choose an account" text, as does a console account.
  const StoredAccount* chosen = prompt.account_id ? find_stored_account(accounts, *prompt.account_id) : nullptr;
  const std::string shown = chosen && !chosen->console ? account_display_name(chosen->account) : "Choose an account";
  ImGui::SetNextItemWidth(240);
  // EndCombo belongs only to a BeginCombo that returned true, so a closed combo leaves here.
  if (!ImGui::BeginCombo("##save-to-account", shown.c_str())) return;
  for (const StoredAccount& stored : accounts) {
    if (stored.console) continue;
    // The account id keeps the entries apart for ImGui, which would otherwise confuse two accounts
    // with the same display name.
    ImGui::PushID(stored.account.id.c_str());
    if (ImGui::Selectable(account_display_name(stored.account).c_str(), prompt.account_id == stored.account.id))
      prompt.account_id = stored.account.id;
    ImGui::PopID();
  }
  ImGui::EndCombo();
}

// Upload of the prompt's document; false (with the error text set) when the prompt must stay.
bool confirm_save_to(app::App& app, SaveToPrompt& prompt) {
  const auto& accounts = app.remote->account_file.accounts;
  const StoredAccount* account = prompt.account_id ? find_stored_account(accounts, *prompt.account_id) : nullptr;
  // Checked again on confirming, because the Account Manager can be opened from this prompt and
  // the list may have changed since the choice.
  if (!account || account->console) {
    prompt.error = "Choose an account";
    return false;
  }
  const std::string path(trimmed(prompt.destination));
  // all_of holds for an empty range, so this one test refuses "", "/" and "//" alike, while
  // "/a.txt" passes.
  if (std::ranges::all_of(path, [](char c) { return c == '/'; })) {
    prompt.error = "Enter the remote path including the file name";
    return false;
  }
  std::optional<RemoteStamp> expected;
  bool new_file = true;
  // Decides whether this is a save back to where the document came from. With an origin of
  // /x/a.txt on the same account, that path passes the recorded stamp and new_file false;
  // /x/b.txt, another account or a document no longer open passes no stamp and new_file true.
  if (auto it = app.documents->find(prompt.document_id); it != app.documents->end() && it->second.remote_origin) {
    const RemoteOrigin& origin = *it->second.remote_origin;
    if (origin.account_id == account->account.id && origin.remote_path == path) {
      expected = origin.stamp;
      new_file = false;
    }
  }
  const StoredAccount copy = *account;
  upload_active_document(app, prompt.document_id, copy, path, expected, new_file);
  // True means that the upload was handed over, not that it has finished; the prompt can go.
  return true;
}

// Adds at most one item. A skipped path gets its own message, and the caller goes on with the
// rest.
void queue_upload(app::App& app, std::vector<ReplaceItem>& items, const fs::path& path) {
  RemoteUiState& remote = *app.remote;
  const std::string name = path.filename().string();
  // A path that ends in a separator has no file name and is dropped without a message.
  if (name.empty()) return;
  std::error_code ec;
  // The overload with an error code does not throw: a path that cannot be examined is not taken
  // for a folder and stays in the queue.
  if (fs::symlink_status(path, ec).type() == fs::file_type::directory)
    return app::problem(app, fmt::format("Skipped {}: folders are not uploaded", name));
  const auto listed = std::ranges::find(remote.entries, name, &remote::RemoteEntry::name);
  if (listed != remote.entries.end() && is_folder_like(*listed))
    return app::problem(app, fmt::format("Skipped {}: a folder of that name is on the server", name));
  // The exists flag comes from the panel's listing of the current folder, the same folder the
  // remote path is built from. It decides whether the user is asked, and later goes along with the
  // request.
  items.push_back({path, join_remote_path(remote.current_folder, name), name, listed != remote.entries.end()});
}

void upload_files(app::App& app, const std::vector<fs::path>& paths) {
  RemoteUiState& remote = *app.remote;
  if (!remote.browser_connection) return app::problem(app, "Connect to an account first");
  std::vector<ReplaceItem> items;
  for (const fs::path& path : paths) queue_upload(app, items, path);
  // Each path was skipped, so there is nothing to ask or send and the transfers window stays as it
  // was.
  if (items.empty()) return;
  // Nothing goes before the answer: a Cancel leaves every file on the server as it is.
  if (std::ranges::any_of(items, &ReplaceItem::exists)) {
    // The whole batch waits, new files included, together with the folder and connection it was
    // made for; answer_replace sends nothing if that connection has changed by then.
    remote.replace_prompt = ReplacePrompt{std::move(items), {remote.current_folder, remote.browser_connection}};
    return;
  }
  for (const ReplaceItem& item : items) send_upload(remote, *remote.browser_connection, item);
  remote.transfers_window_open = true;
}

void download_to(app::App& app, const fs::path& folder) {
  RemoteUiState& remote = *app.remote;
  // Taking the names out leaves the list empty, so another answer cannot download them a second
  // time.
  const std::vector<std::string> names = std::exchange(remote.pending_download_names, {});
  const PromptPlace place = std::exchange(remote.pending_download_place, std::nullopt)
                                .value_or(PromptPlace{remote.current_folder, remote.browser_connection});
  // Browsing on, or another account, while the folder was chosen: the names are no longer there.
  if (!remote.browser_connection || place.connection != remote.browser_connection) return;
  for (const std::string& name : names) {
    // The name comes from the server and is about to be joined to a local folder, where an
    // absolute name would replace the folder and ".." would climb out of it. Only this name is
    // skipped; the others go on.
    if (!safe_local_name(name)) {
      app::problem(app, fmt::format("Skipped {}: the name is not safe to create locally", name));
      continue;
    }
    auto [id, cancel] = add_transfer(remote, fmt::format("Download {}", name), false);
    // The remote path uses the folder kept with the names, not the one now shown: chosen in /a,
    // they are still fetched from /a when the panel has moved to /b on the same connection.
    send_remote_request(remote, *remote.browser_connection,
                        RemoteRequest{RemoteRequest::Download{join_remote_path(place.folder, name), folder / name,
                                                              cancel, id}});
  }
  remote.transfers_window_open = true;
}

void draw_save_to_prompt(app::App& app, brisa::ui::Ui& ui, bool escape) {
  RemoteUiState& remote = *app.remote;
  if (!remote.save_to_prompt) return;
  SaveToPrompt& prompt = *remote.save_to_prompt;
  // The two buttons' results are only noted while the window is being built and acted on after
  // End, so the Account Manager is not opened in the middle of this window.
  bool accounts = false;
  PromptAnswer answer = PromptAnswer::None;
  ImGui::SetNextWindowSize(ImVec2(460, 0));
  if (prompt_window("Save to FTP")) {
    app::describe_floating_window(ui, "Save to FTP");
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 8));
    if (ImGui::BeginTable("save-to", 2)) {
      ImGui::TableNextColumn();
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted("Account");
      ImGui::TableNextColumn();
      save_to_account_combo(remote, prompt);
      ImGui::SameLine();
      accounts = ImGui::Button("Accounts\u2026");
      ImGui::TableNextColumn();
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted("Remote path");
      ImGui::TableNextColumn();
      path_field("##save-to-path", "/folder/file.txt", prompt.destination, 320);
      ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    if (prompt.error) {
      ImGui::PushStyleColor(ImGuiCol_Text, view::to_imgui_colour(view::active_palette().error_text));
      // The text goes through "%s" so that a percent sign in it is not read as a format.
      ImGui::TextWrapped("%s", prompt.error->c_str());
      ImGui::PopStyleColor();
    }
    answer = prompt_buttons(escape, "Upload", 80, false);
  }
  ImGui::End();
  // Comes before the resets below, because prompt refers into the slot they empty.
  if (accounts) open_account_manager(app, prompt.account_id);
  if (answer == PromptAnswer::Cancel) remote.save_to_prompt.reset();
  if (answer == PromptAnswer::Confirm) {
    // The prompt is taken out before the upload starts, so a slot filled during that call is kept.
    // On a refusal it is put back with its error and typed path, and the next frame shows both.
    SaveToPrompt taken = std::move(*remote.save_to_prompt);
    remote.save_to_prompt.reset();
    if (!confirm_save_to(app, taken)) remote.save_to_prompt = std::move(taken);
  }
}

}  // namespace

void show_remote_windows(app::App& app, brisa::ui::Ui& ui) {
  RemoteUiState& remote = *app.remote;
  // Read once, and the same value goes to each window below except the transfers window, so they
  // agree on whether Escape was pressed in this frame.
  const bool escape = escape_in_frame(ui);
  show_account_manager(app, ui, escape);
  if (remote.transfers_window_open) show_transfers_window(ui, remote);
  draw_save_to_prompt(app, ui, escape);
  draw_file_prompts(app, ui, escape);
  draw_connection_prompt(app, ui, escape);
}

bool remote_pick_keeps_keyboard(const app::App& app, app::RemotePick pick) {
  return (pick == app::RemotePick::KeyFile || pick == app::RemotePick::LocalFolder) && app.remote->account_manager;
}

// Upload Files uses the whole list; the other picks use only its first path. The first two cases
// return from the switch, and the form's two break out of it to the code below.
void apply_remote_dialog_result(app::App& app, app::RemotePick pick, const std::vector<fs::path>& paths) {
  if (paths.empty()) return;
  switch (pick) {
    case app::RemotePick::DownloadTo: return download_to(app, paths.front());
    case app::RemotePick::UploadFiles: return upload_files(app, paths);
    case app::RemotePick::KeyFile:
    case app::RemotePick::LocalFolder: break;
  }
  // The account form's picks: into the open Account Manager, else dropped.
  if (!app.remote->account_manager) return;
  AccountForm& form = app.remote->account_manager->form;
  const std::string text = paths.front().string();
  if (pick == app::RemotePick::LocalFolder) {
    form.edited.account.initial_local_dir = text;
    return;
  }
  // Replaces whatever way of signing in the form held before, so picking a key file also selects
  // it. The field's text is set alongside, so that the form shows the path the account now uses.
  form.edited.account.auth = remote::Auth::KeyFile{text};
  form.key_file_text = text;
}

}  // namespace penwright::remote_ui
