// The listing of the Remote Files panel: the rows of the current folder inside "remote-list".
#pragma once

#include <brisa-ui/ui.hpp>

#include "remote_ui/remote_panel.hpp"
#include "remote_ui/remote_state.hpp"
#include "view/theme.hpp"

namespace penwright::remote_ui {

inline constexpr float LISTING_ROW_HEIGHT = 18;

// A line of text in a colour (the muted text colour), also in the accessibility tree.
void coloured_text(brisa::ui::Ui& ui, std::string_view text, view::Rgba colour);
void muted_text(brisa::ui::Ui& ui, std::string_view text);

// Draws the rows (or what stands for them) and records double-clicks and menu choices in `intents`;
// clicks change `selection` at once.
void show_remote_listing(brisa::ui::Ui& ui, RemoteUiState& remote, bool connected, bool connecting,
                         BrowserPanelIntents& intents);

}  // namespace penwright::remote_ui
