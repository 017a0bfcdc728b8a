// Feeding the remaining events into Dear ImGui 1.86, whose io holds key and button states rather than
// events: a press and its release in one frame keep the key down for that frame and release it in the
// next, so that no short press is lost; clipboard events without their key press the chord for ImGui.
#include "brisa-ui/sdl_events.hpp"
#include "brisa-ui/ui.hpp"
#include "stop_keys.hpp"

#include <imgui.h>

#include <algorithm>
#include <bitset>
#include <iterator>
#include <cfloat>

namespace brisa::ui {

// Dear ImGui's clipboard callbacks reach the Ui through io.ClipboardUserData.
struct ClipboardAccess {
  static const char* get(void* user_data) {
    Ui& ui = *static_cast<Ui*>(user_data);
    if (ui.paste_fed_) {
      ui.clipboard_buffer_ = *ui.paste_fed_;
    } else {
      std::optional<std::string> text = ui.hooks_.read_clipboard ? ui.hooks_.read_clipboard() : std::nullopt;
      ui.clipboard_buffer_ = text.value_or("");
    }
    return ui.clipboard_buffer_.c_str();
  }
  static void set(void* user_data, const char* text) { static_cast<Ui*>(user_data)->copy_text(text); }
};

namespace {

void map_keys(ImGuiIO& io) {
  auto set = [&](ImGuiKey imgui_key, ToolkitKey key) { io.KeyMap[imgui_key] = static_cast<int>(key); };
  set(ImGuiKey_Tab, ToolkitKey::Tab);
  set(ImGuiKey_LeftArrow, ToolkitKey::ArrowLeft);
  set(ImGuiKey_RightArrow, ToolkitKey::ArrowRight);
  set(ImGuiKey_UpArrow, ToolkitKey::ArrowUp);
  set(ImGuiKey_DownArrow, ToolkitKey::ArrowDown);
  set(ImGuiKey_PageUp, ToolkitKey::PageUp);
  set(ImGuiKey_PageDown, ToolkitKey::PageDown);
  set(ImGuiKey_Home, ToolkitKey::Home);
  set(ImGuiKey_End, ToolkitKey::End);
  set(ImGuiKey_Insert, ToolkitKey::Insert);
  set(ImGuiKey_Delete, ToolkitKey::Delete);
  set(ImGuiKey_Backspace, ToolkitKey::Backspace);
  set(ImGuiKey_Space, ToolkitKey::Space);
  set(ImGuiKey_Enter, ToolkitKey::Enter);
  set(ImGuiKey_Escape, ToolkitKey::Escape);
  set(ImGuiKey_KeyPadEnter, ToolkitKey::Enter);
  set(ImGuiKey_A, ToolkitKey::A);
  set(ImGuiKey_C, ToolkitKey::C);
  set(ImGuiKey_V, ToolkitKey::V);
  set(ImGuiKey_X, ToolkitKey::X);
  set(ImGuiKey_Y, ToolkitKey::Y);
  set(ImGuiKey_Z, ToolkitKey::Z);
}

}  // namespace

void Ui::feed_imgui() {
  ImGuiIO& io = ImGui::GetIO();
  map_keys(io);
  prepare_window_navigation();
  paste_fed_.reset();
  texts_fed_.clear();
  io.ClipboardUserData = this;
  io.GetClipboardTextFn = ClipboardAccess::get;
  io.SetClipboardTextFn = ClipboardAccess::set;

  for (int k : deferred_key_releases_) io.KeysDown[k] = false;
  for (int b : deferred_button_releases_) io.MouseDown[b] = false;
  // A click held back from the last frame acts in this one, and what it opens (a popup, a window that
  // fits itself) is drawn unseen at first: the frame that shows it must follow by itself.
  if (!deferred_button_releases_.empty())
    repaint_.request_repaint(last_frame_.value_or(RepaintScheduler::Clock::now()));
  deferred_key_releases_.clear();
  deferred_button_releases_.clear();

  const bool keep_nav = keep_nav_ && has_focus(*keep_nav_);
  const bool keep_all = keep_all_until_ >= pass_;
  std::bitset<keymap::kToolkitKeyCount> down_now;
  bool buttons_down_now[5] = {};
  bool force_ctrl = false;
  std::optional<KeyEvent> last_press;
  auto press_for_one_frame = [&](ToolkitKey key) {
    const int i = static_cast<int>(key);
    io.KeysDown[i] = true;
    deferred_key_releases_.push_back(i);
    force_ctrl = true;
  };
  auto follows_chord = [&](ToolkitKey key) {
    return last_press && last_press->key == key && last_press->modifiers.ctrl;
  };

  for (const Event& e : input_.events) {
    if (const auto* k = std::get_if<KeyEvent>(&e)) {
      // Releases always go on: a press that reached Dear ImGui before a widget kept the key would
      // otherwise stay down there, and repeat.
      const bool kept = k->pressed && (keep_all || (keep_nav && std::ranges::find(keep_nav_keys_, k->key) != keep_nav_keys_.end()));
      if (k->key == ToolkitKey::Unidentified || kept) continue;
      const int i = static_cast<int>(k->key);
      if (k->pressed) {
        io.KeysDown[i] = true;
        down_now.set(i);
        last_press = *k;
      } else if (down_now.test(i)) {
        deferred_key_releases_.push_back(i);
      } else {
        io.KeysDown[i] = false;
      }
    } else if (const auto* t = std::get_if<TextEvent>(&e)) {
      if (keep_all) continue;
      const int start = io.InputQueueCharacters.Size;
      io.AddInputCharactersUTF8(t->text.c_str());
      texts_fed_.push_back(FedText{t->text, start, io.InputQueueCharacters.Size - start});
    } else if (const auto* ime = std::get_if<ImeEvent>(&e)) {
      io.AddInputCharactersUTF8(ime->text.c_str());
    } else if (const auto* m = std::get_if<PointerMoved>(&e)) {
      io.MousePos = ImVec2(m->x, m->y);
    } else if (std::holds_alternative<PointerGone>(e)) {
      io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    } else if (const auto* b = std::get_if<PointerButtonEvent>(&e)) {
      const int i = static_cast<int>(b->button);
      io.MousePos = ImVec2(b->x, b->y);
      if (b->pressed) {
        io.MouseDown[i] = true;
        buttons_down_now[i] = true;
      } else if (buttons_down_now[i]) {
        deferred_button_releases_.push_back(i);
      } else {
        io.MouseDown[i] = false;
      }
    } else if (const auto* w = std::get_if<WheelEvent>(&e)) {
      io.MouseWheel += w->dy / kPointsPerWheelStep;
      io.MouseWheelH -= w->dx / kPointsPerWheelStep;
    } else if (const auto* f = std::get_if<FocusEvent>(&e)) {
      io.AddFocusEvent(f->gained);
    } else if (std::holds_alternative<CopyEvent>(e)) {
      if (!follows_chord(ToolkitKey::C)) press_for_one_frame(ToolkitKey::C);
    } else if (std::holds_alternative<CutEvent>(e)) {
      if (!follows_chord(ToolkitKey::X)) press_for_one_frame(ToolkitKey::X);
    } else if (const auto* p = std::get_if<PasteEvent>(&e)) {
      paste_fed_ = p->text;
      if (!follows_chord(ToolkitKey::V)) press_for_one_frame(ToolkitKey::V);
    }
  }
  // The last chord's modifiers hold for the frame its key is down in, though they were let go after
  // it within the frame: Dear ImGui reads them beside the key.
  const Modifiers held = last_press ? last_press->modifiers : Modifiers{};
  io.KeyCtrl = input_.modifiers.ctrl || held.ctrl || force_ctrl;
  // A Tab or an arrow goes by its own Shift: one typed before a Shift+Tab read in the same batch,
  // whose Shift is down at the batch's end, goes forward.
  const bool own_shift = last_press && moves_one_stop(last_press->key);
  io.KeyShift = own_shift ? held.shift : input_.modifiers.shift || held.shift;
  io.KeyAlt = input_.modifiers.alt || held.alt;
  io.KeySuper = input_.modifiers.mac_cmd;
}

void Ui::take_back_fed_text(std::string_view text) {
  if (ImGui::GetCurrentContext() == nullptr) return;
  const auto last = std::ranges::find(texts_fed_.rbegin(), texts_fed_.rend(), text, &FedText::text);
  if (last == texts_fed_.rend()) return;
  const auto fed = std::prev(last.base());
  ImVector<ImWchar>& queue = ImGui::GetIO().InputQueueCharacters;
  if (fed->start + fed->length <= queue.Size) {
    queue.erase(queue.Data + fed->start, queue.Data + fed->start + fed->length);
    for (auto later = fed + 1; later != texts_fed_.end(); ++later) later->start -= fed->length;
  }
  texts_fed_.erase(fed);
}

}  // namespace brisa::ui
