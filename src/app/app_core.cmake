# The application object: documents, tabs, status, opening, saving and reload.
add_library(penwright_app_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/app.cpp ${CMAKE_CURRENT_LIST_DIR}/app_core.cpp ${CMAKE_CURRENT_LIST_DIR}/app_new.cpp ${CMAKE_CURRENT_LIST_DIR}/status.cpp
  ${CMAKE_CURRENT_LIST_DIR}/open.cpp ${CMAKE_CURRENT_LIST_DIR}/shown_files.cpp ${CMAKE_CURRENT_LIST_DIR}/save.cpp ${CMAKE_CURRENT_LIST_DIR}/reload.cpp
  ${CMAKE_CURRENT_LIST_DIR}/texts.cpp ${CMAKE_CURRENT_LIST_DIR}/editor_focus.cpp)
target_include_directories(penwright_app_core PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(penwright_app_core
  PUBLIC penwright_startup penwright_catalog penwright_editor penwright_doc penwright_hex penwright_lang
         penwright_settings penwright_find_state penwright_find_in_files penwright-automation penwright_file_load penwright_files penwright_recovery penwright_workspace_state penwright_terminal penwright_web_tools penwright_remote_rules penwright_preview brisa-dialogs brisa-keymap brisa-ui platform
         penwright-text brisa-print
  # The open and save paths start the load and save hooks' macro runs.
  PRIVATE penwright_encryption penwright_print_request penwright_spelling penwright_completion penwright_automation_ui penwright_remote_ui penwright_theme penwright_theme_ui penwright_view_ui penwright_hex_ui imgui fmt::fmt penwright_warnings)

penwright_test(penwright_app_core_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/app_core_test.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/app_open_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/app_save_test.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/app_reload_test.cpp
  DEPS penwright_app_core platform_testing fmt::fmt)
# The open and save paths reach the automation, which reaches back into the App: the static
# libraries of that loop are repeated on the link line until every reference resolves.
set_property(TARGET penwright_app_core PROPERTY LINK_INTERFACE_MULTIPLICITY 4)
