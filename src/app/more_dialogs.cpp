// show_more_dialogs: the auxiliary features' dialogs, each drawn while its state is in the App.
#include "app/more_dialogs.hpp"

#include "app/font_chooser.hpp"
#include "completion/completion_popup.hpp"
#include "encryption/crypt_window.hpp"
#include "print/print_windows.hpp"
#include "spelling/spell_check_window.hpp"

namespace penwright::app {

void show_more_dialogs(App& app, brisa::ui::Ui& ui) {
  completion::refresh_completion_popup(app, ui);
  encryption::show_crypt_window(app, ui);
  spelling::show_spell_check_window(app, ui);
  print::show_print_windows(app, ui);
  show_font_chooser(app, ui);
}

}  // namespace penwright::app
