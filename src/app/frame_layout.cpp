// The window layout: top panels from the top down, the status bar from the bottom up, the central
// editor area in what is left, then the prompts and windows drawn over it.
#include "app/frame_layout.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

#include <brisa-keymap/keymap.hpp>
#include <fmt/format.h>
#include <brisa-menu/bar.hpp>
#include <imgui.h>

#include "app/app_ops.hpp"
#include "app/dialog_wiring.hpp"
#include "app/document_entry.hpp"
#include "app/editor_area.hpp"
#include "app/editor_focus.hpp"
#include "app/frame_commands.hpp"
#include "app/menu_model.hpp"
#include "app/more_dialogs.hpp"
#include "app/preview_panel.hpp"
#include "app/prompts.hpp"
#include "app/shortcuts_frame.hpp"
#include "app/tab_strip.hpp"
#include "app/terminal_panel.hpp"
#include "automation_ui/templates/named_templates.hpp"
#include "automation_ui/windows/automation_bars.hpp"
#include "automation_ui/windows/automation_frame.hpp"
#include "automation_ui/windows/run_dialogs.hpp"
#include "commands/catalog_parser.hpp"
#include "commands/command_context.hpp"
#include "commands/dispatcher.hpp"
#include "commands/dispatcher_state.hpp"
#include "commands/status_bar.hpp"
#include "commands/toolbars.hpp"
#include "editor/tab.hpp"
#include "encryption/crypt_window.hpp"
#include "extras/extras_windows.hpp"
#include "find/find_bar.hpp"
#include "find/find_in_files.hpp"
#include "find/find_in_files_ui.hpp"
#include "find/find_state.hpp"
#include "preview/style_builder_window.hpp"
#include "remote_ui/remote_documents.hpp"
#include "remote_ui/remote_panel.hpp"
#include "remote_ui/remote_prompts.hpp"
#include "remote_ui/remote_state.hpp"
#include "settings/store.hpp"
#include "textops/structure_panel.hpp"
#include "textops/textop_dialogs.hpp"
#include "textops/textop_state.hpp"
#include "update_ui/update_step.hpp"
#include "view/theme.hpp"
#include "view/theme_ui.hpp"
#include "view/view_options.hpp"
#include "web_tools/web_tools_windows.hpp"
#include "workspace/file_view_ui.hpp"
#include "workspace/git_toolbar.hpp"
#include "workspace/output_panel.hpp"
#include "workspace/output_panel_ui.hpp"
#include "workspace/project_dialogs.hpp"

namespace penwright::app {
namespace {

using namespace std::chrono_literals;

struct Margin {
  float left, right, top, bottom;
};

// What is left of the window for the panels still to come.
struct Space {
  ImVec2 min, max;
};

constexpr ImGuiWindowFlags panel_flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                         ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoScrollWithMouse;

enum class Edge : std::uint8_t { Top, Bottom, Rest, Right, Left };  // Right and Left take a width

constexpr float tall_panel_least = 110, room_above = 160;

// One panel: takes its height from the top or bottom of the space (or all that is left) and runs
// `content` inside it.
template <class F>
void panel(WindowFrame& window, Space& space, const char* id, Edge edge, float height, Margin m, view::Rgba fill,
           std::optional<view::Rgba> border, F&& content) {
  ImVec2 min = space.min, max = space.max;
  if (edge == Edge::Top) {
    max.y = std::min(space.max.y, min.y + height);
    space.min.y = max.y;
  } else if (edge == Edge::Bottom) {
    // A tall one (a terminal, the console) leaves room above it, down to its least height: in a
    // small window the panels beside it keep their headers and buttons in view.
    if (height > tall_panel_least) height = std::max(tall_panel_least, std::min(height, space.max.y - space.min.y - room_above));
    min.y = std::max(space.min.y, max.y - height);
    space.max.y = min.y;
  } else if (edge == Edge::Right) {
    min.x = std::max(space.min.x, max.x - height);
    space.max.x = min.x;
  } else if (edge == Edge::Left) {
    max.x = std::min(space.max.x, min.x + height);
    space.min.x = max.x;
  }
  window.panels.emplace_back(id);
  ImGui::SetNextWindowPos(min);
  ImGui::SetNextWindowSize(ImVec2(max.x - min.x, max.y - min.y));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(m.left, m.top));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, border ? 1.0f : 0.0f);
  // The toolkit's minimum window size (32) would stretch the 24- to 28-point bars over their neighbours.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, view::to_imgui_colour(fill));
  ImGui::PushStyleColor(ImGuiCol_Border, view::to_imgui_colour(border.value_or(fill)));
  const bool open = ImGui::Begin(fmt::format("###{}", id).c_str(), nullptr, panel_flags);
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(4);
  if (open) content();
  ImGui::End();
}

bool status_expired(const App& app) {
  return app.status && std::chrono::steady_clock::now() >= app.status->deadline;
}

void settings_save(App& app, brisa::ui::Ui& ui) {
  // The store's own clock, which also stamps its changes (tests set it).
  const auto now = app.settings->core.clock.monotonic();
  const settings::SaveTick tick = settings::save_settings_if_due(*app.settings, now);
  if (const auto* failed = std::get_if<settings::SaveTick::Failed>(&tick.state)) {
    const std::string text = settings::save_failure_notice(failed->error);
    if (!app.status || app.status->text != text) set_status(app, text, StatusKind::Problem);
    ui.repaint().request_repaint_after(std::chrono::duration_cast<std::chrono::milliseconds>(
        failed->next_retry > now ? failed->next_retry - now : brisa::settings::Instant::duration{}));
  } else if (const auto* wait = std::get_if<settings::SaveTick::WaitUntil>(&tick.state)) {
    ui.repaint().request_repaint_after(std::chrono::duration_cast<std::chrono::milliseconds>(
        wait->due > now ? wait->due - now : brisa::settings::Instant::duration{}));
  }
}

// A prompt or dialog that holds the keyboard by its own rule until it closes.
bool keyboard_held_by_a_dialog(const App& app) {
  return shortcuts_dialog_unfinished(app) || app.pending_modal || app.goto_prompt || native_dialog_running(app) ||
         app.preferences_open || app.about_open || app.text_op_dialogs->column_dialog || encryption::crypt_window_open(app);
}

// The widget that held the keyboard when F10 or an Alt tap highlighted a title.
struct MenuModeFocus {
  std::optional<brisa::ui::WidgetId> owner;
};

// F10 or an Alt tap takes the keyboard from the widget that held it, as long as a title stays
// highlighted: its letter opens a menu. Only a widget that took the keyboard since then, a field a
// command opened, is typed into.
bool focus_moved_since_menu_mode(brisa::ui::Ui& ui) {
  MenuModeFocus& mode = ui.memory().get_or_insert<MenuModeFocus>(brisa::ui::stable_id("penwright-menu-mode-focus"));
  if (!brisa::menu::menu_bar_focused(ui)) mode.owner = ui.focused();
  return ui.focused().has_value() && ui.focused() != mode.owner;
}

// While a title is highlighted or a menu open, the keys are the bar's. Dear ImGui reads its own
// before the bar does: a field of it must not type the letter that opens a menu. A key an open menu
// did not take is spent there, not typed into the text behind it, which a menu opened by a key
// leaves the focus with.
void hold_keys_for_the_menus(brisa::ui::Ui& ui) {
  const auto now = [&](std::pair<bool, std::uint64_t> mark) { return mark.first && mark.second == ui.pass(); };
  if (now(brisa::menu::read_menu_bar_focus(ui))) ui.keep_every_key();
  // A menu closed in this pass (Escape, a chosen entry) leaves the keys after it to the text.
  if (!now(brisa::menu::read_menu_bar_open(ui)) || !ui.open_popup_id()) return;
  ui.keep_every_key();
  ui.consume_events([](const brisa::ui::Event& e) {
    const auto* k = std::get_if<brisa::ui::KeyEvent>(&e);
    return (k != nullptr && k->pressed) || std::holds_alternative<brisa::ui::TextEvent>(e) ||
           std::holds_alternative<brisa::ui::ImeEvent>(e);
  });
}

}  // namespace

bool menu_bar_recent(const brisa::ui::Ui& ui) {
  const auto recent = [&](std::pair<bool, std::uint64_t> mark) { return mark.first && mark.second + 2 >= ui.pass(); };
  return recent(brisa::menu::read_menu_bar_open(ui)) || recent(brisa::menu::read_menu_bar_focus(ui));
}

bool keyboard_returning(const App& app, const brisa::ui::Ui& ui) {
  if (app.focus_countdown == 0 || keyboard_held_by_a_dialog(app) || ui.open_popup_id()) return false;
  if (const auto editor = active_editor_id(app); !editor || ui.has_focus(*editor)) return false;
  if (app.find_bar->open || app.find_in_files->open || ui.panel_has_keyboard()) return false;
  return !ImGui::GetIO().WantTextInput && !floating_window_focused(ui) &&
         !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
}

void hold_keys_while_a_window_may_close(brisa::ui::Ui& ui) {
  if (!floating_window_focused(ui)) return;
  // Typing into a field closes nothing: its keys are not held back.
  const auto acted = [](const brisa::ui::Event& e) {
    const auto* k = std::get_if<brisa::ui::KeyEvent>(&e);
    if (k == nullptr || !k->pressed) return false;
    using brisa::ui::ToolkitKey;
    return k->modifiers.ctrl || k->modifiers.alt || k->modifiers.command || k->key == ToolkitKey::Escape ||
           k->key == ToolkitKey::Enter || k->key == ToolkitKey::Space;
  };
  if (std::ranges::any_of(ui.input().raw, acted) || ui.pointer_released(brisa::ui::PointerButton::Primary) ||
      ImGui::IsMouseReleased(ImGuiMouseButton_Left)) {
    ui.hold_keys_for_a_frame();
    ui.repaint().request_repaint();
  }
}

void run_focus_countdown(App& app, brisa::ui::Ui& ui) {
  // A panel the user clicked keeps the keyboard for Tab, wherever the pointer goes, until the text is
  // clicked, a command hands the keyboard back, or Escape does; Tab goes round the panel's controls
  // (and the running indicator's Stop while a tool runs).
  if (ui.panel_left_by_keys()) focus_active_editor(app, ui);
  // A hand-back still pending is stale once the user tabs through a panel: a Tab from the find field
  // right after the bar opened, or a chord (Ctrl+Z) pressed on one of its buttons, leaves it there.
  if (ui.panel_has_keyboard() && !ui.panel_left_by_keys()) {
    app.focus_countdown = 0;
    return;
  }
  const bool panel_keys = ui.panel_has_keyboard() || (ui.in_navigable_panel() && !ui.focused());
  if (app.focus_countdown == 0 && panel_keys) return;
  if (app.focus_countdown == 0) {
    if (menu_bar_recent(ui)) {
      // A menu opened by a press on its title took the focus from the editor; however it closes,
      // the countdown then hands the keyboard back.
      app.focus_countdown = 3;
    } else {
      if (app.find_bar->open) return;  // the bar keeps the keyboard until it closes
      if (ImGui::GetIO().WantCaptureMouse && ImGui::IsWindowHovered(ImGuiHoveredFlags_AnyWindow)) return;
      if (ui.focused()) return;
      app.focus_countdown = 1;
    }
  }
  if (keyboard_held_by_a_dialog(app) || menu_bar_recent(ui)) return;
  if (app.find_bar->open && app.find_bar->focus_request) return;  // its field is taking the keyboard
  // A field of the Find in Files window keeps the keyboard it was given.
  if (app.find_in_files->open && (app.find_in_files->focus_query || ImGui::GetIO().WantTextInput)) return;
  if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel) || ui.open_popup_id()) return;
  // A window the user is in keeps the keyboard until it closes or the text is clicked.
  if (floating_window_focused(ui)) return;
  --app.focus_countdown;
  ui.repaint().request_repaint();
  if (!ui.focused() || ui.focused_field_left())
    if (const auto id = active_editor_id(app)) ui.request_focus(*id);
}

void lay_out_window(App& app, brisa::ui::Ui& ui, WindowFrame& window) {
  const view::ThemePalette& palette = view::active_palette();
  const settings::Appearance& look = app.settings->prefs.appearance;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  Space space{vp->WorkPos, ImVec2(vp->WorkPos.x + vp->WorkSize.x, vp->WorkPos.y + vp->WorkSize.y)};

  std::vector<brisa::keymap::CommandCall> menu_calls;
  panel(window, space, "menubar", Edge::Top, menubar_height, {5, 5, 0, 0}, palette.panel_fill, std::nullopt, [&] {
    commands::DocumentFacts facts;
    const commands::CommandContext context = commands::command_context(app, facts);
    const settings::Prefs& prefs = app.settings->prefs;
    const auto named_templates =
        automation_ui::list_named_templates(app, "edit.insert-template.named-templates").value_or(std::vector<brisa::menu::FlatMenuItem>{});
    const std::vector<std::string> recent_remote = remote_ui::recent_remote_labels(*app.remote);
    const std::vector<brisa::menu::Menu> menus =
        build_menu_model(MenuModelInputs{*app.catalog, context, *app.keymap, prefs.session.recent_files,
                                         prefs.session.recent_projects, recent_remote, named_templates});
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(1, ImGui::GetStyle().ItemSpacing.y));
    brisa::menu::MenuBar bar = brisa::menu::MenuBar::new_bar(menus);
    bar.blocked = native_dialog_running(app) || app.pending_modal.has_value();
    bar.text_input_focused = focus_moved_since_menu_mode(ui);
    // Quit goes the way of the close button; minimising is the shell's.
    const brisa::menu::HostActions host{[&window] { window.request_close = true; },
                                        [&window] { window.request_minimize = true; }};
    menu_calls = brisa::menu::show_menu_bar(ui, bar, host);
    hold_keys_for_the_menus(ui);
    ImGui::PopStyleVar();
  });
  for (const brisa::keymap::CommandCall& call : menu_calls) run_frame_command(app, ui, call);
  if (look.show_toolbar) {
    std::vector<std::string_view> clicked;
    panel(window, space, "toolbar", Edge::Top, look.toolbar_large ? toolbar_large_height : toolbar_height,
          {8, 8, 4, 4}, palette.panel_fill, std::nullopt,
          [&] { commands::show_main_toolbar(ui, app, look.toolbar_style, look.toolbar_large, clicked); });
    for (const std::string_view id : clicked) run_frame_command(app, ui, id);
  }
  if (look.show_status_bar) {
    panel(window, space, "statusbar", Edge::Bottom, statusbar_height, {9, 9, 3, 3}, palette.panel_fill,
          palette.separator, [&] {
            bool goto_clicked = false;
            commands::show_status_bar(app, palette, goto_clicked);
            if (goto_clicked) app.goto_prompt = std::string();
          });
    if (status_expired(app)) app.status.reset();
  }
  if (look.show_web_toolbar) {
    std::optional<std::string_view> clicked;
    panel(window, space, "web-toolbar", Edge::Top, web_toolbar_height, {8, 8, 3, 3}, palette.panel_fill,
          palette.separator, [&] { clicked = commands::show_web_toolbar(ui, app); });
    if (clicked) run_frame_command(app, ui, *clicked);
  }
  if (app.dispatch->html_toolbar) {
    std::optional<std::string_view> clicked;
    panel(window, space, "html-toolbar", Edge::Top, web_toolbar_height, {8, 8, 3, 3}, palette.panel_fill,
          palette.separator, [&] { clicked = commands::show_html_toolbar(ui, app); });
    if (clicked) run_frame_command(app, ui, *clicked);
  }
  if (app.dispatch->git_toolbar) {
    const std::optional<std::string> branch = workspace::git_toolbar_branch(app);
    std::optional<std::string_view> clicked;
    panel(window, space, "git-toolbar", Edge::Top, git_toolbar_height, {8, 8, 3, 3}, palette.panel_fill,
          palette.separator, [&] { clicked = commands::show_git_toolbar_row(ui, app, branch); });
    if (clicked) run_frame_command(app, ui, *clicked);
  }
  workspace::show_output_panel(app, ui, [&](float height, const std::function<void()>& body) {
    panel(window, space, "output", Edge::Bottom, height, {6, 6, 6, 6}, palette.panel_fill, palette.separator, body);
  });
  show_local_terminal(app, ui, window.insert_key_held, [&](float height, const std::function<void()>& body) {
    // Tab goes round its buttons; the terminal itself, once clicked, takes Tab for the shell.
    panel(window, space, "local-terminal", Edge::Bottom, height, {6, 6, 6, 6}, palette.panel_fill, palette.separator, [&] {
      ui.navigable_panel();
      body();
    });
  });
  if (app.find_in_files->results_shown)
    panel(window, space, "fif-results", Edge::Bottom, app.find_in_files->results_height, {8, 8, 4, 4}, palette.panel_fill,
          palette.separator, [&] {
            ui.navigable_panel();
            find::draw_find_results(app, ui);
          });
  textops::draw_structure_panel(app, ui, [&](float width, const std::function<void()>& body) {
    panel(window, space, "structure", Edge::Right, width, {6, 6, 4, 4}, palette.panel_fill, palette.separator, [&] {
      ui.navigable_panel();
      body();
    });
  });
  workspace::show_file_view(app, ui, [&](float width, const std::function<void()>& body) {
    panel(window, space, "file-view", Edge::Left, width, {6, 6, 2, 2}, palette.panel_fill, palette.separator, [&] {
      ui.navigable_panel();
      body();
    });
  });
  // preview, remote and automation panels join here, in this order, before the find bar.
  show_preview_panel(app, ui, [&](float width, const std::function<void()>& body) {
    panel(window, space, "preview", Edge::Right, width, {12, 12, 6, 6}, palette.window_fill, palette.separator, body);
  });
  remote_ui::show_remote_panels(
      app, ui,
      [&](float width, const std::function<void()>& body) {
        panel(window, space, "remote-browser", Edge::Right, width, {6, 6, 2, 2}, palette.panel_fill, palette.separator, [&] {
          ui.navigable_panel();
          body();
        });
      },
      [&](float height, const std::function<void()>& body) {
        panel(window, space, "remote-console", Edge::Bottom, height, {6, 6, 6, 6}, palette.panel_fill, palette.separator, [&] {
          ui.navigable_panel();
          body();
        });
      },
      window.insert_key_held);
  automation_ui::show_automation_bars(
      app, ui,
      {[&](float height, const std::function<void()>& body) {
         panel(window, space, "automation-toolbar", Edge::Top, height, {8, 8, 3, 3}, palette.panel_fill,
               palette.separator, body);
       },
       [&](float width, const std::function<void()>& body) {
         panel(window, space, "automation-lists", Edge::Right, width, {6, 6, 4, 4}, palette.panel_fill,
               palette.separator, [&] {
                 ui.navigable_panel();
                 body();
               });
       }});
  find::draw_find_bar(app, ui, [&](float height, const std::function<void()>& rows) {
    panel(window, space, "findbar", Edge::Bottom, height, {6, 6, 6, 6}, palette.panel_fill, palette.separator, rows);
  });

  TabStripRequests tab_requests;
  panel(window, space, "tabs", Edge::Top, tabs_height, {5, 5, 3, 3}, palette.window_fill, std::nullopt,
        [&] { tab_requests = show_tab_strip(ui, *app.documents, *app.tabs, app.active_tab, palette); });
  apply_tab_requests(app, ui, tab_requests);

  EditorAreaRequests area;
  const EditorAreaInputs inputs{palette, commands::empty_page_hint(app), commands::edit_options_from(app.settings->prefs),
                                view::view_options_from(app.settings->prefs, app.column_mode), app.find_bar->highlights};
  panel(window, space, "central", Edge::Rest, 0, {0, 0, 0, 0}, palette.editor_background, std::nullopt,
        [&] { area = show_editor_area(app, ui, inputs); });
  apply_editor_area_requests(app, ui, area);
  // The pending system paste (paste_pending) is carried out by the focused pane itself.
  if (app.paste_pending && app.editor_area_focused) app.paste_pending = false;

  show_pending_modal(app, ui, window);
  textops::draw_textop_dialogs(app, ui);
  workspace::show_workspace_dialogs(app, ui);
  update_ui::run_update_step(app, ui, window);
  // the feature windows join here.
  extras::show_extras_windows(app, ui);
  web_tools::show_html_tool_windows(app, ui);
  show_more_dialogs(app, ui);
  preview::show_style_builder_window(app, ui);
  automation_ui::show_automation_windows(app, ui);
  remote_ui::show_remote_windows(app, ui);
  show_shortcuts_window(app, ui);
  for (const std::filesystem::path& path : window.dropped_files) open_path_or_report(app, path.string(), std::nullopt, true);

  const auto active = app.active_tab < app.tabs->size() ? std::optional((*app.tabs)[app.active_tab].document_id) : std::nullopt;
  if (active != app.focus_document) {
    app.focus_document = active;
    app.focus_countdown = 3;
  }
  follow_floating_focus(app, ui);
  hold_keys_while_a_window_may_close(ui);
  run_focus_countdown(app, ui);
  pump_dialog_requests(app);
  settings_save(app, ui);
  ui.repaint().request_repaint_after(1s);
  (void)look;
}

}  // namespace penwright::app
