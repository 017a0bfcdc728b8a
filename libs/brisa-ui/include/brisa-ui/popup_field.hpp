// The drop-down chooser: a button-like field showing the current choice and an arrow that opens a
// popup below or above it (through the side popup), in which the caller draws the choices. The popup is
// one of Dear ImGui's: in a dialog window the arrows move through the choices, Enter or Space picks
// one and Escape closes only the popup.
#pragma once

#include "brisa-ui/response.hpp"
#include "brisa-ui/side_popup.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

struct ImDrawList;
struct ImFont;
struct ImGuiStyle;

namespace brisa::ui {

class Ui;

enum class TextWrapMode : std::uint8_t { Extend, Wrap, Truncate };

inline constexpr std::string_view kComboTag = "combo";
inline constexpr std::string_view kOpenTag = "open";

using IconPainter = std::function<void(Ui&, ImDrawList&, Rect, const WidgetVisuals&, bool open)>;
using StyleModifier = std::function<void(ImGuiStyle&)>;

struct PopupField {
  // The combo-box tag is in `tags`; everything else takes its default.
  PopupField(std::uint64_t id_salt, std::optional<std::string> label);

  std::vector<std::string> tags;
  std::string selected_text;
  std::optional<std::string> label;
  std::optional<float> width;   // the field's minimum width, also the popup's; default the item width
  std::optional<float> height;  // the popup's maximum height before its list scrolls; default eight rows
  std::uint64_t id_salt = 0;
  std::optional<IconPainter> icon;  // paints the icon instead of draw_combo_arrow
  std::shared_ptr<const StyleModifier> popup_style;
  bool hover_full_text = true;  // a cut text shows in full as a tooltip
  std::optional<TextWrapMode> wrap_mode;  // default extend
  std::optional<PopupCloseBehavior> close_behavior;  // default close on any click; a press outside always closes
  // Drawn below the list, which then scrolls in the room the footer leaves; none by default.
  std::function<void(Ui&)> footer;
};

// Removes a tag equal to `tag`, then appends it when `add` is set.
void tag_combo_ui(std::vector<std::string>& tags, std::string_view tag, bool add);

// The default icon: a filled triangle pointing down, 0.7 of the rectangle wide and 0.45 high.
void draw_combo_arrow(ImDrawList& painter, Rect icon, const WidgetVisuals& visuals);

// `text` cut at a character so that it and a trailing ellipsis fit `max_width`; `cut` when it was.
struct FittedText {
  std::string text;
  bool cut = false;
};
FittedText truncate_text(const ImFont& font, float size, std::string_view text, float max_width);

// The list callback, borrowed for the call.
class ListCallback {
public:
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, ListCallback> && std::is_invocable_v<F&, Ui&>)
  ListCallback(F&& f)  // NOLINT: converts from any callable
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        call_([](void* o, Ui& ui) { (*static_cast<std::remove_reference_t<F>*>(o))(ui); }) {}
  void operator()(Ui& ui) const { call_(object_, ui); }

private:
  void* object_;
  void (*call_)(void*, Ui&);
};

struct PopupFieldResult {
  Response response;    // the field's, joined with the label's when there is one
  bool opened = false;  // the popup was shown (the list callback ran) this frame
};

PopupFieldResult popup_field(PopupField field, Ui& ui, ListCallback list);

}  // namespace brisa::ui
