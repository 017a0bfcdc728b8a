// The remote windows drawn last of all windows: the Uploads/Downloads window, then the prompts of
// the Remote Files panel and Save to FTP; and the answers of the remote features' file dialogs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/dialog_purpose.hpp"
#include "remote_ui/remote_state.hpp"
#include "view/theme.hpp"

namespace brisa::ui {
class Ui;
}
namespace penwright::app {
struct App;
}

namespace penwright::remote_ui {

void show_remote_windows(app::App& app, brisa::ui::Ui& ui);

// Download To, Upload Files and the account form's two picks; an empty list changes nothing.
void apply_remote_dialog_result(app::App& app, app::RemotePick pick, const std::vector<std::filesystem::path>& paths);
// The account form's picks answered while the Account Manager is open: its window keeps the keyboard.
bool remote_pick_keeps_keyboard(const app::App& app, app::RemotePick pick);

// The panel's prompts open on the folder and the Browser connection of this moment.
void open_delete_prompt(RemoteUiState& remote, const std::vector<std::pair<std::string, bool>>& entries);
void open_rename_prompt(RemoteUiState& remote, const std::string& name);
void open_new_folder_prompt(RemoteUiState& remote);

// What a confirmed prompt does; each sends nothing when the Browser connection is no longer the
// one the prompt opened on.
void confirm_delete(app::App& app, const DeletePrompt& prompt);
void confirm_rename(app::App& app, const RenamePrompt& prompt);
void confirm_new_folder(app::App& app, const NewFolderPrompt& prompt);
void answer_replace(app::App& app, const ReplacePrompt& prompt, bool replace);

// "{} already exists in {} on the server. Replace it?", or the count and the first eight names.
std::string replace_question(const ReplacePrompt& prompt);
// One name, or "{} items ({}{})" with the first eight names.
std::string delete_subject(const DeletePrompt& prompt);

// A prompt's wrapped line, in a colour of the theme when given.
void prompt_text(brisa::ui::Ui& ui, const std::string& text, std::optional<view::Rgba> colour = std::nullopt);
// Delete, Rename, New Folder and Replace Files, each while its slot is filled.
void draw_file_prompts(app::App& app, brisa::ui::Ui& ui, bool escape);
// The first connection prompt whose slot is filled, alone.
void draw_connection_prompt(app::App& app, brisa::ui::Ui& ui, bool escape);
void draw_file_prompts(app::App& app, brisa::ui::Ui& ui, bool escape);
// A running "Upload {}" row and its request on `connection`; an existing file is replaced only
// when the item says so.
void send_upload(RemoteUiState& remote, std::uint64_t connection, const ReplaceItem& item);

}  // namespace penwright::remote_ui
