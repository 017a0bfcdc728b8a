// Word completion in the window: the command, the popup's keys before the keymap sees them, its
// refresh and drawing after the editor, and the insertion. UI thread only.
#pragma once

#include <cstdint>
#include <string>

namespace penwright::app {
struct App;
}
namespace brisa::ui {
class Ui;
}

namespace penwright::completion {

// `editor.auto-complete`: "No completions", the only candidate inserted, or the popup opened.
void start_completion(app::App& app);

// Before key dispatch: Up, Down, Escape, Enter and Tab go to the open popup, never to the text.
void update_completion_popup(app::App& app, brisa::ui::Ui& ui);

// After the editor area: the list narrowed to what is typed, or closed, and drawn under the caret.
void refresh_completion_popup(app::App& app, brisa::ui::Ui& ui);

// Replaces `start`..caret by `word` as one undo step of its own; the popup closes in any case.
void insert_completion(app::App& app, std::uint64_t start, const std::string& word);

}  // namespace penwright::completion
