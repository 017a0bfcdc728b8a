// The Encrypt/Decrypt File window: the fields, the check boxes, the note, the message and the button;
// the job's outcome applied; the keys in the field the user needs next.
#include "encryption/crypt_window.hpp"

#include <algorithm>

#include <brisa-ui/string_field.hpp>
#include <brisa-ui/ui.hpp>
#include <imgui.h>

#include "app/app.hpp"
#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/editor_focus.hpp"
#include "encryption/crypt_dialog.hpp"
#include "textops/dialog_widgets.hpp"
#include "view/theme.hpp"
#include "view/theme_ui.hpp"

namespace penwright::encryption {

namespace {

constexpr ImGuiWindowFlags window_flags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                          ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize |
                                          ImGuiWindowFlags_NoSavedSettings;

// The record goes with the toolkit's copies of the passphrases.
void drop_dialog(CryptWindowState& state) {
  for (std::uint32_t id : state.password_fields) brisa::ui::wipe_text_field(id);
  state.dialog.reset();
}

// Dear ImGui activates a field a frame or two after it was asked for or reached by Tab: until then,
// or for at most this many frames, what is typed waits for it.
constexpr int key_hold_frames = 3;

enum class Field { none, input, passphrase };

struct Frame {
  bool read_only = false;
  Field focus = Field::none;
  bool pressed = false;
  ImGuiID active_field = 0;  // the field that has the keys after drawing
  int active_index = -1;     // its place among the text fields, from the top
  int field_count = 0;
};

// One row of the grid: the label, then a field bound to `value`; returns the field's id.
ImGuiID row(Frame& frame, const char* label, const char* id, float width, std::string& value, bool password,
            Field which) {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label);
  ImGui::TableNextColumn();
  ImGui::SetNextItemWidth(width);
  if (which != Field::none && frame.focus == which) ImGui::SetKeyboardFocusHere();
  ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackResize;
  if (frame.read_only) flags |= ImGuiInputTextFlags_ReadOnly;
  if (password) flags |= ImGuiInputTextFlags_Password | ImGuiInputTextFlags_NoUndoRedo | ImGuiInputTextFlags_EnterReturnsTrue;
  const ImGuiID field_id = ImGui::GetID(id);
  const bool entered = ImGui::InputText(id, value.data(), value.capacity() + 1, flags, brisa::ui::grow_string, &value);
  if (password && entered && !frame.read_only) frame.pressed = true;
  if (ImGui::IsItemActive()) {
    frame.active_field = field_id;
    frame.active_index = frame.field_count;
  }
  ++frame.field_count;
  return field_id;
}

void draw_body(Frame& frame, CryptDialog& dialog, CryptWindowState& state) {
  CryptRequest& r = dialog.request;
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5, 4));
  float grid_width = 0;
  if (ImGui::BeginTable("crypt", 2, ImGuiTableFlags_SizingFixedFit)) {
    row(frame, "Input file", "##input-file", 340, r.input, false, Field::input);
    row(frame, "Output file", "##output-file", 340, r.output, false, Field::none);
    state.password_fields[0] = row(frame, "Passphrase", "##passphrase", 240, r.passphrase, true, Field::passphrase);
    if (!r.decrypt) state.password_fields[1] = row(frame, "Again", "##again", 240, r.again, true, Field::none);
    ImGui::EndTable();
    grid_width = ImGui::GetItemRectSize().x;
  }
  ImGui::PopStyleVar();
  ImGui::BeginDisabled(frame.read_only);
  ImGui::Checkbox("Replace the output file if it exists", &r.replace_output);
  ImGui::Checkbox("Delete the input file after success", &r.delete_input);
  ImGui::EndDisabled();
  if (!r.decrypt) textops::note("ChaCha20-Poly1305 with a PBKDF2-SHA256 key. A lost passphrase cannot be recovered.");
  if (dialog.message) {
    // Wrapped to the grid: a long path must not widen the window past the screen.
    ImGui::PushStyleColor(ImGuiCol_Text, view::to_imgui_colour(view::active_palette().error_text));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(grid_width, 340.0f));
    ImGui::TextUnformatted(dialog.message->c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
  }
  ImGui::Separator();
  const ImVec2 button(90, 28);
  if (dialog.job) {
    ImGui::BeginDisabled();
    ImGui::Button(r.decrypt ? "Decrypting\u2026###crypt-run" : "Encrypting\u2026###crypt-run", button);
    ImGui::EndDisabled();
  } else if (ImGui::Button(r.decrypt ? "Decrypt###crypt-run" : "Encrypt###crypt-run", button)) {
    frame.pressed = true;
  }
}

}  // namespace

bool open_crypt_command(app::App& app, std::string_view id) {
  const bool decrypt = id == "file.encryption.decrypt-file";
  if (!decrypt && id != "file.encryption.encrypt-file") return false;
  CryptWindowState& state = *app.crypt_window;
  if (state.dialog && state.dialog->job) return true;
  std::optional<std::string> path;
  if (const app::DocumentEntry* entry = app::active_document(app); entry && entry->document.path)
    path = entry->document.path->string();
  drop_dialog(state);
  state.dialog = open_crypt_dialog(decrypt, path);
  return true;
}

bool crypt_window_open(const app::App& app) { return app.crypt_window->dialog != nullptr; }

void end_crypt_run(app::App& app) {
  if (app.crypt_window->dialog) app.crypt_window->dialog->job.reset();
}

void show_crypt_window(app::App& app, brisa::ui::Ui& ui) {
  CryptWindowState& state = *app.crypt_window;
  if (!state.dialog) return;
  CryptDialog& dialog = *state.dialog;
  if (std::optional<std::string> done = poll_crypt(dialog)) {
    drop_dialog(state);
    app::information(app, std::move(*done));
    app.focus_countdown = 3;
    return;
  }

  Frame frame;
  frame.read_only = dialog.job != nullptr;
  if (dialog.focus_pending && !frame.read_only) {
    frame.focus = dialog.request.input.empty() && !dialog.message ? Field::input : Field::passphrase;
    dialog.focus_pending = false;
    dialog.hold_frames = key_hold_frames;
    dialog.hold_from = 0;
  }
  bool open = true;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  const char* title = dialog.request.decrypt ? "Decrypt File###crypt-file" : "Encrypt File###crypt-file";
  if (ImGui::Begin(title, &open, window_flags)) {
    app::describe_floating_window(ui, dialog.request.decrypt ? "Decrypt File" : "Encrypt File");
    draw_body(frame, dialog, state);
    // Only a move from one text field to the next: keys for another control must not bunch up.
    const int target = frame.active_index + (ImGui::GetIO().KeyShift ? -1 : 1);
    if (frame.active_index >= 0 && target >= 0 && target < frame.field_count &&
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Tab), false)) {
      dialog.hold_frames = key_hold_frames;
      dialog.hold_from = frame.active_field;
    }
  }
  ImGui::End();
  if (dialog.hold_frames > 0) {
    if (frame.active_field != 0 && frame.active_field != dialog.hold_from) {
      dialog.hold_frames = 0;
    } else {
      --dialog.hold_frames;
      ui.hold_keys_for_a_frame();
    }
  }

  // A running job keeps its window: the close button and the commands leave it as it is.
  if (frame.read_only) return;
  if (frame.pressed) {
    start_crypt(dialog, state.repaint);
  } else if (!open) {
    drop_dialog(state);
    app.focus_countdown = 3;
  }
}

}  // namespace penwright::encryption
