# The command dispatcher, its handlers, the clipboard slots and the status bar.
add_library(penwright_dispatcher STATIC
  dispatcher.cpp dispatcher_seams.cpp print_font_commands.cpp command_context.cpp clipboard_slots.cpp
  handlers_file.cpp handlers_window.cpp handlers_edit.cpp handlers_caret.cpp handlers_view.cpp
  handlers_transform.cpp handlers_find_bar.cpp status_bar.cpp toolbars.cpp text_field_menu.cpp)
target_include_directories(penwright_dispatcher PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(penwright_dispatcher
  PUBLIC penwright_app_core penwright_catalog penwright_commands brisa-ui penwright_icons penwright-find
  PRIVATE penwright_print penwright_font_chooser penwright_remote_ui penwright_web_tools_ui penwright_workspace_ui penwright_preview_ui penwright_encryption_ui penwright_spelling_ui penwright_completion_ui penwright_recorder penwright_automation_status penwright_textops penwright_extras_ui penwright-text penwright_macro_commands penwright_dispatch_helpers penwright_file_load penwright_theme_ui penwright_lang imgui SDL2::SDL2
          nlohmann_json::nlohmann_json fmt::fmt penwright_warnings)

penwright_test(penwright_dispatcher_tests
  SOURCES tests/dispatch_test_app.cpp tests/dispatch_table_test.cpp tests/dispatch_edit_test.cpp
          tests/dispatch_commands_test.cpp tests/dispatch_ui_test.cpp tests/toolbars_test.cpp tests/print_font_commands_test.cpp
  DEPS penwright_dispatcher penwright_print penwright_font_chooser brisa-ui imgui platform_print_testing nlohmann_json::nlohmann_json fmt::fmt)
penwright_test_paths(penwright_dispatcher_tests PENWRIGHT_README ${PROJECT_SOURCE_DIR}/README.md)

# The headless driver, compared against real tools by the shell test.
add_executable(penwright_run_commands tests/run_commands_main.cpp)
target_link_libraries(penwright_run_commands PRIVATE penwright_dispatcher brisa-ui imgui platform
  nlohmann_json::nlohmann_json penwright_warnings)
add_test(NAME dispatch_against_tools
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/dispatch_tools.sh $<TARGET_FILE:penwright_run_commands>)
