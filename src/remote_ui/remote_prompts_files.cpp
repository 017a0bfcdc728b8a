// The prompts of the Remote Files panel: Delete, Rename, New Folder and Replace Files. Each keeps the
// folder and the Browser connection it opened on, and acts there or not at all.
#include <imgui.h>

#include <algorithm>

#include <brisa-ui/string_field.hpp>
#include <brisa-ui/ui.hpp>
#include <fmt/format.h>

#include "app/app.hpp"
#include "app/app_ops.hpp"
#include "app/editor_focus.hpp"
#include "remote_ui/account_rules.hpp"
#include "remote_ui/prompt_parts.hpp"
#include "remote_ui/remote_listing.hpp"
#include "remote_ui/remote_prompts.hpp"
#include "remote_ui/session_worker.hpp"
#include "remote_ui/unicode_text.hpp"
#include "view/fonts_ui.hpp"
#include "view/theme_ui.hpp"

namespace penwright::remote_ui {
namespace {

// Copies folder and connection together, so that browsing on while a prompt is open does not
// change what the prompt refers to.
PromptPlace place_now(const RemoteUiState& remote) { return {remote.current_folder, remote.browser_connection}; }

// The connection the prompt opened on, while it is still the Browser connection.
std::optional<std::uint64_t> live_connection(const RemoteUiState& remote, const PromptPlace& place) {
  // The first test is needed because two empty optionals compare equal: a prompt opened without a
  // connection would otherwise match a panel without one. Opened on 7 with 7 still current gives
  // 7; with 9 current it gives nothing.
  if (!place.connection || remote.browser_connection != place.connection) return std::nullopt;
  return place.connection;
}

// The first eight names joined with ", ", and ", …" when there are more.
std::string first_eight(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < 8; ++i) text += (i ? ", " : "") + names[i];
  // Exactly eight names are listed in full without the ellipsis; it appears from the ninth on.
  if (names.size() > 8) text += ", \u2026";
  return text;
}

// A field on `text` as wide as the window; true when it lost the focus in a frame with Enter.
bool name_field(const char* id, const char* hint, std::string& text) {
  ImGui::SetNextItemWidth(-FLT_MIN);
  // ImGui writes into the string's own buffer. The size is the capacity plus one for the
  // terminator, and the resize callback makes the string grow when the typed name no longer fits.
  ImGui::InputTextWithHint(id, hint, text.data(), text.capacity() + 1, ImGuiInputTextFlags_CallbackResize,
                           brisa::ui::grow_string, &text);
  const auto pressed = [](ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false); };
  // Losing the focus through Tab or a click is not a confirmation, hence the test for Enter in the
  // same frame. The result belongs to the field just drawn, so nothing may be drawn in between.
  return ImGui::IsItemDeactivated() && (pressed(ImGuiKey_Enter) || pressed(ImGuiKey_KeyPadEnter));
}


}  // namespace

void prompt_text(brisa::ui::Ui& ui, const std::string& text, std::optional<view::Rgba> colour) {
  // The pop below tests the same condition, which keeps ImGui's style stack balanced for
  // everything drawn later.
  if (colour) ImGui::PushStyleColor(ImGuiCol_Text, view::to_imgui_colour(*colour));
  ImGui::PushTextWrapPos(0);
  // Unformatted, so a percent sign in a file name or a server's message is shown as it is and not
  // read as a format.
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  if (colour) ImGui::PopStyleColor();
  // The rectangle is that of the last item, so it has to be read before anything else is drawn.
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ui.describe({0, "text", text, "", true, {min.x, min.y, max.x, max.y}});
}

void open_delete_prompt(RemoteUiState& remote, const std::vector<std::pair<std::string, bool>>& entries) {
  // The full paths are built here from the same folder that place_now records. Browsing on before
  // the answer therefore does not redirect the deletion.
  DeletePrompt prompt{{}, place_now(remote)};
  for (const auto& [name, folder] : entries) prompt.items.push_back({name, join_remote_path(remote.current_folder, name), folder});
  remote.delete_prompt = std::move(prompt);
}

void open_rename_prompt(RemoteUiState& remote, const std::string& name) {
  // The name goes in twice: one copy stays as the old name, the other is what the field edits.
  // Confirming without typing finds them equal and sends nothing.
  remote.rename_prompt = RenamePrompt{name, name, place_now(remote)};
}

void open_new_folder_prompt(RemoteUiState& remote) { remote.new_folder_prompt = NewFolderPrompt{"", place_now(remote)}; }

// One request goes out per item, each with the path fixed at opening and its folder flag. When the
// connection has changed, the function leaves before the selection is touched.
void confirm_delete(app::App& app, const DeletePrompt& prompt) {
  RemoteUiState& remote = *app.remote;
  const auto connection = live_connection(remote, prompt.place);
  if (!connection) return;
  for (const DeleteItem& item : prompt.items)
    send_remote_request(remote, *connection, RemoteRequest{RemoteRequest::Delete{item.path, item.folder}});
  remote.selection.clear();
}

void confirm_rename(app::App& app, const RenamePrompt& prompt) {
  RemoteUiState& remote = *app.remote;
  // An unchanged name is a silent no-op. It is tested before the name check, so confirming a name
  // the server already uses cannot raise a complaint about it.
  if (trimmed(prompt.new_name) == prompt.old_name) return;
  // From here on the checked name is used, not the text as typed.
  auto name = check_remote_name(prompt.new_name);
  if (!name) return app::problem(app, std::move(name.error()));
  const auto connection = live_connection(remote, prompt.place);
  if (!connection) return;
  // Some FTP servers rename over an existing file unasked.
  if (remote.current_folder == prompt.place.folder &&
      std::ranges::any_of(remote.entries, [&](const remote::RemoteEntry& e) { return e.name == *name; }))
    return app::problem(app, fmt::format("Not renamed: {} already exists", *name));
  // Both paths use the prompt's folder, not the one now shown: opened in /a for x and confirmed as
  // y while the panel shows /b, this renames /a/x to /a/y. The listing holds only the current
  // folder, which is why the clash test above is limited to the case where both are the same.
  send_remote_request(remote, *connection,
                      RemoteRequest{RemoteRequest::Rename{join_remote_path(prompt.place.folder, prompt.old_name),
                                                          join_remote_path(prompt.place.folder, *name)}});
}

// A bad name is reported before the connection is looked at; a changed connection then ends
// without a message.
void confirm_new_folder(app::App& app, const NewFolderPrompt& prompt) {
  RemoteUiState& remote = *app.remote;
  auto name = check_remote_name(prompt.name);
  if (!name) return app::problem(app, std::move(name.error()));
  if (const auto connection = live_connection(remote, prompt.place))
    send_remote_request(remote, *connection,
                        RemoteRequest{RemoteRequest::CreateFolder{join_remote_path(prompt.place.folder, *name)}});
}

// The answer covers the whole batch. A refusal also holds back the files that would have replaced
// nothing, while a yes sends each item with its own exists flag.
void answer_replace(app::App& app, const ReplacePrompt& prompt, bool replace) {
  RemoteUiState& remote = *app.remote;
  if (!replace) return app::information(app, "Nothing was uploaded");
  const auto connection = live_connection(remote, prompt.place);
  if (!connection) return;
  for (const ReplaceItem& item : prompt.items) send_upload(remote, *connection, item);
  remote.transfers_window_open = true;
}

// Counts only the items that are already on the server. Of three files with only a.txt present in
// /docs, the question names a.txt alone; with a.txt and b.txt present it reads "2 files already
// exist in /docs on the server (a.txt, b.txt). Replace them?". upload_files opens the prompt only
// when at least one exists.
std::string replace_question(const ReplacePrompt& prompt) {
  std::vector<std::string> names;
  for (const ReplaceItem& item : prompt.items)
    if (item.exists) names.push_back(item.name);
  if (names.size() == 1)
    return fmt::format("{} already exists in {} on the server. Replace it?", names.front(), prompt.place.folder);
  return fmt::format("{} files already exist in {} on the server ({}). Replace them?", names.size(), prompt.place.folder,
                     first_eight(names));
}

// Ten items named a to j give "10 items (a, b, c, d, e, f, g, h, …)": the count covers all of
// them, the list stops at eight.
std::string delete_subject(const DeletePrompt& prompt) {
  if (prompt.items.size() == 1) return prompt.items.front().name;
  std::vector<std::string> names;
  for (const DeleteItem& item : prompt.items) names.push_back(item.name);
  return fmt::format("{} items ({})", names.size(), first_eight(names));
}

void send_upload(RemoteUiState& remote, std::uint64_t connection, const ReplaceItem& item) {
  // The row comes first because the request carries its id and cancel handle, which tie the
  // transfer to that row.
  auto [id, cancel] = add_transfer(remote, fmt::format("Upload {}", item.name), true);
  send_remote_request(remote, connection,
                      RemoteRequest{RemoteRequest::Upload{item.local_path, item.remote_path, cancel, id, item.exists}});
}

// Unlike the connection prompts these do not exclude one another: each filled slot is drawn in the
// same frame.
void draw_file_prompts(app::App& app, brisa::ui::Ui& ui, bool escape) {
  RemoteUiState& remote = *app.remote;
  // The slot is emptied before its answer is carried out.
  const auto prompt = [&]<class Slot>(std::optional<Slot>& slot, const char* title, float width, auto draw, auto act) {
    if (!slot) return;
    ImGui::SetNextWindowSize(ImVec2(width, 0));
    PromptAnswer answer = PromptAnswer::None;
    // Described as a floating window: it takes the keyboard from the text, as the others do.
    if (prompt_window(title)) {
      app::describe_floating_window(ui, title);
      // draw works on the slot itself, so what is typed is still there in the next frame; act
      // later gets a value taken out of the slot.
      answer = draw(*slot);
    }
    ImGui::End();
    if (answer == PromptAnswer::None) return;
    const Slot taken = std::move(*std::exchange(slot, std::nullopt));
    // act is called for a cancel too. Three of the prompts ignore it, but Replace Files needs it
    // to say that nothing was uploaded.
    act(taken, answer == PromptAnswer::Confirm);
  };
  prompt(
      remote.delete_prompt, "Delete", 420,
      [&](DeletePrompt& p) {
        prompt_text(ui, fmt::format("Delete {} from the server? This cannot be undone.", delete_subject(p)));
        // One folder among the items is enough to show the hint.
        if (std::ranges::any_of(p.items, &DeleteItem::folder)) {
          ImGui::PushFont(view::fonts::caption());
          muted_text(ui, "Folders must be empty.");
          ImGui::PopFont();
        }
        return prompt_buttons(escape, "Delete", 80, false);
      },
      [&](const DeletePrompt& p, bool confirmed) {
        if (confirmed) confirm_delete(app, p);
      });
  prompt(
      remote.rename_prompt, "Rename", 380,
      [&](RenamePrompt& p) {
        prompt_text(ui, fmt::format("New name for {}", p.old_name));
        const bool enter = name_field("##rename-name", "", p.new_name);
        return prompt_buttons(escape, "Rename", 80, enter);
      },
      [&](const RenamePrompt& p, bool confirmed) {
        if (confirmed) confirm_rename(app, p);
      });
  prompt(
      remote.new_folder_prompt, "New Folder", 380,
      [&](NewFolderPrompt& p) {
        prompt_text(ui, fmt::format("Create a folder in {}", p.place.folder));
        const bool enter = name_field("##new-folder-name", "Folder name", p.name);
        return prompt_buttons(escape, "Create", 80, enter);
      },
      [&](const NewFolderPrompt& p, bool confirmed) {
        if (confirmed) confirm_new_folder(app, p);
      });
  prompt(
      remote.replace_prompt, "Replace Files", 440,
      [&](ReplacePrompt& p) {
        prompt_text(ui, replace_question(p));
        return prompt_buttons(escape, "Replace", 96, false);
      },
      [&](const ReplacePrompt& p, bool confirmed) { answer_replace(app, p, confirmed); });
}

}  // namespace penwright::remote_ui
