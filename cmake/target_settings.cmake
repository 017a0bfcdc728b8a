# Settings every C++ target of ours gets once all targets exist: a shared precompiled header, and
# line tables only as the debug information of test and benchmark code (full debug information makes
# up about a third of their compile time and most of their link time).

# The standard library, fmt and GoogleTest make up most of what each file of ours parses. Two shared
# headers, one for libraries and programs and one for tests, are compiled once per build.
set(penwright_pch_common
  <algorithm> <array> <atomic> <charconv> <chrono> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib>
  <cstring> <deque> <expected> <filesystem> <fstream> <functional> <limits> <map> <memory> <mutex>
  <optional> <set> <span> <sstream> <string> <string_view> <system_error> <thread> <unordered_map>
  <unordered_set> <utility> <variant> <vector> <fmt/format.h>)
set(penwright_test_debug_info -g1)

# The hosts compile nothing but the header, with the flags of the targets that reuse it.
add_library(penwright_pch_lib STATIC ${CMAKE_CURRENT_LIST_DIR}/precompiled_headers.cpp)
target_link_libraries(penwright_pch_lib PRIVATE fmt::fmt penwright_warnings)
target_precompile_headers(penwright_pch_lib PRIVATE ${penwright_pch_common})

add_library(penwright_pch_test STATIC ${CMAKE_CURRENT_LIST_DIR}/precompiled_headers.cpp)
target_link_libraries(penwright_pch_test PRIVATE fmt::fmt GTest::gtest GTest::gmock penwright_warnings)
target_compile_options(penwright_pch_test PRIVATE ${penwright_test_debug_info})
target_precompile_headers(penwright_pch_test PRIVATE ${penwright_pch_common} <gtest/gtest.h> <gmock/gmock.h>)

function(penwright_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    penwright_collect_targets(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Test code: a GoogleTest program, the benchmark programs, or a program built from a tests/ folder.
function(penwright_is_test_code target links out)
  get_target_property(sources ${target} SOURCES)
  list(GET sources 0 first)
  get_target_property(dir ${target} SOURCE_DIR)
  if("GTest::gtest_main" IN_LIST links OR "GTest::gtest" IN_LIST links OR dir MATCHES "/bench$"
     OR first MATCHES "(^|/)tests/")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# A source whose flags no shared header serves (other -m options) sets SKIP_PRECOMPILE_HEADERS.
function(penwright_finish_targets)
  penwright_collect_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    if(target MATCHES "^penwright_pch_")
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    if(NOT "penwright_warnings" IN_LIST links)
      continue()
    endif()
    # The shared headers are compiled with fmt's definitions; a target must see the same ones.
    if(NOT "fmt::fmt" IN_LIST links)
      target_link_libraries(${target} PRIVATE fmt::fmt)
    endif()
    # g++ 12 loses the system-header mark of code read from a precompiled header, and then reports
    # its known false bounds and overflow warnings inside std::string's inlined copies.
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread
      -Wno-restrict)
    penwright_is_test_code(${target} "${links}" test_code)
    if(test_code)
      target_compile_options(${target} PRIVATE ${penwright_test_debug_info})
    endif()
    if("GTest::gtest_main" IN_LIST links OR "GTest::gtest" IN_LIST links)
      target_precompile_headers(${target} REUSE_FROM penwright_pch_test)
    else()
      target_precompile_headers(${target} REUSE_FROM penwright_pch_lib)
    endif()
  endforeach()
endfunction()
