// Closing documents: the close queue worked off one document per step across frames, the answer of
// the Unsaved Changes prompt, and the removal of a tab with its document.
//
// UI thread only. A queue stops at each modified document and asks; an empty queue with
// `exit_when_done` confirms the exit and asks the window to close.
#pragma once

#include <cstdint>
#include <vector>

#include <brisa-ui/ui.hpp>

#include "app/app.hpp"
#include "app/frame_window.hpp"

namespace penwright::app {

enum class UnsavedAnswer : std::uint8_t { Save = 0, DontSave = 1, Cancel = 2 };

// Once per frame, after the dialog answers: closes unmodified documents at the front, stops at the
// first modified one with the Unsaved Changes prompt, and finishes an empty queue.
void process_close_queue(App& app, brisa::ui::Ui& ui, WindowFrame& window);

// The Unsaved Changes prompt's answer for `document_id`; closes the prompt.
void answer_unsaved_prompt(App& app, std::uint64_t document_id, UnsavedAnswer answer);

// Removes the first tab that shows the document and, when no other tab shows it, the document and its
// history entries. An id no tab shows still removes the document.
void close_document(App& app, std::uint64_t document_id);

}  // namespace penwright::app
