/*
 * Draws the preview of the active document each frame, inside a right-hand panel that the caller
 * lays out. The panel's width lives in the UI memory, where the grip writes it and the next layout
 * reads it back. Content comes from the kept `PreviewPanelState`, whose source is asked with the
 * document's id, revision and kind before the body is drawn. Closing only clears
 * `preview_visible`, so the kept state stays for the next time.
 */
#include "app/preview_panel.hpp"

#include <algorithm>
#include <string>

#include <brisa-ui/split_handle.hpp>
#include <imgui.h>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/preview_panel_state.hpp"
#include "app/texts.hpp"
#include "icons/buttons.hpp"
#include "view/fonts_ui.hpp"
#include "view/theme.hpp"
#include "view/theme_ui.hpp"

namespace penwright::app {
namespace {

// Dragging the panel's left edge left makes it wider.
void width_grip(brisa::ui::Ui& ui) {
  // A drag to the left gives a negative delta: at width 420, a delta of -30 stores 450.
  if (const float delta = brisa::ui::left_edge_grip("###preview-grip"); delta != 0)
    ui.memory().get_or_insert<float>(brisa::ui::stable_id("preview")) =
        std::max(preview_panel_width(ui) - delta, preview_width_least);
}

bool draw_preview_header(brisa::ui::Ui& ui, preview::PreviewStyle style, const view::ThemePalette& palette) {
  section_heading("Preview");
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ImGui::PushFont(view::fonts::note());
  ImGui::PushStyleColor(ImGuiCol_Text, view::to_imgui_colour(palette.weak_text));
  ImGui::TextUnformatted(std::string(preview::preview_style_name(style)).c_str());
  ImGui::PopStyleColor();
  ImGui::PopFont();
  // Places the close button 22 from the right edge, but never left of the cursor, so a narrow
  // panel does not draw it over the style name.
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - 22));
  return icons::glyph_button(ui, "x", "Close").clicked;
}

}  // namespace

float preview_panel_width(const brisa::ui::Ui& ui) {
  const float* width = ui.memory().get<float>(brisa::ui::stable_id("preview"));
  // Nothing stored, or a value not above zero, gives the first width of 420; a stored 100 is
  // raised to the least, 220.
  return width && *width > 0 ? std::max(*width, preview_width_least) : preview_width_first;
}

void show_preview_panel(App& app, brisa::ui::Ui& ui,
                        const std::function<void(float width, const std::function<void()>& body)>& panel) {
  if (!app.preview_visible) return;
  const DocumentEntry* entry = active_document(app);
  if (!entry) return;
  PreviewPanelState& state = *app.preview_panel;
  const auto kind = preview::preview_kind(entry->document.language);
  // Stays null for a language of kind Other, and the body is drawn with that.
  const preview::PreviewContent* content = nullptr;
  if (kind != preview::PreviewKind::Other) {
    const preview::PreviewKey key{app.tabs->at(app.active_tab).document_id, entry->document.revision, kind};
    content = state.source.update(key, entry->document.text, state.repaint);
  }
  const view::ThemePalette& palette = view::active_palette();
  // Set inside the panel's body but acted on after it returns, so the frame in which the button is
  // clicked is still drawn in full.
  bool close = false;
  panel(preview_panel_width(ui), [&] {
    width_grip(ui);
    close = draw_preview_header(ui, app.preview_style, palette);
    ImGui::Separator();
    preview::draw_preview_body(ui, app.preview_style, kind, content, state.source.generation(), palette,
                                state.layout);
  });
  if (close) app.preview_visible = false;
}

}  // namespace penwright::app
