// The SSH/Telnet console panel: what it draws and what the user asked for while it was drawn.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brisa::ui {
class Ui;
}
namespace penwright::app {
struct App;
}

namespace penwright::remote_ui {

struct RemoteUiState;

inline constexpr float console_panel_height = 220, console_panel_min_height = 110;

// Built fresh every frame, empty at its start.
struct ConsoleIntents {
  std::optional<std::string> copied;
  std::optional<std::pair<std::uint16_t, std::uint16_t>> resize;  // columns, rows
  std::string typed;
  std::optional<std::string> picked;
  bool connect = false;
  bool disconnect = false;
  bool open_manager = false;
  bool close = false;
};

// Places a bottom panel of the given height and draws `body` into it.
using BottomPanel = std::function<void(float height, const std::function<void()>& body)>;

// (id, "{name} ({kind})") of every console account and SFTP account, in stored order.
std::vector<std::pair<std::string, std::string>> console_account_choices(const RemoteUiState& remote);
void console_panel_body(brisa::ui::Ui& ui, RemoteUiState& remote, bool insert_key_held, ConsoleIntents& intents);
// Connect: the chosen account, checked, else the reason in the state.
void connect_console_account(app::App& app);
// While `console_open`: the panel, then its intents carried out at once.
void show_console_panel(app::App& app, brisa::ui::Ui& ui, bool insert_key_held, const BottomPanel& panel);
// The console command: the panel shown or hidden, the default or first console-capable account chosen.
void toggle_console_panel(app::App& app);
// True while the panel is open and its terminal has the keyboard: the shortcuts stay away.
bool console_focused(const app::App& app, const brisa::ui::Ui& ui);

}  // namespace penwright::remote_ui
