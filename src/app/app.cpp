// The App's construction, moves and release: the one file that includes every block's header.
#include "app/app.hpp"

#include <brisa-dialogs/file_dialog.hpp>
#include <brisa-keymap/dialog_state.hpp>
#include <brisa-keymap/keymap.hpp>
#include <brisa-ui/shortcut_input.hpp>

#include "app/dialog_purpose.hpp"
#include "app/document_entry.hpp"
#include "app/font_chooser.hpp"
#include "app/instance_channel.hpp"
#include "app/preview_panel_state.hpp"
#include "app/terminal_panel_state.hpp"
#include "automation_ui/automation_state.hpp"
#include "commands/catalog_parser.hpp"
#include "commands/clipboard_slots_state.hpp"
#include "commands/dispatcher_state.hpp"
#include "completion/completion_words.hpp"
#include "editor/tab.hpp"
#include "encryption/crypt_dialog.hpp"
#include "extras/extras_state.hpp"
#include "files/recovery.hpp"
#include "find/find_in_files.hpp"
#include "find/find_state.hpp"
#include "preview/style_css.hpp"
#include "print/print_dialog.hpp"
#include "remote_ui/remote_state.hpp"
#include "settings/store.hpp"
#include "spelling/spell_check_state.hpp"
#include "textops/textop_state.hpp"
#include "update_ui/update_check.hpp"
#include "web_tools/web_tools_state.hpp"
#include "workspace/output_panel.hpp"
#include "workspace/workspace_state.hpp"

namespace penwright::app {

// Constructs, moves and releases the App member by member, here where the type behind each Block
// is complete. Construction allocates a default state for every Block, so a new App has no null
// block, and new_app then fills them in place.
App::App() = default;
App::~App() = default;
// A move takes over each Block's pointer and leaves null behind, while plain values such as
// active_tab are copied. The source may then only be assigned or destroyed: even active_document
// would dereference its null tabs.
App::App(App&&) = default;
App& App::operator=(App&&) = default;

}  // namespace penwright::app
