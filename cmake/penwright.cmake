# Helpers shared by every library and test target.

# penwright_library(<name> SOURCES ... [DEPS ...]): a static library with its public headers in include/.
function(penwright_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE penwright_warnings)
endfunction()

# penwright_test(<name> SOURCES ... DEPS ...): one GoogleTest program registered with CTest.
function(penwright_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest_main GTest::gmock penwright_warnings)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()

# penwright_window_test(<name> <script> <timeout> [SKIP_RETURN_CODE <code>]): the Xvfb script
# tests/<script>.sh of the calling folder run on the penwright program. Each script starts its own
# display, settings and runtime folder, so they run side by side.
function(penwright_window_test name script timeout)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "SKIP_RETURN_CODE" "")
  add_test(NAME ${name} COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/${script}.sh $<TARGET_FILE:penwright>)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} LABELS window)
  if(DEFINED arg_SKIP_RETURN_CODE)
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE ${arg_SKIP_RETURN_CODE})
  endif()
endfunction()
