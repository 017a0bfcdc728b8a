// The console panel: header with the account chooser, Connect or Disconnect, the state and the
// tools, then the terminal view; after drawing, what it recorded, in a fixed order.
#include "remote_ui/console_panel.hpp"

#include <imgui.h>

#include <algorithm>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/editor_focus.hpp"
#include "app/terminal_panel.hpp"
#include "app/texts.hpp"
#include "icons/buttons.hpp"
#include "remote_ui/account_manager.hpp"
#include "remote_ui/account_rules.hpp"
#include "remote_ui/account_store.hpp"
#include "remote_ui/console_job.hpp"
#include "remote_ui/remote_listing.hpp"
#include "remote_ui/remote_panel.hpp"
#include "remote_ui/remote_panel_view.hpp"
#include "remote_ui/remote_state.hpp"
#include "terminal/terminal_view.hpp"
#include "view/fonts_ui.hpp"
#include "view/theme_ui.hpp"

namespace penwright::remote_ui {

namespace {

constexpr std::string_view console_label = "SSH/Telnet console";
constexpr float glyph_size = 22;

// SFTP runs over SSH, so such an account can open a console even without a console kind of its
// own.
bool console_capable(const StoredAccount& a) { return a.console || a.account.protocol.is<remote::Protocol::Sftp>(); }

// The Connecting state covers the time before the handle arrives; the handle covers the rest of
// the session.
bool busy(const RemoteUiState& remote) { return remote.console_handle || remote.console_state.is<ConsoleState::Connecting>(); }

void console_account_chooser(RemoteUiState& remote, const std::vector<std::pair<std::string, std::string>>& choices,
                             ConsoleIntents& intents) {
  // With no account chosen the optional id equals none of the ids, so the prompt is shown.
  const auto chosen = std::ranges::find_if(choices, [&](const auto& c) { return c.first == remote.console_account_id; });
  const std::string shown = chosen == choices.end() ? "Choose an account" : chosen->second;
  // The account cannot be switched under a running session; the user has to disconnect first.
  ImGui::BeginDisabled(busy(remote));
  ImGui::SetNextItemWidth(220);
  if (ImGui::BeginCombo("###console-account", shown.c_str())) {
    // ImGui builds the widget's identity only from what follows "###", so two accounts with the
    // same label remain separate entries.
    for (const auto& [id, label] : choices)
      if (ImGui::Selectable(fmt::format("{}###{}", label, id).c_str(), id == remote.console_account_id)) intents.picked = id;
    ImGui::EndCombo();
  }
  ImGui::EndDisabled();
}

// The state in the 12-point label font.
void state_text(brisa::ui::Ui& ui, std::string_view text, view::Rgba colour) {
  ImGui::PushFont(view::fonts::small_label());
  coloured_text(ui, text, colour);
  ImGui::PopFont();
}

void console_state_line(brisa::ui::Ui& ui, const RemoteUiState& remote) {
  const auto& palette = view::active_palette();
  std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, ConsoleState::Idle>) state_text(ui, "Not connected", palette.weak_text);
        if constexpr (std::is_same_v<S, ConsoleState::Connecting>) {
          state_text(ui, "Connecting…", palette.weak_text);
          spinner(ui);
        }
        if constexpr (std::is_same_v<S, ConsoleState::Connected>) state_text(ui, "Connected", palette.success_text);
        if constexpr (std::is_same_v<S, ConsoleState::Closed>) state_text(ui, fmt::format("Closed: {}", s.reason), palette.weak_text);
        if constexpr (std::is_same_v<S, ConsoleState::Failed>) state_text(ui, s.text, palette.error_text);
      },
      remote.console_state.value);
  // Encryption is shown only for a session that is running or starting. Until the job reports, it
  // is the value derived from the account's kind.
  if (!busy(remote)) return;
  ImGui::SameLine();
  if (remote.console_encrypted)
    state_text(ui, "Encrypted (SSH)", palette.success_text);
  else
    state_text(ui, "\u26A0 Unencrypted", palette.error_text);
}

// A button is its text plus the frame padding on both sides: 30 pixels of text with a padding of 4
// give 38.
float button_width(const char* label) { return ImGui::CalcTextSize(label).x + ImGui::GetStyle().FramePadding.x * 2; }

void console_tools(brisa::ui::Ui& ui, RemoteUiState& remote, ConsoleIntents& intents) {
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // Room for two glyph buttons, two text buttons and the three gaps between them. With text
  // buttons of 40 pixels and a spacing of 8 that is 44 + 80 + 24 = 148. A tool added to this row
  // must be added here too.
  const float right = 2 * glyph_size + button_width("Clear") + button_width("Copy") + spacing * 3;
  // Right-aligned: in content that ends at 800, a row of 148 starts at 652.
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - right));
  ImGui::PushFont(view::fonts::small_label());
  // The keyboard stays with a connected terminal: the user goes on typing into the shell.
  const bool keep_keyboard = remote.console_state.is<ConsoleState::Connected>();
  const bool copy = ImGui::SmallButton("Copy###console-copy");
  describe_last(ui, "button", "Copy", "", true);
  if (copy) {
    ui.copy_text(terminal::terminal_screen_text(remote.console_screen));
    // Clicking the button takes the focus away from the terminal; this asks for it back after
    // drawing.
    remote.console_focus_request = keep_keyboard;
  }
  ImGui::SameLine();
  const bool clear = ImGui::SmallButton("Clear###console-clear");
  describe_last(ui, "button", "Clear", "", true);
  if (clear) {
    // A new screen, not an erase sequence, so the scrollback and the terminal's modes go as well.
    // The remote program is not told.
    remote.console_screen = terminal::TerminalScreen(24, 80, 5000);
    remote.console_focus_request = keep_keyboard;
  }
  ImGui::PopFont();
  ImGui::SameLine();
  // Only recorded here; carry_out acts on it once the panel is drawn.
  intents.open_manager = icons::glyph_button(ui, "settings", "Account Manager").clicked;
  ImGui::SameLine();
  intents.close = icons::glyph_button(ui, "x", "Close").clicked;
}

void console_header(brisa::ui::Ui& ui, RemoteUiState& remote, ConsoleIntents& intents) {
  app::section_heading("SSH/Telnet Console");
  console_account_chooser(remote, console_account_choices(remote), intents);
  ImGui::SameLine();
  if (busy(remote)) {
    // Shares its "###" id with Connect below, so ImGui sees one button whose label changes.
    intents.disconnect = ImGui::Button("Disconnect###console-connect");
  } else {
    ImGui::BeginDisabled(!remote.console_account_id);
    intents.connect = ImGui::Button("Connect###console-connect");
    ImGui::EndDisabled();
  }
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  console_state_line(ui, remote);
  console_tools(ui, remote, intents);
}

// The order matters: the resize goes out before typed bytes, so the program knows its new size
// when it reads them, and a picked account is stored before Connect looks it up.
void carry_out(app::App& app, brisa::ui::Ui& ui, ConsoleIntents& intents) {
  RemoteUiState& remote = *app.remote;
  if (intents.copied) app::take_terminal_copy(app, *intents.copied);
  // Without a handle the size is not sent, but console_size already holds it for the next
  // connection.
  if (intents.resize && remote.console_handle)
    remote::resize_console(*remote.console_handle, intents.resize->first, intents.resize->second);
  if (!intents.typed.empty() && remote.console_handle) remote::send_console_input(*remote.console_handle, std::move(intents.typed));
  if (intents.picked) remote.console_account_id = std::move(intents.picked);
  if (intents.connect) connect_console_account(app);
  if (intents.disconnect) close_console_session(app);
  // A manager that is already open is left as it is, including where it returns to.
  if (intents.open_manager && !remote.account_manager) {
    open_account_manager(app, remote.console_account_id, true);
    // Checked again, because the flag can only be set on a manager that really opened.
    if (remote.account_manager) remote.account_manager->return_to_console = true;
  }
  if (intents.close) {
    close_console_session(app);
    remote.console_open = false;
    // The keyboard goes to the editor only if the terminal had it; focus elsewhere is left alone.
    if (remote.console_widget_id != 0 && ui.has_focus(remote.console_widget_id)) app::focus_active_editor(app, ui);
  }
}

}  // namespace

// Problems found before connecting become the Failed state, which the panel's header shows as
// text.
void connect_console_account(app::App& app) {
  RemoteUiState& remote = *app.remote;
  // The chosen id can outlive its account; a lookup that finds nothing is treated like no choice
  // at all.
  const StoredAccount* found =
      remote.console_account_id ? find_stored_account(remote.account_file.accounts, *remote.console_account_id) : nullptr;
  if (!found) {
    remote.console_state = ConsoleState{ConsoleState::Failed{"Choose an account"}};
    return;
  }
  // A copy, because the found pointer leads into the accounts vector and would dangle if that
  // changed.
  const StoredAccount account{clone_account(found->account), found->console};
  if (auto problem = check_account_form(account)) {
    remote.console_state = ConsoleState{ConsoleState::Failed{std::move(*problem)}};
    return;
  }
  // No host key has been accepted at this point; the argument is for a later attempt after the
  // user has agreed to one.
  start_console_connection(app, account, std::nullopt);
}

// Pairs of account id and shown label, in the stored order. Accounts that cannot open a console
// are left out, so the list can be shorter than the stored one.
std::vector<std::pair<std::string, std::string>> console_account_choices(const RemoteUiState& remote) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const StoredAccount& a : remote.account_file.accounts)
    if (console_capable(a))
      out.emplace_back(a.account.id, fmt::format("{} ({})", account_display_name(a.account), short_kind_label(a)));
  return out;
}

void console_panel_body(brisa::ui::Ui& ui, RemoteUiState& remote, bool insert_key_held, ConsoleIntents& intents) {
  app::bottom_panel_grip(remote.console_height, console_panel_min_height, "###console-grip");
  console_header(ui, remote, intents);
  ImGui::Separator();
  // The handle arrives before the Started event, so both are required before the view accepts
  // typing.
  const bool input = remote.console_handle && remote.console_state.is<ConsoleState::Connected>();
  terminal::TerminalViewOutput view =
      terminal::terminal_view(ui, remote.console_screen, remote.console_wheel, input, console_label, insert_key_held);
  // Kept for the focus checks made outside the drawing.
  remote.console_widget_id = view.widget_id;
  // Recorded even without a session, since the next connection starts with this size. Going from
  // 80 by 24 to 100 by 30 gives one resize; later frames of the same size give none.
  if (std::pair{view.cols, view.rows} != remote.console_size) {
    remote.console_size = {view.cols, view.rows};
    intents.resize = remote.console_size;
  }
  intents.typed = std::move(view.bytes);
  intents.copied = std::move(view.copied);
}

void show_console_panel(app::App& app, brisa::ui::Ui& ui, bool insert_key_held, const BottomPanel& panel) {
  RemoteUiState& remote = *app.remote;
  if (!remote.console_open) return;
  ConsoleIntents intents;
  // A stored height below the minimum is raised for the drawing.
  panel(std::max(remote.console_height, console_panel_min_height), [&] { console_panel_body(ui, remote, insert_key_held, intents); });
  // After the drawing, since it may close the session or hide the panel that the body was still
  // using.
  carry_out(app, ui, intents);
  // The request is used up here, so focus is moved once and not on each frame. If Close was just
  // clicked, the first test fails and the editor keeps the keyboard.
  if (remote.console_open && std::exchange(remote.console_focus_request, false)) ui.request_focus(remote.console_widget_id);
}

// Only shows or hides the panel: a running session goes on while hidden, unlike with the panel's
// own Close.
void toggle_console_panel(app::App& app) {
  RemoteUiState& remote = *app.remote;
  load_remote_accounts(app);
  remote.console_open = !remote.console_open;
  // An earlier choice survives hiding and showing the panel.
  if (remote.console_account_id) return;
  const auto& accounts = remote.account_file.accounts;
  const StoredAccount* chosen =
      remote.account_file.default_id ? find_stored_account(accounts, *remote.account_file.default_id) : nullptr;
  // If the default account is plain FTP without a console, the first capable account is taken
  // instead. With none, the id stays empty and Connect stays disabled.
  if (!chosen || !console_capable(*chosen)) {
    const auto first = std::ranges::find_if(accounts, console_capable);
    chosen = first == accounts.end() ? nullptr : &*first;
  }
  if (chosen) remote.console_account_id = chosen->account.id;
}

// The widget id outlives a closed panel, hence the test of console_open; it is 0 until the first
// drawing.
bool console_focused(const app::App& app, const brisa::ui::Ui& ui) {
  const RemoteUiState& remote = *app.remote;
  return remote.console_open && remote.console_widget_id != 0 && ui.has_focus(remote.console_widget_id);
}

}  // namespace penwright::remote_ui
