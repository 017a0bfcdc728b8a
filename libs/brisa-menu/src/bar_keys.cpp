// The bar's keyboard: Alt tap, F10, Alt+mnemonic and the title arrows (handle_bar_keys), the keys
// inside open menus (handle_menu_keys), the state kept in the toolkit's memory and its marks.
#include "brisa-menu/bar.hpp"
#include "bar_internal.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brisa::menu {
namespace {

using ui::KeyEvent;
using K = keymap::ToolkitKey;

constexpr std::uint32_t kFnvOffset = 2166136261u, kFnvPrime = 16777619u;

std::uint32_t fnv(std::uint32_t h, const void* data, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * kFnvPrime;
  return h;
}

const WidgetId kOpenMark = hash_id("brisa-menu-bar-open");
const WidgetId kFocusMark = hash_id("brisa-menu-bar-focus");
const WidgetId kLeaveFlag = hash_id("brisa-menu-bar-leave");

// Pass numbers under their own type, so a stray u64 under the same id is not read as a mark.
struct PassMark {
  std::uint64_t pass = 0;
};

bool is_alt(K key) { return key == K::AltLeft || key == K::AltRight; }
bool is_modifier(K key) {
  return key == K::ShiftLeft || key == K::ShiftRight || key == K::ControlLeft || key == K::ControlRight || is_alt(key) ||
         key == K::SuperLeft || key == K::SuperRight;
}
bool command_mod(const ui::Modifiers& m) { return m.ctrl || m.command || m.mac_cmd; }

// A press of `key` made without Ctrl or Command.
auto plain_press(K key) {
  return [key](const ui::Event& e) {
    const auto* k = std::get_if<KeyEvent>(&e);
    return k != nullptr && k->pressed && k->key == key && !command_mod(k->modifiers);
  };
}

// Removes every plain press of `key`; true when there was one.
bool consume_key_press(ui::Ui& ui, K key) { return ui.consume_events(plain_press(key)) > 0; }

// Removes the mnemonic's key presses (Alt held or not, as asked) and its one-character text events.
// Dear ImGui was fed the text before the bar ran: a field of it drawn later takes it from there,
// so the text goes out of that queue too.
void consume_mnemonic_press(ui::Ui& ui, char32_t mnemonic, bool alt) {
  std::vector<std::string> texts;
  ui.consume_events([&](const ui::Event& e) {
    if (const auto* k = std::get_if<KeyEvent>(&e))
      return k->pressed && k->modifiers.alt == alt && !command_mod(k->modifiers) && key_mnemonic(k->key) == mnemonic;
    if (const auto* t = std::get_if<ui::TextEvent>(&e)) {
      if (t->text.size() != 1) return false;
      const char c = t->text[0];
      if (static_cast<char32_t>(c >= 'a' && c <= 'z' ? c - 32 : c) != mnemonic) return false;
      texts.push_back(t->text);
      return true;
    }
    return false;
  });
  for (const std::string& t : texts) ui.take_back_fed_text(t);
}

// The mnemonic of the first key press with the given Alt state and no command modifier.
Mnemonic first_mnemonic_press(const ui::Ui& ui, bool alt) {
  for (const ui::Event& e : ui.input().events)
    if (const auto* k = std::get_if<KeyEvent>(&e))
      if (k->pressed && k->modifiers.alt == alt && !command_mod(k->modifiers))
        if (Mnemonic m = key_mnemonic(k->key)) return m;
  return std::nullopt;
}

void open_title_by_keyboard(BarKeys& keys, ui::Ui& ui, std::span<const WidgetId> popups, std::size_t i) {
  if (i >= popups.size()) return;
  ui.open_popup(popups[i]);
  keys.highlight.reset();
  keys.keyboard_mode = true;
  keys.open_first_entry = true;
  ui.repaint().request_repaint();
}

// 7. A highlighted title: Escape, the arrows, the opening keys and the titles' mnemonics.
void handle_highlighted_title(BarKeys& keys, ui::Ui& ui, bool text_input_focused, std::span<const WidgetId> popups,
                              std::span<const Mnemonic> mnemonics) {
  const std::size_t n = popups.size();
  const std::size_t m = std::min(*keys.highlight, n - 1);
  if (consume_key_press(ui, K::Escape)) keys.highlight.reset();
  else if (consume_key_press(ui, K::ArrowRight)) keys.highlight = (m + 1) % n;
  else if (consume_key_press(ui, K::ArrowLeft)) keys.highlight = (m + n - 1) % n;
  else if (consume_key_press(ui, K::ArrowDown) || consume_key_press(ui, K::Enter) || consume_key_press(ui, K::Space))
    open_title_by_keyboard(keys, ui, popups, m);
  else {
    const Mnemonic letter = first_mnemonic_press(ui, false);
    if (!letter) return;
    if (text_input_focused) {
      keys.highlight.reset();
    } else if (auto it = std::find(mnemonics.begin(), mnemonics.end(), letter); it != mnemonics.end()) {
      consume_mnemonic_press(ui, *letter, false);
      open_title_by_keyboard(keys, ui, popups, static_cast<std::size_t>(it - mnemonics.begin()));
    }
  }
  ui.repaint().request_repaint();
}

std::size_t clamp_level(const MenuNav& nav) {
  return nav.levels.empty() ? 0 : std::min(nav.levels.size() - 1, nav.active_level);
}

std::pair<bool, std::uint64_t> read_mark(const ui::Ui& ui, WidgetId id) {
  const PassMark* m = ui.memory().get<PassMark>(id);
  return m ? std::pair{true, m->pass} : std::pair{false, std::uint64_t{0}};
}

bool fresh(const ui::Ui& ui, WidgetId id) {
  const auto [found, pass] = read_mark(ui, id);
  return found && pass + 2 >= ui.pass();
}

void fresh_nav(MenuNav& nav, bool active, std::size_t open_menu) {
  MenuNav next;
  next.title_popups = std::move(nav.title_popups);
  next.active = active;
  next.open_menu = open_menu;
  nav = std::move(next);
}

}  // namespace

void hold_keys_after_the_first(ui::Ui& ui) {
  const auto& events = ui.input().events;
  bool first = false;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const auto* k = std::get_if<KeyEvent>(&events[i]);
    if (k == nullptr || !k->pressed || is_modifier(k->key)) continue;
    if (first) {
      ui.hold_keys_from(i);
      return;
    }
    first = true;
  }
}

void clear_bar_keys(BarKeys& keys) {
  keys.highlight.reset();
  keys.keyboard_mode = keys.alt_down = keys.alt_tap_pending = keys.open_first_entry = false;
}

WidgetId hash_id(std::string_view text) { return ui::stable_id(text); }
WidgetId child_id(WidgetId parent, std::string_view text) { return fnv(fnv(kFnvOffset, &parent, sizeof parent), text.data(), text.size()); }
WidgetId child_id(WidgetId parent, std::uint32_t index) { return fnv(fnv(kFnvOffset ^ 1u, &parent, sizeof parent), &index, sizeof index); }

std::pair<bool, std::uint64_t> read_menu_bar_open(const ui::Ui& ui) { return read_mark(ui, kOpenMark); }
std::pair<bool, std::uint64_t> read_menu_bar_focus(const ui::Ui& ui) { return read_mark(ui, kFocusMark); }
bool menu_bar_focused(const ui::Ui& ui) { return fresh(ui, kFocusMark); }

MenuNav load_menu_nav(ui::Ui& ui, WidgetId bar_id) {
  MenuNav nav;
  if (const MenuNav* stored = ui.memory().get<MenuNav>(child_id(bar_id, "nav"))) nav = *stored;
  std::optional<std::size_t> open;
  for (std::size_t i = 0; i < nav.title_popups.size() && !open; ++i)
    if (ui.is_popup_open(nav.title_popups[i])) open = i;
  if (open && !(nav.active && nav.open_menu == *open)) fresh_nav(nav, true, *open);
  else if (!open && nav.active) fresh_nav(nav, false, 0);
  nav.levels.clear();
  return nav;
}

BarKeys load_bar_keys(ui::Ui& ui, WidgetId bar_id) {
  BarKeys keys;
  if (const BarKeys* stored = ui.memory().get<BarKeys>(child_id(bar_id, "keys"))) keys = *stored;
  if (ui.memory().take<bool>(kLeaveFlag).value_or(false)) {
    keys.highlight.reset();
    keys.keyboard_mode = false;
  }
  return keys;
}

void store_bar_state(ui::Ui& ui, WidgetId bar_id, const BarKeys& keys, const MenuNav& nav) {
  if (keys.highlight) ui.memory().insert(kFocusMark, PassMark{ui.pass()});
  else ui.memory().remove<PassMark>(kFocusMark);
  ui.memory().insert(child_id(bar_id, "keys"), keys);
  // A menu a key opened in this pass is open too: what the keyboard types next is the menu's.
  const bool title_open = std::ranges::any_of(nav.title_popups, [&](WidgetId id) { return ui.is_popup_open(id); });
  if (nav.active || title_open) ui.memory().insert(kOpenMark, PassMark{ui.pass()});
  else ui.memory().remove<PassMark>(kOpenMark);
  ui.memory().insert(child_id(bar_id, "nav"), nav);
}

// Over every event of the pass: the keymap has already removed the chords it ran, and those are
// exactly the ones that must take the highlight away.
bool has_shortcut_chord(const ui::Ui& ui) {
  for (const ui::Event& e : ui.input().raw) {
    const auto* k = std::get_if<KeyEvent>(&e);
    if (k == nullptr || !k->pressed || is_modifier(k->key)) continue;
    const bool function_key = k->key >= K::F1 && k->key <= K::F35 && k->key != K::F10;
    if (function_key || command_mod(k->modifiers)) return true;
  }
  return false;
}

bool dismiss_menu_bar(ui::Ui& ui) {
  if (!fresh(ui, kFocusMark) || fresh(ui, kOpenMark) || !has_shortcut_chord(ui)) return false;
  ui.memory().remove<PassMark>(kFocusMark);
  ui.memory().insert(kLeaveFlag, true);
  ui.repaint().request_repaint();
  return true;
}

void handle_bar_keys(BarKeys& keys, ui::Ui& ui, bool text_input_focused, std::span<const WidgetId> popups,
                     std::span<const Mnemonic> mnemonics, MenuNav& nav, std::optional<CommandCall>& chosen) {
  if (popups.empty()) return;
  // 1. Alt taps, over every event of the pass: a widget that took the keys must not hide the tap.
  bool toggle = false;
  for (const ui::Event& e : ui.input().raw) {
    if (const auto* k = std::get_if<KeyEvent>(&e)) {
      // AltGr arrives as the right Alt key without the Alt modifier: it is a key like any other.
      const bool alt_key = is_alt(k->key) && (k->pressed ? k->modifiers.alt : keys.alt_down);
      if (k->pressed && alt_key) {
        keys.alt_down = true;
        keys.alt_tap_pending = keys.buttons_down == 0;
      } else if (k->pressed) {
        keys.alt_tap_pending = false;
      } else if (alt_key) {
        toggle |= keys.alt_tap_pending;
        keys.alt_down = keys.alt_tap_pending = false;
      }
    } else if (std::holds_alternative<ui::TextEvent>(e) || std::holds_alternative<ui::WheelEvent>(e)) {
      keys.alt_tap_pending = false;
    } else if (const auto* b = std::get_if<ui::PointerButtonEvent>(&e)) {
      const auto bit = static_cast<std::uint8_t>(1u << static_cast<unsigned>(b->button));
      keys.buttons_down = b->pressed ? keys.buttons_down | bit : keys.buttons_down & ~bit;
      keys.alt_tap_pending = false;
      toggle = false;
    } else if (const auto* f = std::get_if<ui::FocusEvent>(&e); f != nullptr && !f->gained) {
      keys.alt_tap_pending = false;
      keys.buttons_down = 0;
    }
  }
  // 2. A pointer press drops the keyboard highlight.
  for (const ui::Event& e : ui.input().events)
    if (const auto* b = std::get_if<ui::PointerButtonEvent>(&e); b != nullptr && b->pressed) {
      keys.highlight.reset();
      keys.keyboard_mode = false;
    }
  // 3. Alt with a title's mnemonic.
  if (Mnemonic m = first_mnemonic_press(ui, true)) {
    auto it = std::find(mnemonics.begin(), mnemonics.end(), m);
    if (it != mnemonics.end()) {
      consume_mnemonic_press(ui, *m, true);
      keys.alt_tap_pending = false;
      open_title_by_keyboard(keys, ui, popups, static_cast<std::size_t>(it - mnemonics.begin()));
      return;
    }
  }
  // 4. A menu is open: a plain letter picks an entry of the active level.
  if (nav.active) {
    if (Mnemonic m = first_mnemonic_press(ui, false)) {
      if (std::optional<std::size_t> i = find_mnemonic_entry(nav, *m)) {
        consume_mnemonic_press(ui, *m, false);
        keys.keyboard_mode = true;
        const MenuEntry& entry = nav.levels[clamp_level(nav)][*i];
        if (entry.command) {
          chosen = *entry.command;
          ui.close_popup();
        } else {
          open_submenu_at(nav, ui, clamp_level(nav), entry.key);
        }
        ui.repaint().request_repaint();
      }
    }
    if (toggle) {
      ui.close_popup();
      keys.keyboard_mode = false;
      ui.repaint().request_repaint();
    }
    return;
  }
  // 5. F10 or an Alt tap flips the highlight. F10's repeats are taken too, but flip nothing: a key
  // held past the repeat delay (a slow machine late to read its release) would leave the bar as
  // the count of repeats has it.
  auto& events = ui.input().events;
  const auto f10 = std::ranges::find_if(events, plain_press(K::F10));
  const bool by_f10 = f10 != events.end();
  const auto f10_at = f10 - events.begin();
  const bool f10_pressed = std::ranges::any_of(events, [](const ui::Event& e) {
    return plain_press(K::F10)(e) && !std::get<KeyEvent>(e).repeat;
  });
  consume_key_press(ui, K::F10);
  toggle |= f10_pressed;
  if (toggle) {
    keys.highlight = keys.highlight ? std::nullopt : std::optional<std::size_t>(0);
    keys.keyboard_mode = false;
    ui.repaint().request_repaint();
    // A slow pass reads F10 and the keys typed after it together: those are the bar's, read in the
    // next pass. What came before F10 stays for the widgets.
    if (keys.highlight && by_f10) ui.hold_keys_from(static_cast<std::size_t>(f10_at));
    return;
  }
  if (keys.highlight) handle_highlighted_title(keys, ui, text_input_focused, popups, mnemonics);
}

void handle_menu_keys(MenuNav& nav, ui::Ui& ui, std::span<const WidgetId> popups, std::optional<CommandCall>& chosen) {
  nav.title_popups.assign(popups.begin(), popups.end());
  if (popups.empty() || !nav.active) return;
  const std::size_t level = clamp_level(nav);
  nav.active_level = level;
  const MenuEntry* current = nullptr;
  if (level < nav.levels.size() && level < nav.highlights.size() && nav.highlights[level] &&
      *nav.highlights[level] < nav.levels[level].size())
    current = &nav.levels[level][*nav.highlights[level]];
  const std::size_t n = popups.size();
  if (consume_key_press(ui, K::Escape)) {
    ui.close_popup();
  } else if (consume_key_press(ui, K::ArrowDown)) {
    move_highlight(nav, level, true);
  } else if (consume_key_press(ui, K::ArrowUp)) {
    move_highlight(nav, level, false);
  } else if (consume_key_press(ui, K::ArrowRight)) {
    if (current != nullptr && !current->command && current->enabled) open_submenu_at(nav, ui, level, current->key);
    else ui.open_popup(popups[(nav.open_menu + 1) % n]);
  } else if (consume_key_press(ui, K::ArrowLeft)) {
    if (level == 0) {
      ui.open_popup(popups[(nav.open_menu + n - 1) % n]);
    } else {
      if (level - 1 < nav.level_ids.size()) set_open_submenu(ui, nav.level_ids[level - 1], std::nullopt);
      if (nav.highlights.size() >= level) nav.highlights.resize(level);
      nav.active_level = level - 1;
    }
  } else if (consume_key_press(ui, K::Enter) || consume_key_press(ui, K::Space)) {
    if (current != nullptr && current->enabled) {
      if (current->command) {
        chosen = *current->command;
        ui.close_popup();
      } else {
        open_submenu_at(nav, ui, level, current->key);
      }
    }
  } else {
    return;
  }
  ui.repaint().request_repaint();
}

void move_highlight(MenuNav& nav, std::size_t level, bool down) {
  if (level >= nav.levels.size()) return;
  std::vector<std::size_t> enabled;
  for (std::size_t i = 0; i < nav.levels[level].size(); ++i)
    if (nav.levels[level][i].enabled) enabled.push_back(i);
  if (enabled.empty()) return;
  const std::optional<std::size_t> h = level < nav.highlights.size() ? nav.highlights[level] : std::nullopt;
  std::size_t next;
  if (!h) {
    next = down ? enabled.front() : enabled.back();
  } else if (down) {
    auto it = std::upper_bound(enabled.begin(), enabled.end(), *h);
    next = it == enabled.end() ? enabled.front() : *it;
  } else {
    auto it = std::lower_bound(enabled.begin(), enabled.end(), *h);
    next = it == enabled.begin() ? enabled.back() : *(it - 1);
  }
  nav.highlights.resize(level + 1);
  nav.highlights[level] = next;
  nav.active_level = level;
  nav.scroll_to_highlight = true;
  if (level < nav.hover.size()) nav.hover[level].state = 2;
}

void open_submenu_at(MenuNav& nav, ui::Ui& ui, std::size_t level, WidgetId entry_key) {
  if (level >= nav.level_ids.size()) return;
  const WidgetId sub = child_id(entry_key, "submenu");
  mark_menu_shown(ui, sub);
  set_open_submenu(ui, nav.level_ids[level], sub);
  nav.active_level = level + 1;
  if (nav.highlights.size() > level + 1) nav.highlights.resize(level + 1);
  nav.pending_first = level + 1;
}

std::optional<std::size_t> find_mnemonic_entry(const MenuNav& nav, char32_t mnemonic) {
  const std::size_t level = clamp_level(nav);
  if (level >= nav.levels.size()) return std::nullopt;
  for (std::size_t i = 0; i < nav.levels[level].size(); ++i)
    if (nav.levels[level][i].enabled && nav.levels[level][i].mnemonic == mnemonic) return i;
  return std::nullopt;
}

bool in_aim_triangle(float fx, float fy, const Rect& child, float px, float py) {
  if (!(child.x0 < child.x1 && child.y0 < child.y1)) return false;
  const float edge = fx <= (child.x0 + child.x1) / 2 ? child.x0 : child.x1;
  const float ax = fx, ay = fy, bx = edge, by = child.y0 - 24, cx = edge, cy = child.y1 + 24;
  const auto cross = [&](float x0, float y0, float x1, float y1) { return (x1 - x0) * (py - y0) - (y1 - y0) * (px - x0); };
  const float c1 = cross(ax, ay, bx, by), c2 = cross(bx, by, cx, cy), c3 = cross(cx, cy, ax, ay);
  return (c1 >= 0 && c2 >= 0 && c3 >= 0) || (c1 <= 0 && c2 <= 0 && c3 <= 0);
}

std::optional<WidgetId> open_submenu_of(const ui::Ui& ui, WidgetId container) {
  const MenuState* state = ui.memory().get<MenuState>(child_id(container, "menu_state"));
  if (state == nullptr || !state->open || state->shown_pass + 1 < ui.pass()) return std::nullopt;
  const MenuState* child = ui.memory().get<MenuState>(child_id(*state->open, "menu_state"));
  if (child == nullptr || child->shown_pass + 1 < ui.pass()) return std::nullopt;
  return state->open;
}

void set_open_submenu(ui::Ui& ui, WidgetId container, std::optional<WidgetId> child) {
  MenuState& state = ui.memory().get_or_insert<MenuState>(child_id(container, "menu_state"));
  state.open = child;
  state.shown_pass = std::max(state.shown_pass, ui.pass());
  if (child) mark_menu_shown(ui, *child);
}

void mark_menu_shown(ui::Ui& ui, WidgetId container) {
  ui.memory().get_or_insert<MenuState>(child_id(container, "menu_state")).shown_pass = ui.pass();
}

}  // namespace brisa::menu
