// The drawn keyboard under the table: keys coloured by what uses them under the chosen modifiers,
// the modifier toggles, and the key panel beside it with the selected key's uses and Assign.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <brisa-keymap/dialog_texts.hpp>
#include <brisa-keymap/groups.hpp>
#include <brisa-keymap/reports.hpp>
#include <brisa-keymap/template.hpp>
#include <brisa-ui/colour.hpp>
#include <brisa-ui/galley.hpp>
#include <imgui.h>
#include <imgui_internal.h>

#include "view.hpp"

namespace brisa::keymap::view {
namespace {

// Normal caps can be selected and Modifier caps toggled. CapsLock and SystemKey are drawn dimmed
// without a button, and Gap only takes up width.
enum class CapKind : std::uint8_t { Normal, Modifier, CapsLock, SystemKey, Gap };
// These values index the toggle, held and effective arrays as well as the word and symbol tables
// below, so the order must stay the same in all of them.
enum : std::uint8_t { kCmd = 0, kCtrl = 1, kAlt = 2, kShift = 3 };
// Lies outside 0 to 3 and so can mean "no modifier was toggled".
constexpr std::uint8_t kNone = 255;

// `code` is a key code for a Normal cap and a modifier index for a Modifier cap; the other kinds
// leave it at 0. `width` is in key units and is multiplied by the unit size when drawn.
struct Cap {
  CapKind kind;
  std::uint8_t code;
  float width;
};

constexpr Cap normal(KeyCode k, float w = 1) { return {CapKind::Normal, k, w}; }
constexpr Cap modifier(std::uint8_t m, float w) { return {CapKind::Modifier, m, w}; }
constexpr Cap gap(float w) { return {CapKind::Gap, 0, w}; }

using namespace key;
// This and the two helpers below count on the letters, digits and function keys having consecutive
// codes: letter('C') is A + 2 and f(1) is F1 itself.
constexpr KeyCode letter(char c) { return static_cast<KeyCode>(A + (c - 'A')); }
constexpr KeyCode digit(int d) { return static_cast<KeyCode>(Num0 + d); }
constexpr KeyCode f(int n) { return static_cast<KeyCode>(F1 + n - 1); }

// Built on first use and kept. The widths in each row add up to 15 units, for instance 1.5 + 10 +
// 1 + 1 + 1.5 in the Tab row. The navigation cluster is placed on that assumption, so a changed
// width needs a matching change in its row.
const std::vector<std::vector<Cap>>& main_rows() {
  static const std::vector<std::vector<Cap>> rows = [] {
    std::vector<std::vector<Cap>> r(5);
    r[0] = {normal(Escape), gap(1), normal(f(1)), normal(f(2)), normal(f(3)), normal(f(4)), gap(0.5f),
            normal(f(5)), normal(f(6)), normal(f(7)), normal(f(8)), gap(0.5f), normal(f(9)), normal(f(10)),
            normal(f(11)), normal(f(12))};
    r[1].push_back(normal(Backtick));
    // Runs 1 to 9 and then 0, because 10 % 10 is 0.
    for (int d = 1; d <= 10; ++d) r[1].push_back(normal(digit(d % 10)));
    r[1].insert(r[1].end(), {normal(Minus), normal(Equals), normal(Backspace, 2)});
    r[2].push_back(normal(Tab, 1.5f));
    for (const char c : std::string_view("QWERTYUIOP")) r[2].push_back(normal(letter(c)));
    r[2].insert(r[2].end(), {normal(OpenBracket), normal(CloseBracket), normal(Backslash, 1.5f)});
    r[3].push_back({CapKind::CapsLock, 0, 1.75f});
    for (const char c : std::string_view("ASDFGHJKL")) r[3].push_back(normal(letter(c)));
    r[3].insert(r[3].end(), {normal(Semicolon), normal(Quote), normal(Enter, 2.25f)});
    r[4].push_back(modifier(kShift, 2.25f));
    for (const char c : std::string_view("ZXCVBNM")) r[4].push_back(normal(letter(c)));
    r[4].insert(r[4].end(), {normal(Comma), normal(Period), normal(Slash), modifier(kShift, 2.75f)});
    return r;
  }();
  return rows;
}

// Also 15 units wide in both variants. The PC row uses kCmd for its outer keys, which
// modifier_caption labels Ctrl on that layout.
const std::vector<Cap>& bottom_row(bool pc) {
  static const std::vector<Cap> pc_row{modifier(kCmd, 1.5f),  {CapKind::SystemKey, 0, 1.25f}, modifier(kAlt, 1.5f),
                                       normal(Space, 6.5f),   modifier(kAlt, 1.5f), {CapKind::SystemKey, 0, 1.25f},
                                       modifier(kCmd, 1.5f)};
  static const std::vector<Cap> mac_row{modifier(kCtrl, 1.5f), modifier(kAlt, 1.25f), modifier(kCmd, 1.5f),
                                        normal(Space, 6.5f),   modifier(kCmd, 1.5f), modifier(kAlt, 1.25f),
                                        modifier(kCtrl, 1.5f)};
  return pc ? pc_row : mac_row;
}

// The navigation cluster: row, column (0-2) and key.
struct NavCap {
  int row, column;
  KeyCode key;
};
constexpr std::array<NavCap, 10> kNavigation{{{1, 0, Insert}, {1, 1, Home}, {1, 2, PageUp}, {2, 0, Delete},
                                              {2, 1, End}, {2, 2, PageDown}, {4, 1, Up}, {5, 0, Left},
                                              {5, 1, Down}, {5, 2, Right}}};

// Used in widget IDs and report names, not as visible text, so they stay the same in every
// language.
constexpr std::array<const char*, 4> kModifierWords{"cmd", "ctrl", "alt", "shift"};
constexpr std::array<const char*, 4> kModifierSymbols{"⌘", "⌃", "⌥", "⇧"};

// Filled while the keyboard and the panel are drawn and carried out by apply_key_actions
// afterwards. The defaults mean that nothing was pressed.
struct KeyActions {
  std::uint8_t toggled_modifier = kNone;
  KeyCode clicked_key = kNoKey;
  std::optional<CommandCall> go_to;
  bool assign = false;
};

// The palette's key colours: application, context, both, modifier on, key.
struct KeyColours {
  std::uint32_t application, context, both, modifier_on, key;
};

// A palette from the settings takes precedence, with its entries 4 to 8 in the order of
// KeyColours. Without one the colours come from the current theme.
KeyColours key_colours(const View& v) {
  if (const auto& p = v.host.settings().palette) return {(*p)[4], (*p)[5], (*p)[6], (*p)[7], (*p)[8]};
  const ui::ThemeColours& theme = ui::theme_colours();
  return {ImGui::GetColorU32(ImGuiCol_Header), theme.warning, theme.error, ImGui::GetColorU32(ImGuiCol_ButtonActive),
          ImGui::GetColorU32(ImGuiCol_Button)};
}

std::uint8_t channel(std::uint32_t c, int shift) { return static_cast<std::uint8_t>((c >> shift) & 0xFF); }

// Rounds and clamps each channel, so a scaled colour cannot spill into its neighbour.
std::uint32_t pack(float r, float g, float b, float a) {
  const auto ch = [](float x) { return static_cast<std::uint32_t>(std::clamp(std::lround(x), 0L, 255L)); };
  return IM_COL32(ch(r), ch(g), ch(b), ch(a));
}

// `rgb` is a factor but `alpha` is the final value from 0 to 255. A caller that wants the alpha
// scaled too has to multiply it first, as the dimmed caps do.
std::uint32_t scaled(std::uint32_t c, float rgb, float alpha) {
  return pack(channel(c, IM_COL32_R_SHIFT) * rgb, channel(c, IM_COL32_G_SHIFT) * rgb,
              channel(c, IM_COL32_B_SHIFT) * rgb, alpha);
}

// Dark or light text by the fill's brightness as it shows over the window (theme fills may be
// translucent).
std::uint32_t text_on(std::uint32_t fill) {
  const std::uint32_t back = ImGui::GetColorU32(ImGuiCol_WindowBg);
  const float a = channel(fill, IM_COL32_A_SHIFT) / 255.0f;
  // Blends the fill with the window behind it. Half-transparent white over black comes to about
  // 128, below the threshold of 150, and gets light text, while opaque white gives 255 and dark
  // text.
  const auto shown = [&](int shift) { return channel(fill, shift) * a + channel(back, shift) * (1 - a); };
  const float y = 0.299f * shown(IM_COL32_R_SHIFT) + 0.587f * shown(IM_COL32_G_SHIFT) + 0.114f * shown(IM_COL32_B_SHIFT);
  return y > 150 ? IM_COL32(24, 24, 24, 255) : IM_COL32(240, 240, 240, 255);
}

// Rounds to the nearest 1/32: 10.02 becomes 10.03125.
float round_32(float x) { return std::round(x * 32) / 32; }

// The state one frame is drawn from. `held` are the modifiers pressed now and `effective` adds
// those toggled on. The shared pointer keeps the key index alive for as long as the frame uses it.
struct KeyboardFrame {
  bool pc = true;
  std::array<bool, 4> held{};
  std::array<bool, 4> effective{};
  std::shared_ptr<const KeyIndex> index;
  KeyColours colours{};
};

// The chord a key stands for under the effective modifiers. On a PC layout Ctrl lives in the Cmd
// slot, so Ctrl+Shift is looked up as Cmd+Shift, the same form that key_list_entries uses.
// Comparing the two chords in the key panel depends on this.
Chord lookup_chord(const KeyboardFrame& k, KeyCode key) {
  Chord c{k.effective[kCmd], k.effective[kCtrl], k.effective[kAlt], k.effective[kShift], key, false};
  if (k.pc && c.ctrl) c = Chord{true, false, c.alt, c.shift, key, false};
  return c;
}

// A text supplied by the host wins; the built-in captions are the fallback. Space has an empty
// caption on the Mac layout, and draw_keyboard_key then paints none.
std::string key_caption(const View& v, KeyCode key, bool pc) {
  const ChordLayout layout = v.host.keymap.layout;
  if (auto text = v.host.texts.key_text(key, layout)) return *text;
  switch (key) {
    case Escape: return pc ? "Esc" : "esc";
    case Tab: return pc ? std::string(key_name(key)) : "tab";
    case Backspace: return pc ? std::string(key_name(key)) : "delete";
    case Enter: return pc ? std::string(key_name(key)) : "return";
    case Space: return pc ? std::string(key_name(key)) : "";
    case Insert: return pc ? "Ins" : "ins";
    case Delete: return pc ? "Del" : "fwd del";
    case Home: return pc ? std::string(key_name(key)) : "home";
    case End: return pc ? std::string(key_name(key)) : "end";
    case PageUp: return pc ? "PgUp" : "page up";
    case PageDown: return pc ? "PgDn" : "page down";
    case Up: return "↑";
    case Down: return "↓";
    case Left: return "←";
    case Right: return "→";
    default: return std::string(key_name(key));
  }
}

// The name for use in sentences. It takes the host's text like key_caption, but falls back to
// words where the cap shows an abbreviation or an arrow.
std::string key_word(const View& v, KeyCode key) {
  if (auto text = v.host.texts.key_text(key, v.host.keymap.layout)) return *text;
  if (key == PageUp) return "Page Up";
  if (key == PageDown) return "Page Down";
  return std::string(key_name(key));
}

// The run list is empty, so the whole text takes one colour.
ui::Galley key_text(float size, float wrap, const std::string& text, std::uint32_t max_rows, std::uint32_t colour) {
  return ui::layout_galley(*ImGui::GetFont(), size, text, colour, {}, wrap, max_rows);
}

// The inset of 0.75 is half the line's thickness of 1.5, which keeps the stroke inside the key.
void hover_outline(ImDrawList& dl, const ui::Rect& body, std::uint32_t colour) {
  dl.AddRect(ImVec2(body.x0 + 0.75f, body.y0 + 0.75f), ImVec2(body.x1 - 0.75f, body.y1 - 0.75f), colour, 3, 0, 1.5f);
}

// Works out fill and texts by kind, paints them, then lays an invisible button over the cap.
// Clicks are only noted in `actions`, so the keys drawn later in this frame still see the same
// selection and modifiers.
void draw_keyboard_key(View& v, const KeyboardFrame& k, ui::Rect cap, const Cap& key, float unit, KeyActions& actions) {
  if (key.kind == CapKind::Gap) return;
  const KeyCapSizes sizes = key_cap_sizes(unit);
  const ui::Rect body{cap.x0 + sizes.inset, cap.y0 + sizes.inset, cap.x1 - sizes.inset, cap.y1 - sizes.inset};
  const float hb = body.height();
  const float wrap = std::max(1.0f, body.width() - 2 * sizes.margin);
  std::uint32_t fill = k.colours.key;
  std::string top, caption;
  std::vector<std::string> labels;
  std::string description;
  // Filled in for Normal caps only. The other kinds return before it is read.
  Chord chord{};
  switch (key.kind) {
    case CapKind::Normal: {
      chord = lookup_chord(k, key.code);
      const std::vector<KeyUse>& uses = key_uses(*k.index, v.host.keymap, chord);
      const KeyUseSummary summary = summarize_key_uses(uses);
      // Four cases: used by the application, by another scope, by both, or by neither, which keeps
      // the plain key colour. The description below makes the same choice and must change along
      // with it.
      fill = summary.in_application ? (summary.in_other_scope ? k.colours.both : k.colours.application)
                                    : (summary.in_other_scope ? k.colours.context : k.colours.key);
      description = summary.in_application ? (summary.in_other_scope ? "Both" : "Application")
                                            : (summary.in_other_scope ? "Panel or context" : "Not assigned");
      if (!uses.empty()) {
        const auto app = std::ranges::find(uses, std::string(kApplicationScope), &KeyUse::scope);
        // A key has room for one command, so an application-wide use goes first and otherwise the
        // first use found.
        top = keymap_command_label(v.host.texts, v.host.keymap, (app != uses.end() ? *app : uses.front()).call);
      }
      for (const KeyUse& use : uses) {
        std::string label = command_label_with_scope(v.host.texts, v.host.keymap, use.call);
        // Two uses can end up with the same label, which is then listed once, at its first place.
        if (std::ranges::find(labels, label) == labels.end()) labels.push_back(std::move(label));
      }
      caption = key_caption(v, key.code, k.pc);
      break;
    }
    case CapKind::Modifier:
      // Lights up for a toggled modifier as well as one being held.
      if (k.effective[key.code]) fill = k.colours.modifier_on;
      if (!k.pc) top = kModifierSymbols[key.code];
      caption = modifier_caption(v, key.code);
      break;
    case CapKind::CapsLock:
    case CapKind::SystemKey:
      // Dims the colour and the alpha by the same 0.7 to show that the cap does nothing.
      fill = scaled(fill, 0.7f, channel(fill, IM_COL32_A_SHIFT) * 0.7f);
      caption = key.kind == CapKind::CapsLock ? "Caps Lock" : (v.host.keymap.layout == ChordLayout{1} ? "Win" : "Super");
      break;
    case CapKind::Gap: return;
  }
  // Must follow the switch, because it depends on the final fill.
  const std::uint32_t ink = text_on(fill);
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  dl.AddRectFilled(ImVec2(body.x0, body.y0), ImVec2(body.x1, body.y1), fill, 3);
  const KeymapTexts& texts = v.host.texts;
  if (!top.empty()) {
    // The command gets a second line if the body is taller than four font sizes, so above 40 at
    // size 10.
    const ui::Galley g = key_text(sizes.font, wrap, texts.run_text(top), hb > 4 * sizes.font ? 2 : 1, ink);
    ui::paint_galley(dl, *ImGui::GetFont(), body.x0 + sizes.margin, body.y0 + sizes.margin / 2, g);
  }
  if (!caption.empty()) {
    // The caption shares the cap with a command and then keeps to one line. Alone it may take two,
    // if the body is taller than three font sizes.
    const std::uint32_t rows = !top.empty() ? 1 : (hb > 3 * sizes.font ? 2 : 1);
    const ui::Galley g = key_text(sizes.font, wrap, texts.run_text(caption), rows, scaled(ink, 0.85f, 217));
    // Subtracting the text's height anchors the caption to the bottom edge, whether it has one
    // line or two.
    ui::paint_galley(dl, *ImGui::GetFont(), body.x0 + sizes.margin, body.y1 - sizes.margin / 2 - g.height, g);
  }
  if (key.kind == CapKind::CapsLock || key.kind == CapKind::SystemKey) return;
  ImGui::SetCursorScreenPos(ImVec2(body.x0, body.y0));
  // ImGui does not accept an invisible button of zero size, which a very small keyboard could
  // otherwise ask for.
  const ImVec2 size(std::max(body.width(), 1.0f), std::max(hb, 1.0f));
  if (key.kind == CapKind::Modifier) {
    ImGui::PushID("kbmod");
    ImGui::PushID(kModifierWords[key.code]);
    // Keyboard navigation passes over these caps; the header offers the same modifiers as items it
    // can reach.
    ImGui::PushItemFlag(ImGuiItemFlags_NoNav, true);
    // Most modifiers appear twice in the drawing, on the left and on the right, so the x position
    // makes the two IDs differ.
    const bool clicked = ImGui::InvisibleButton(std::to_string(static_cast<int>(body.x0)).c_str(), size);
    ImGui::PopItemFlag();
    ImGui::PopID();
    ImGui::PopID();
    if (ImGui::IsItemHovered()) hover_outline(dl, body, ink);
    if (clicked) actions.toggled_modifier = key.code;
    return;
  }
  ImGui::PushID("key");
  const bool clicked = ImGui::InvisibleButton(std::string(key_name(key.code)).c_str(), size);
  ImGui::PopID();
  const bool any = std::ranges::any_of(k.effective, [](bool b) { return b; });
  // With a modifier on, the key is announced as the full chord, otherwise by its name alone.
  const std::string name = any ? chord_label(texts, chord, v.host.keymap.layout) : key_word(v, key.code);
  std::string joined;
  for (const std::string& label : labels) joined += (joined.empty() ? "" : ", ") + label;
  const std::string accessible =
      labels.empty() ? name : fill_template(v.text("{chord}: {label}"), {{"chord", name}, {"label", joined}});
  // One outline at a time: selection comes before keyboard focus, and focus before hovering.
  if (v.state.selected_key == key.code) {
    dl.AddRect(ImVec2(body.x0 - 2, body.y0 - 2), ImVec2(body.x1 + 2, body.y1 + 2), ImGui::GetColorU32(ImGuiCol_Text), 3,
               0, 2);
  } else if (ImGui::IsItemFocused()) {
    dl.AddRect(ImVec2(body.x0 - 1, body.y0 - 1), ImVec2(body.x1 + 1, body.y1 + 1),
               ImGui::GetColorU32(ImGuiCol_NavHighlight), 3, 0, 2);
  } else if (ImGui::IsItemHovered()) {
    hover_outline(dl, body, ink);
  }
  if (ImGui::IsItemHovered() && !labels.empty()) {
    std::string tip;
    for (const std::string& label : labels) tip += (tip.empty() ? "" : "\n") + label;
    ImGui::SetTooltip("%s", texts.run_text(tip).c_str());
  }
  // The button may be larger than a tiny key because of its minimum size. Code that asks for the
  // last item's rectangle from here on gets the key's real body.
  ImGui::GetCurrentContext()->LastItemData.Rect = ImRect(body.x0, body.y0, body.x1, body.y1);
  v.report("shortcuts.key." + std::string(key_name(key.code)), accessible);
  // Describes the key to accessibility tools with its uses in the name and its colour's meaning in
  // words, so the information does not depend on seeing the colour.
  ui::AccessNode node(ImGui::GetItemID(), "selectable", accessible, v.text(description), !v.blocked(), body);
  if (v.state.selected_key == key.code) node.tags.push_back("selected");
  v.ui.describe(std::move(node));
  if (clicked) actions.clicked_key = key.code;
}

void draw_keyboard_header(View& v, const KeyboardFrame& k, KeyActions& actions) {
  const KeymapTexts& texts = v.host.texts;
  ImGui::AlignTextToFramePadding();
  ImGui::PushStyleColor(ImGuiCol_Text, v.weak_colour);
  ImGui::TextUnformatted(texts.run_text(v.text(k.pc ? "Keyboard: US" : "Keyboard: US (macOS)")).c_str());
  ImGui::PopStyleColor();
  ImGui::SameLine(0, 8);
  // The PC layout has no kCtrl toggle, since Ctrl is the kCmd entry there. Offering both would
  // show two buttons named Ctrl.
  const std::vector<std::uint8_t> mods = k.pc ? std::vector<std::uint8_t>{kCmd, kAlt, kShift}
                                              : std::vector<std::uint8_t>{kCmd, kCtrl, kAlt, kShift};
  for (const std::uint8_t m : mods) {
    std::string text = modifier_caption(v, m);
    if (!k.pc) text = std::string(kModifierSymbols[m]) + " " + text;
    text = texts.run_text(text);
    const bool on = v.state.modifier_toggles[m] || k.held[m];
    // The part after "##" is not shown but keeps the IDs distinct, even if two captions were
    // translated alike.
    if (ImGui::Selectable((text + "##mod" + kModifierWords[m]).c_str(), on, 0, ImVec2(ImGui::CalcTextSize(text.c_str()).x, 0)))
      actions.toggled_modifier = m;
    v.report(std::string("shortcuts.mod.") + kModifierWords[m], text);
    ImGui::SameLine();
  }
  ImGui::SameLine(0, 12);
  // Takes its colours from the same frame as the caps, so the legend matches a custom palette too.
  const std::array<std::pair<std::uint32_t, const char*>, 4> legend{
      {{k.colours.application, "Application"}, {k.colours.context, "Panel or context"}, {k.colours.both, "Both"},
       {k.colours.modifier_on, "Modifier on"}}};
  for (const auto& [colour, label] : legend) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Centres the 12-pixel square in the row: at a frame height of 20 it starts 4 below the top.
    const float y = at.y + (ImGui::GetFrameHeight() - 12) / 2;
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(at.x, y), ImVec2(at.x + 12, y + 12), colour, 2);
    ImGui::Dummy(ImVec2(12, ImGui::GetFrameHeight()));
    ImGui::SameLine(0, 4);
    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleColor(ImGuiCol_Text, v.weak_colour);
    ImGui::TextUnformatted(v.host.texts.run_text(v.text(label)).c_str());
    ImGui::PopStyleColor();
    ImGui::SameLine(0, 12);
  }
  // Ends the line that the last SameLine kept open, so the keyboard starts below the header.
  ImGui::NewLine();
}

// One use of the selected key: its chord in a cell 72 wide, then the command as a link. The caller
// puts the row number on the ID stack, because the same command can appear under several chords.
void key_list_row(View& v, const KeyListEntry& entry, const Chord& current, KeyActions& actions) {
  const float height = ImGui::GetFrameHeight();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const std::string chord = chord_label(v.host.texts, entry.use.binding.chord, v.host.keymap.layout);
  // Right to left, the chord is aligned with the right edge of its cell. The cell itself stays on
  // the left.
  const float cell_x = v.host.texts.is_right_to_left() ? at.x + 72 - ImGui::CalcTextSize(chord.c_str()).x : at.x;
  ImGui::SetCursorScreenPos(ImVec2(cell_x, at.y + (height - ImGui::GetTextLineHeight()) / 2));
  // A long chord (a double press) stays in its cell.
  ImGui::PushClipRect(ImVec2(at.x, at.y), ImVec2(at.x + 68, at.y + height), true);
  // Marks the uses that apply under the modifiers in effect now.
  if (entry.lookup == current) {
    strong_text(chord);
  } else {
    ImGui::TextUnformatted(chord.c_str());
  }
  ImGui::PopClipRect();
  ImGui::SetCursorScreenPos(ImVec2(at.x + 72, at.y));
  const std::string label =
      v.host.texts.run_text(command_label_with_scope(v.host.texts, v.host.keymap, entry.use.call));
  const ImVec2 text = ImGui::CalcTextSize(label.c_str());
  ImGui::PushID(label.c_str());
  // The button takes the clicks and the focus. The text is painted over it by hand to get the link
  // colour and the underline.
  const bool clicked = ImGui::InvisibleButton("link", ImVec2(std::max(text.x, 1.0f), height));
  ImGui::PopID();
  const ImVec2 p(at.x + 72, at.y + (height - text.y) / 2);
  const std::uint32_t link = ImGui::GetColorU32(ImGuiCol_NavHighlight);
  ImGui::GetWindowDrawList()->AddText(p, link, label.c_str());
  if (ImGui::IsItemHovered() || ImGui::IsItemFocused())
    ImGui::GetWindowDrawList()->AddLine(ImVec2(p.x, p.y + text.y), ImVec2(p.x + text.x, p.y + text.y), link);
  if (clicked) actions.go_to = entry.use.call;
}

// Shows a hint while no key is selected. Otherwise it draws the key's name, the Assign button if
// the settings allow it, and the uses of the key under every modifier combination, not just the
// current one.
void draw_key_panel(View& v, const KeyboardFrame& k, KeyActions& actions) {
  ShortcutsDialogState& state = v.state;
  const KeymapTexts& texts = v.host.texts;
  if (state.selected_key == kNoKey) {
    ImGui::PushStyleColor(ImGuiCol_Text, v.weak_colour);
    ImGui::TextWrapped("%s", texts.run_text(v.text("Click a key to see its shortcuts")).c_str());
    ImGui::PopStyleColor();
    return;
  }
  const KeyCode key = state.selected_key;
  strong_text(texts.run_text(fill_template(v.text("Key: {key}"), {{"key", key_word(v, key)}})));
  const Chord current = lookup_chord(k, key);
  if (v.host.settings().allow_key_capture) {
    // A selected command may be absent from the current keymap, so having a selection is not
    // enough to enable the button.
    const bool known = state.selected && find_command(v.host.keymap, *state.selected).has_value();
    const std::string label = texts.run_text(v.text("Assign to Selected"));
    if (shortcuts_button(v, known, label, "shortcuts.assignKey")) actions.assign = true;
    // ImGui reports no hovering for a disabled item by default, and the disabled button is the one
    // that needs the explanation.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
      if (known) {
        const std::string chord = chord_label(texts, current, v.host.keymap.layout);
        const std::string command = keymap_command_label(texts, v.host.keymap, *state.selected);
        const std::string tip =
            fill_template(v.text("Assign {chord} to {label}"), {{"chord", chord}, {"label", command}});
        ImGui::SetTooltip("%s", mark_search_match(texts, tip, chord).c_str());
      } else {
        ImGui::SetTooltip("%s", texts.run_text(v.text("Select a command first")).c_str());
      }
    }
  }
  const std::vector<KeyListEntry> entries = key_list_entries(*k.index, v.host.keymap, key);
  if (entries.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, v.weak_colour);
    ImGui::TextWrapped("%s", texts.run_text(v.text("Nothing uses this key")).c_str());
    ImGui::PopStyleColor();
    return;
  }
  // A scroll area of its own keeps the key's name and the Assign button in view when the list is
  // long.
  ImGui::BeginChild("keylist", ImVec2(0, 0), false, ImGuiWindowFlags_NavFlattened);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    key_list_row(v, entries[i], current, actions);
    ImGui::PopID();
  }
  ImGui::EndChild();
}

// Runs after drawing. A click on a key is applied before Assign is looked at, and Assign uses the
// modifiers that were in effect when the frame was drawn, the ones its tooltip names.
void apply_key_actions(View& v, const KeyboardFrame& k, const KeyActions& actions) {
  ShortcutsDialogState& state = v.state;
  if (actions.toggled_modifier != kNone) apply_modifier_toggle(state.modifier_toggles, k.held, actions.toggled_modifier);
  if (actions.clicked_key != kNoKey) state.selected_key = actions.clicked_key;
  if (actions.go_to) go_to_command(state, *actions.go_to);
  if (actions.assign && state.selected && state.selected_key != kNoKey) {
    // A running capture is cancelled before the new binding is proposed, so the two do not compete
    // for the same state.
    if (state.capture) cancel_capture(state);
    // A copy, so the command stays valid even if the selection changes during the call.
    const CommandCall command = *state.selected;
    Chord chord{k.effective[kCmd], k.effective[kCtrl], k.effective[kAlt], k.effective[kShift], state.selected_key, false};
    propose_binding_with_policy(state, v.host, command, std::nullopt, Binding{state.capture_scope, chord});
  }
}

}  // namespace

// Splits the area into keyboard and panel with 12 between them, and swaps their sides for right to
// left. At a width of 1000 the panel gets 300 and the keyboard 688; with a height of 250 the unit
// is min(688 / 18.5, 250 / 6.25), about 37.2.
KeyboardLayout keyboard_layout(ui::Rect r, bool right_to_left) {
  r = ui::Rect{round_32(r.x0), round_32(r.y0), round_32(r.x1), round_32(r.y1)};
  const float w = r.width();
  // The cap of half the width wins over the minimum of 160: a width of 300 gives 90, raised to
  // 160, then cut to 150.
  const float side = std::min(std::clamp(0.3f * w, 160.0f, 320.0f), 0.5f * w);
  KeyboardLayout out;
  out.view = r;
  out.side = side;
  if (right_to_left) {
    out.panel = ui::Rect{r.x0, r.y0, r.x0 + side, r.y1};
    out.keyboard = ui::Rect{r.x0 + side + 12, r.y0, r.x1, r.y1};
  } else {
    out.keyboard = ui::Rect{r.x0, r.y0, r.x1 - side - 12, r.y1};
    out.panel = ui::Rect{r.x1 - side, r.y0, r.x1, r.y1};
  }
  // The keyboard is 18.5 units wide (15 for the main keys, a gap of 0.5, and 3 navigation columns)
  // and 6.25 high (six rows and a gap of 0.25). The floor of 1 covers areas too small to hold it.
  out.unit = std::max(1.0f, std::min(out.keyboard.width() / 18.5f, r.height() / 6.25f));
  return out;
}

// Sizes follow the key unit within limits that keep text readable. A unit of 40 gives 10.4, 2 and
// 4; at 20 the first would be 5.2 and is raised to 7.
KeyCapSizes key_cap_sizes(float unit) {
  return {std::clamp(0.26f * unit, 7.0f, 12.0f), std::clamp(0.05f * unit, 1.0f, 2.0f), std::clamp(0.1f * unit, 2.0f, 4.0f)};
}

// Clicking a modifier that is held down clears its toggle instead of flipping it, so it goes off
// when the key is released. One that is not held simply switches.
void apply_modifier_toggle(std::array<bool, 4>& toggles, const std::array<bool, 4>& held, std::uint8_t m) {
  if (held[m]) {
    toggles[m] = false;
  } else {
    toggles[m] = !toggles[m];
  }
}

// Looks the key up under each modifier combination and keeps with every use the chord it was found
// by, which the panel compares with the current one.
std::vector<KeyListEntry> key_list_entries(const KeyIndex& index, const Keymap& keymap, KeyCode key) {
  std::vector<KeyListEntry> out;
  const bool pc = is_pc(keymap.layout);
  // The bits stand for Cmd 8, Ctrl 4, Alt 2 and Shift 1, so the list begins with the bare key,
  // then Shift, Alt, and Alt+Shift. A PC layout is left with 8 of the 16.
  for (int bits = 0; bits < 16; ++bits) {
    const Chord lookup{(bits & 8) != 0, (bits & 4) != 0, (bits & 2) != 0, (bits & 1) != 0, key, false};
    if (pc && lookup.ctrl) continue;  // folded into Cmd
    const std::size_t start = out.size();
    for (const KeyUse& use : key_uses(index, keymap, lookup)) out.push_back({use, lookup});
    // Sorts just the entries added for this combination. The combinations keep their order, and
    // uses with equal command ids stay as the index gave them.
    std::stable_sort(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(),
                     [](const KeyListEntry& a, const KeyListEntry& b) { return a.use.call.id < b.use.call.id; });
  }
  return out;
}

// On a PC layout both kCmd and kCtrl read Ctrl, in line with the folding in lookup_chord.
std::string modifier_caption(const View& v, std::uint8_t modifier) {
  const bool pc = is_pc(v.host.keymap.layout);
  switch (modifier) {
    case kCmd: return v.text(pc ? "Ctrl" : "Command");
    case kCtrl: return v.text(pc ? "Ctrl" : "Control");
    case kAlt: return v.text(pc ? "Alt" : "Option");
    default: return v.text("Shift");
  }
}

// Gathers the frame's state, draws header, keys and key panel from it, and applies the collected
// actions at the end.
void draw_keyboard_view(View& v, ui::Rect area) {
  ShortcutsDialogState& state = v.state;
  KeyboardFrame k;
  k.pc = is_pc(v.host.keymap.layout);
  // While a shortcut is being captured the pressed modifiers belong to the capture, so they do not
  // recolour the keyboard. The toggles still count.
  if (!state.capture) {
    const ui::Modifiers& m = v.ui.input().modifiers;
    k.held = k.pc ? std::array<bool, 4>{m.ctrl || m.command, false, m.alt, m.shift}
                  : std::array<bool, 4>{m.mac_cmd || m.command, m.ctrl, m.alt, m.shift};
  }
  for (std::size_t i = 0; i < 4; ++i) k.effective[i] = state.modifier_toggles[i] || k.held[i];
  // Drops a Ctrl toggle that may still be set from the Mac layout and has no button here to turn
  // it off.
  if (k.pc) k.effective[kCtrl] = false;
  k.index = commands_by_key(state.key_usage_cache, v.host.keymap);
  k.colours = key_colours(v);
  KeyActions actions;

  ImGui::SetCursorScreenPos(ImVec2(area.x0, area.y0));
  ImGui::BeginChild("keyboard", ImVec2(area.width(), area.height()), false,
                    ImGuiWindowFlags_NavFlattened | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::BeginDisabled(v.blocked());
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddLine(ImVec2(area.x0, origin.y), ImVec2(area.x1, origin.y),
                                      ImGui::GetColorU32(ImGuiCol_Separator));
  ImGui::Dummy(ImVec2(0, 4));
  draw_keyboard_header(v, k, actions);
  // Read after the header has been laid out, so the keyboard gets the height that is left.
  const float top = ImGui::GetCursorScreenPos().y;
  const KeyboardLayout layout = keyboard_layout(ui::Rect{area.x0, top, area.x1, area.y1}, v.host.texts.is_right_to_left());
  const float u = layout.unit;
  // Rows below the function keys sit a quarter unit lower. With u = 40 row 0 starts at 0, row 1 at
  // 50 and row 5 at 210, which ends at 250, or 6.25 units.
  const auto row_top = [&](int i) { return layout.view.y0 + static_cast<float>(i) * u + (i == 0 ? 0 : 0.25f * u); };
  const auto draw_row = [&](const std::vector<Cap>& caps, int i) {
    // Caps run from left to right in either text direction, as on the physical keyboard.
    float x = layout.keyboard.x0;
    for (const Cap& cap : caps) {
      const float w = cap.width * u;
      draw_keyboard_key(v, k, ui::Rect{x, row_top(i), x + w, row_top(i) + u}, cap, u, actions);
      x += w;
    }
  };
  const auto& rows = main_rows();
  for (int i = 0; i < 5; ++i) draw_row(rows[static_cast<std::size_t>(i)], i);
  draw_row(bottom_row(k.pc), 5);
  for (const NavCap& nav : kNavigation) {
    // The main rows end at 15 units; the extra half is the gap before the cluster.
    const float x = layout.keyboard.x0 + (15.5f + static_cast<float>(nav.column)) * u;
    draw_keyboard_key(v, k, ui::Rect{x, row_top(nav.row), x + u, row_top(nav.row) + u}, normal(nav.key), u, actions);
  }
  const ui::Rect& p = layout.panel;
  ImGui::SetCursorScreenPos(ImVec2(p.x0, p.y0));
  // A height of zero would tell ImGui to fill the remaining space, hence the minimum of 1.
  ImGui::BeginChild("key_panel", ImVec2(p.width(), std::max(p.height(), 1.0f)), false, ImGuiWindowFlags_NavFlattened);
  draw_key_panel(v, k, actions);
  ImGui::EndChild();
  ImGui::EndDisabled();
  // The caps were placed at absolute positions, so the cursor goes back to the corner and one
  // Dummy claims the whole area.
  ImGui::SetCursorScreenPos(ImVec2(layout.view.x0, layout.view.y0));
  ImGui::Dummy(ImVec2(layout.view.width(), std::max(layout.view.height(), 0.0f)));
  ImGui::EndChild();
  // Comes last because it changes the selection and toggles that the drawing above reads.
  apply_key_actions(v, k, actions);
}

}  // namespace brisa::keymap::view
