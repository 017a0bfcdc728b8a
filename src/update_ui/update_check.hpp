// The App's update block: what the "Penwright Updates" window shows and the two workers it waits
// for. UI thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

#include <platform/channel.hpp>

#include "update/install.hpp"

namespace penwright::update_ui {

struct Checking {};
struct Available {
  update::Release release;
};
struct UpToDate {};
struct CheckFailed {
  std::string error;
};
struct Installing {
  std::string version;
};
struct Installed {
  std::string version;
};
struct InstallFailed {
  std::string error;
};
struct UnsavedDocuments {
  std::variant<Available, Installed> previous;  // shown again by Back
};

using UpdateState =
    std::variant<Checking, Available, UpToDate, CheckFailed, Installing, Installed, InstallFailed, UnsavedDocuments>;

struct UpdateCheck {
  std::optional<UpdateState> update_state;  // absent: the window is closed
  std::optional<platform::Receiver<update::CheckResult>> update_check_rx;  // present: a check runs
  bool update_check_manual = false;
  std::optional<platform::Receiver<update::InstallResult>> update_install_rx;  // present: an install runs
  std::string installing_version;
  // The window opened for a check the user asked for takes the keyboard; one an automatic check
  // opened leaves it with the text.
  bool window_takes_keyboard = false;
  // Restart Now was pressed: the exit starts the program again once it has saved everything.
  bool restart_after_exit = false;
  // The kind of state the window drew last, and the frames still asked for since it changed: an
  // auto-sized window takes its new size a frame or two after its content, and an idle program
  // draws no frame by itself.
  std::size_t drawn_state = std::variant_npos;
  int settle_frames = 0;
  // Tests set the installation kind; otherwise it is this copy's.
  std::optional<update::InstallKind> injected_kind;
};

}  // namespace penwright::update_ui
