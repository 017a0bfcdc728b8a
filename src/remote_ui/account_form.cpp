// The account form: its grids drawn from the form state, each widget editing that state in place.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <utility>

#include <brisa-ui/string_field.hpp>
#include <brisa-ui/ui.hpp>
#include <fmt/format.h>

#include "remote_ui/account_manager.hpp"
#include "remote_ui/account_rules.hpp"
#include "remote_ui/remote_listing.hpp"
#include "remote_ui/remote_prompts.hpp"
#include "remote_ui/unicode_text.hpp"
#include "view/fonts_ui.hpp"
#include "view/theme_ui.hpp"

namespace penwright::remote_ui {

using remote::Auth;
using remote::Protocol;

// Indexed by the connection kind, as default_ports is, so a reordered kind must move in both
// arrays and in the two functions below. The size is fixed: a label left out would compile and
// become a null pointer.
const std::array<const char*, connection_kind_count> connection_kind_labels = {
    "FTP (unencrypted)", "FTPS explicit, control channel protected", "FTPS explicit, control and data protected",
    "FTPS implicit", "SFTP (SSH file transfer and shell)", "SSH shell session", "Telnet session (unencrypted)"};

// The console kind is tested first because a console account also carries a protocol: an SSH
// session holds Sftp and a Telnet session holds Ftp, which would otherwise come out as 4 and 0.
std::uint8_t connection_kind(const StoredAccount& account) {
  if (account.console == ConsoleKind::Ssh) return ssh_session_kind;
  if (account.console == ConsoleKind::Telnet) return telnet_session_kind;
  const Protocol& p = account.account.protocol;
  if (p.is<Protocol::Ftp>()) return 0;
  if (const auto* explicit_tls = std::get_if<Protocol::FtpsExplicit>(&p.kind)) return explicit_tls->protect_data ? 2 : 1;
  // Whatever is none of the FTP forms counts as SFTP.
  return p.is<Protocol::FtpsImplicit>() ? 3 : 4;
}

// The inverse of connection_kind. The console kind is cleared first, so that a change from SSH
// session (5) to SFTP (4), which share a protocol, does not leave the account a session. The
// protocol is replaced as a whole, and kind 1 is handled by the default branch.
void set_connection_kind(StoredAccount& account, std::uint8_t kind) {
  account.console.reset();
  switch (kind) {
    case 0: account.account.protocol = Protocol::Ftp{}; break;
    case 2: account.account.protocol = Protocol::FtpsExplicit{true}; break;
    case 3: account.account.protocol = Protocol::FtpsImplicit{}; break;
    case 4: account.account.protocol = Protocol::Sftp{}; break;
    case ssh_session_kind:
      account.account.protocol = Protocol::Sftp{};
      account.console = ConsoleKind::Ssh;
      break;
    case telnet_session_kind:
      account.account.protocol = Protocol::Ftp{};
      account.console = ConsoleKind::Telnet;
      break;
    default: account.account.protocol = Protocol::FtpsExplicit{false}; break;
  }
}

// Reads the id and rectangle of ImGui's last item, so it must follow its widget directly, before
// another item is submitted.
void describe_last(brisa::ui::Ui& ui, std::string role, std::string_view label, std::string value, bool enabled) {
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ui.describe({GImGui->LastItemData.ID, std::move(role), std::string(label), std::move(value), enabled,
               {min.x, min.y, max.x, max.y}});
}

namespace {

// By connection kind, for the hint in the empty Port field: 990 for implicit FTPS, 22 for SFTP and
// SSH sessions, 23 for Telnet.
constexpr std::array<std::uint16_t, connection_kind_count> default_ports = {21, 21, 21, 990, 22, 22, 23};
// In the order of the alternatives in Auth's variant, since auth_index returns the variant's
// index; set_auth uses the same numbers.
constexpr std::array<const char*, 4> auth_labels = {"Password", "Key file", "SSH agent", "Keyboard-interactive"};

void heading(brisa::ui::Ui& ui, std::string_view text) {
  ImGui::Dummy(ImVec2(0, 8));
  ImGui::PushFont(view::fonts::caption());
  muted_text(ui, text);
  ImGui::PopFont();
}

// Every row label of every grid: the label column is as wide as the widest of them whatever the
// kind shows, so that the inputs stand in one place for a new and a saved account, in every grid,
// from the first frame on (a column fitted to its rows moves with them, a frame late).
constexpr std::array<const char*, 20> row_labels = {
    "Label",         "Type",           "Host",        "Port",          "User",        "Authentication", "Key file",
    "Password",      "Remote folder",  "Local folder", "Transfers",    "Transfer type", "Listing format", "Connections",
    "Server filter", "Timeout (s)",    "Proxy type",  "Proxy host",    "Proxy port",  "Proxy user"};

// Measured with the font in use at the time, on every call, so the column follows a change of font
// or size.
float label_column_width() {
  float widest = 0;
  for (const char* label : row_labels) widest = std::max(widest, ImGui::CalcTextSize(label).x);
  return widest;
}

// On false no table was begun and the caller must not call EndTable; on true it must.
bool begin_grid(const char* id) {
  if (!ImGui::BeginTable(id, 2, ImGuiTableFlags_SizingFixedFit)) return false;
  ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed, label_column_width());
  ImGui::TableSetupColumn("widget", ImGuiTableColumnFlags_WidthStretch);
  return true;
}

// Starts a row and ends in the second column, so the caller's next widget lands beside the label.
// The frame padding puts the label on the same baseline as a framed input.
void row_label(brisa::ui::Ui& ui, const char* label) {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ImGui::AlignTextToFramePadding();
  coloured_text(ui, label, view::active_palette().text);
  ImGui::TableNextColumn();
}

void text_field(brisa::ui::Ui& ui, const char* label, const char* id, const char* hint, std::string& text, float width,
                ImGuiInputTextFlags flags = 0) {
  // ImGui edits the string's own buffer. The size given is the capacity plus the terminator, and
  // the resize callback grows the string when typing needs more room.
  ImGui::SetNextItemWidth(width);
  ImGui::InputTextWithHint(id, hint, text.data(), text.capacity() + 1, flags | ImGuiInputTextFlags_CallbackResize,
                           brisa::ui::grow_string, &text);
  // A masked field tells nothing of what it holds.
  describe_last(ui, "text-field", label, flags & ImGuiInputTextFlags_Password ? "" : text, true);
}

// The value is described after the click has been applied, so the description shows the new state
// in the same frame.
bool check_box(brisa::ui::Ui& ui, const char* label, bool& value, bool enabled = true) {
  ImGui::BeginDisabled(!enabled);
  const bool changed = ImGui::Checkbox(label, &value);
  ImGui::EndDisabled();
  describe_last(ui, "checkbox", label, value ? "checked" : "", enabled);
  return changed;
}

// The label is what gets described; the id holds the visible text and, after ##, the part that
// keeps the two Browse buttons apart.
bool described_button(brisa::ui::Ui& ui, const char* label, const char* id) {
  const bool clicked = ImGui::Button(id);
  describe_last(ui, "button", label, "", true);
  return clicked;
}

// A combo over fixed labels; true when another one was chosen.
bool label_combo(brisa::ui::Ui& ui, const char* label, const char* id, std::span<const char* const> labels,
                 std::size_t& current, float width) {
  ImGui::SetNextItemWidth(width);
  bool changed = false;
  // An index past the end shows the last label and is left as it is until the user picks another.
  // The list must not be empty, or size() - 1 would wrap around.
  const char* shown = labels[std::min(current, labels.size() - 1)];
  const bool open = ImGui::BeginCombo(id, shown);
  if (!open) describe_last(ui, "combo", label, shown, true);
  if (open) {
    for (std::size_t i = 0; i < labels.size(); ++i) {
      // Picking the entry that is already current is not a change. Callers rely on this: set_auth
      // and change_kind replace parts of the account, which must not happen on a mere reselection.
      if (ImGui::Selectable(labels[i], i == current) && i != current) {
        current = i;
        changed = true;
      }
      describe_last(ui, "option", labels[i], i == current ? "selected" : "", true);
    }
    ImGui::EndCombo();
  }
  return changed;
}

template <class T>
void enum_combo(brisa::ui::Ui& ui, const char* label, const char* id, std::span<const char* const> labels, T& value,
                float width) {
  // The enum's values must count from 0 in the order of the labels.
  auto current = static_cast<std::size_t>(value);
  if (label_combo(ui, label, id, labels, current, width)) value = static_cast<T>(current);
}

// Drag-and-type: Ctrl+click or double-click types a number; the range holds either way.
template <class T>
void number_field(brisa::ui::Ui& ui, const char* label, const char* id, T& value, int least, int most) {
  // Only the shown number is clamped here; the account is written when the user edits. A stored
  // timeout of 500 with the range 1 to 300 shows 300 and stays 500 until then.
  int shown = static_cast<int>(std::clamp<long long>(static_cast<long long>(value), least, most));
  ImGui::SetNextItemWidth(80);
  if (ImGui::DragInt(id, &shown, 0.2f, least, most, "%d", ImGuiSliderFlags_AlwaysClamp))
    value = static_cast<T>(std::clamp(shown, least, most));
  describe_last(ui, "drag", label, std::to_string(shown), true);
}

std::size_t auth_index(const Auth& auth) { return auth.kind.index(); }

// Replaces the whole authentication value. The typed path lives in the form, so going from Key
// file to SSH agent and back brings it back, trimmed of surrounding space.
void set_auth(AccountForm& form, std::size_t index) {
  Auth& auth = form.edited.account.auth;
  switch (index) {
    case 1: auth = Auth::KeyFile{std::string(trimmed(form.key_file_text))}; break;
    case 2: auth = Auth::Agent{}; break;
    case 3: auth = Auth::Interactive{}; break;
    default: auth = Auth::Password{}; break;
  }
}

void change_kind(AccountForm& form, std::uint8_t kind) {
  set_connection_kind(form.edited, kind);
  // These kinds get no Authentication row, so a key file or agent chosen under SFTP could no
  // longer be changed there, and its Key file row would still be drawn. Between SFTP and SSH
  // session the choice is kept.
  if (kind <= 3 || kind == telnet_session_kind) form.edited.account.auth = Auth::Password{};
}

void connection_grid(brisa::ui::Ui& ui, AccountForm& form, bool storable, const std::optional<std::string>& refusal,
                     AccountFormRequests& requests) {
  remote::Account& a = form.edited.account;
  row_label(ui, "Label");
  // Taken and cleared in one step, so the focus moves once and the user can then leave the field.
  if (std::exchange(form.focus_label, false)) ImGui::SetKeyboardFocusHere();
  text_field(ui, "Label", "##label", "My server", a.label, 280);
  row_label(ui, "Type");
  std::size_t kind = connection_kind(form.edited);
  // The combo updates the local kind as well as the account, so the rows below already fit the new
  // kind in this frame: choosing FTPS implicit shows "990 (default)" at once.
  if (label_combo(ui, "Type", "##acct-kind", connection_kind_labels, kind, 280)) change_kind(form, static_cast<std::uint8_t>(kind));
  row_label(ui, "Host");
  text_field(ui, "Host", "##host", "server.example.com", a.host, 280);
  row_label(ui, "Port");
  const std::string port_hint = fmt::format("{} (default)", default_ports[kind]);
  text_field(ui, "Port", "##port", port_hint.c_str(), form.port_text, 80);
  // A Telnet session has only the rows so far: no user, authentication, password or folders.
  if (kind == telnet_session_kind) return;
  row_label(ui, "User");
  text_field(ui, "User", "##user", kind <= 3 ? "anonymous" : "", a.user, 200);
  if (kind == 4 || kind == ssh_session_kind) {
    row_label(ui, "Authentication");
    std::size_t auth = auth_index(a.auth);
    if (label_combo(ui, "Authentication", "##acct-auth", auth_labels, auth, 200)) set_auth(form, auth);
  }
  // Asks the account and not the combo's index, so a choice made just above shows its rows
  // immediately.
  if (a.auth.is<Auth::KeyFile>()) {
    row_label(ui, "Key file");
    text_field(ui, "Key file", "##key-file", "~/.ssh/id_ed25519", form.key_file_text, 220);
    ImGui::SameLine();
    // The button must stand on the left of ||: with the flag first, a request already set would
    // skip the call and the button would not be drawn.
    requests.key_file = described_button(ui, "Browse key file", "Browse\u2026##key-file-browse") || requests.key_file;
  }
  // With a key file or the agent there is no password row.
  if (a.auth.is<Auth::Password>() || a.auth.is<Auth::Interactive>()) {
    row_label(ui, "Password");
    // Masked, and neither copied nor cut out of the field.
    text_field(ui, "Password", "##password", a.secret_ref ? "Saved in the keyring; type to replace" : "Asked when connecting",
               form.password_text, 220, ImGuiInputTextFlags_Password);
    // The empty first cell puts the check box under the password field instead of in the label
    // column.
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TableNextColumn();
    // Without a secret service the box is disabled but keeps showing the account's own setting,
    // which is not changed.
    check_box(ui, "Save the password in the system keyring", a.save_password, storable);
    if (!storable) {
      ImGui::PushFont(view::fonts::note());
      prompt_text(ui,
                  fmt::format("No secret service ({}): passwords are not saved and are asked each session.",
                              refusal.value_or("secret-tool (libsecret) is not installed")),
                  view::active_palette().warning_text);
      ImGui::PopFont();
    }
  }
  // Of the kinds still here, this ends the grid for SSH sessions, which have no transfer folders.
  if (kind > 4) return;
  row_label(ui, "Remote folder");
  text_field(ui, "Remote folder", "##remote-folder", "The login folder", a.initial_remote_dir, 280);
  row_label(ui, "Local folder");
  text_field(ui, "Local folder", "##local-folder", "", a.initial_local_dir, 220);
  ImGui::SameLine();
  // The button is on the left here for the same reason as the key file's.
  requests.local_folder =
      described_button(ui, "Browse local folder", "Browse\u2026##local-folder-browse") || requests.local_folder;
}

// Called for kinds 0 to 4. The first three rows are for the FTP forms only; SFTP starts at
// Connections.
void protocol_grid(brisa::ui::Ui& ui, remote::Account& a, std::uint8_t kind) {
  constexpr std::array<const char*, 2> transfer_types = {"Binary", "ASCII (text)"};
  constexpr std::array<const char*, 3> listing_formats = {"Automatic", "Unix", "Windows/IIS"};
  if (kind <= 3) {
    row_label(ui, "Transfers");
    check_box(ui, "Passive mode", a.passive);
    ImGui::SameLine();
    // Usable only in passive mode. The box before it has already stored its new state, so this one
    // follows in the same frame.
    check_box(ui, "Ignore the server's passive address", a.ignore_pasv_address, a.passive);
    row_label(ui, "Transfer type");
    enum_combo(ui, "Transfer type", "##acct-tt", transfer_types, a.transfer_type, 160);
    row_label(ui, "Listing format");
    enum_combo(ui, "Listing format", "##acct-lp", listing_formats, a.listing_profile, 160);
  }
  row_label(ui, "Connections");
  number_field(ui, "Connections", "##connections", a.max_connections, 1, 10);
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ImGui::TableNextColumn();
  check_box(ui, "Probe size and modification time", a.probe_size_and_time);
  row_label(ui, "Server filter");
  text_field(ui, "Server filter", "##server-filter", "e.g. *.txt", a.remote_filter, 200);
  row_label(ui, "Timeout (s)");
  number_field(ui, "Timeout (s)", "##timeout", a.connect_timeout_secs, 1, 300);
}

void proxy_section(brisa::ui::Ui& ui, AccountForm& form) {
  remote::Account& a = form.edited.account;
  // A copy for the check box to toggle; the account's proxy itself is created or removed below.
  bool on = a.proxy.has_value();
  if (check_box(ui, "Connect through a proxy", on)) {
    // Switching off drops the host and user, and switching on starts from a blank proxy. The port
    // text is held by the form and not by the proxy, so it has to be cleared separately.
    a.proxy.reset();
    if (on) a.proxy = remote::Proxy{};
    form.proxy_port_text.clear();
  }
  // The order matters: the grid is begun only when a proxy exists, so leaving here never leaves a
  // table open.
  if (!a.proxy || !begin_grid("acct-proxy")) return;
  constexpr std::array<const char*, 2> proxy_kinds = {"SOCKS5", "HTTP CONNECT"};
  row_label(ui, "Proxy type");
  enum_combo(ui, "Proxy type", "##acct-pk", proxy_kinds, a.proxy->kind, 160);
  row_label(ui, "Proxy host");
  text_field(ui, "Proxy host", "##proxy-host", "", a.proxy->host, 200);
  row_label(ui, "Proxy port");
  // The hint follows the type chosen two rows up, in the same frame.
  text_field(ui, "Proxy port", "##proxy-port", a.proxy->kind == remote::ProxyKind::Socks5 ? "1080" : "8080", form.proxy_port_text, 80);
  row_label(ui, "Proxy user");
  text_field(ui, "Proxy user", "##proxy-user", "", a.proxy->user, 200);
  ImGui::EndTable();
}

}  // namespace

// The new id is made from the list of accounts, so pass all the stored ones. Kind 5, for example,
// gives a blank account with the SFTP protocol and the SSH console kind.
AccountForm new_account_form(const std::vector<StoredAccount>& accounts, std::uint8_t kind) {
  StoredAccount blank;
  blank.account.id = new_account_id(accounts);
  set_connection_kind(blank, kind);
  return form_from_account(blank, false);
}

// Draws the sections from top to bottom and edits the form as it goes. Requests are only ever set
// here, never cleared, so the caller passes a fresh struct each frame. There is no early return,
// because the cell padding pushed first must be popped at the end.
void show_account_form(brisa::ui::Ui& ui, AccountForm& form, bool passwords_storable,
                       const std::optional<std::string>& refusal_reason, AccountFormRequests& requests) {
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5, 3));
  heading(ui, "CONNECTION");
  if (begin_grid("acct-conn")) {
    connection_grid(ui, form, passwords_storable, refusal_reason, requests);
    ImGui::EndTable();
  }
  // The Type list may have changed the kind above: what follows is drawn for the new one.
  const std::uint8_t kind = connection_kind(form.edited);
  if (kind == 0 || kind == telnet_session_kind) {
    ImGui::PushFont(view::fonts::note());
    prompt_text(ui, "\u26a0 This connection type is unencrypted: the password and data cross the network in clear text.",
                view::active_palette().error_text);
    ImGui::PopFont();
  }
  // The two session kinds, 5 and 6, transfer no files and get no protocol options.
  if (kind <= 4) {
    heading(ui, "PROTOCOL OPTIONS");
    if (begin_grid("acct-proto")) {
      protocol_grid(ui, form.edited.account, kind);
      ImGui::EndTable();
    }
  }
  // An SSH session still gets the proxy section; only Telnet goes without.
  if (kind != telnet_session_kind) {
    heading(ui, "PROXY");
    proxy_section(ui, form);
  }
  ImGui::PopStyleVar();
}

}  // namespace penwright::remote_ui
