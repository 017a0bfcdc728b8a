// The print and font commands, the encryption windows, completion, spelling and the preview panel: each id opens its
// window, flips a setting or a flag, or is not this handler's.
#include <array>
#include <string_view>

#include "app/app.hpp"
#include "app/font_chooser.hpp"
#include "app/preview_panel_state.hpp"
#include "commands/dispatcher_seams.hpp"
#include "completion/completion_popup.hpp"
#include "encryption/crypt_window.hpp"
#include "print/print_dialog.hpp"
#include "settings/store.hpp"
#include "spelling/spell_check_window.hpp"

namespace penwright::commands {

namespace {

// Offers a command id to one group of commands after another: print and font windows, encryption,
// completion, spelling and the preview panel. The first group that takes the id ends the search,
// and NotMine is returned only when each has declined it. The helper here follows the same pattern
// as the encryption and preview calls: its bool says whether the id was its own.
bool open_print_or_font_window(app::App& app, std::string_view id) {
  if (id == "file.print" || id == "file.print-setup-configuration.print-setup") {
    print::open_print_dialog(app, false);
  } else if (id == "file.print-all-files") {
    print::open_print_dialog(app, true);
  } else if (id == "file.print-setup-configuration.page-setup" || id == "file.print-setup-configuration.set-printer-font") {
    print::open_page_setup(app);
  } else if (id == "file.print-setup-configuration.mirror-display-font") {
    // The flag is flipped in a copy, and the whole changed setup goes through set_page_setup; the
    // stored preferences are not written here directly.
    settings::PageSetup setup = app.settings->prefs.print;
    setup.mirror_display_font = !setup.mirror_display_font;
    print::set_page_setup(app, setup);
  } else if (id == "view.set-font.set-editor-font" || id == "view.set-font.set-hex-mode-font" ||
             id == "view.set-font.set-column-mode-font") {
    app::open_font_chooser(app);
  } else {
    return false;
  }
  return true;
}

}  // namespace

DispatchResult handle_print_font_command(app::App& app, brisa::ui::Ui& ui, const CommandCall& call) {
  if (open_print_or_font_window(app, call.id)) return DispatchResult::Done;
  if (encryption::open_crypt_command(app, call.id)) return DispatchResult::Done;
  if (call.id == "editor.auto-complete") {
    completion::start_completion(app);
    return DispatchResult::Done;
  }
  // The id belongs to this handler even when the check does not start, so that case answers
  // Refused and not NotMine.
  if (call.id == "edit.spell-check")
    return spelling::start_spell_check_command(app) ? DispatchResult::Done : DispatchResult::Refused;
  // The preview code gets just its two fields and a repaint callback, which is the sole use of ui
  // here.
  if (app::run_preview_command(app.preview_visible, app.preview_style, call.id, [&] { ui.repaint().request_repaint(); }))
    return DispatchResult::Done;
  return DispatchResult::NotMine;
}

}  // namespace penwright::commands
