# Settings every C++ target of ours gets once all targets exist.

# Test code: a GoogleTest program, or a program built from a tests/ folder (the drivers the scripts
# compare against other tools). The benchmark program is not test code: it measures.
function(penwright_is_test_code target links out)
  get_target_property(sources ${target} SOURCES)
  list(GET sources 0 first)
  if("GTest::gtest_main" IN_LIST links OR first MATCHES "(^|/)tests/")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(penwright_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    penwright_collect_targets(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Test code compiles at -Og in the optimised build: the code under test keeps its own optimisation, and
# the tests' own sources, mostly assertion macros, compile in half the time. Under the sanitizers it
# keeps AddressSanitizer but not UndefinedBehaviorSanitizer, which checks the libraries' own code and
# costs the tests' sources a third of their compile time.
function(penwright_test_code_options target)
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Og>)
  if(PENWRIGHT_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
endfunction()

# Two precompiled headers serve every target of ours: one for code, one for test code, which compiles
# with other options. A target with options of its own that change code generation parses its
# headers itself, since the compiler would refuse a header compiled without them.
function(penwright_add_shared_headers)
  add_library(penwright_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/pch/pch.cpp)
  target_link_libraries(penwright_pch PRIVATE fmt::fmt)
  target_include_directories(penwright_pch PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch)
  target_precompile_headers(penwright_pch PRIVATE <penwright_pch_common.hpp>)
  add_library(penwright_test_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/pch/pch.cpp)
  target_link_libraries(penwright_test_pch PRIVATE fmt::fmt GTest::gtest)
  penwright_test_code_options(penwright_test_pch)
  target_include_directories(penwright_test_pch PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch)
  target_precompile_headers(penwright_test_pch PRIVATE <penwright_pch_tests.hpp>)
endfunction()

function(penwright_share_headers target from)
  get_target_property(options ${target} COMPILE_OPTIONS)
  get_target_property(shared ${from} COMPILE_OPTIONS)
  if(options AND shared)
    list(REMOVE_ITEM options ${shared})
  endif()
  if(options AND "${options}" MATCHES "-O[0-9gs]|-f[a-z-]*sanitize|-m[a-z]")
    return()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${from})
  # Named by include path, not by absolute path, so that the header and what it is compiled to stay
  # the same in every clone and the compiler cache serves them all.
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch)
  # The headers were compiled with the macros fmt and GoogleTest define for their users; a refused
  # header costs time, not correctness.
  target_compile_definitions(${target} PRIVATE FMT_SHARED $<$<STREQUAL:${from},penwright_test_pch>:GTEST_HAS_PTHREAD=1>)
  target_compile_options(${target} PRIVATE -Wno-error=invalid-pch)
endfunction()

# Our own targets (those with our warnings) compile in batches.
function(penwright_finish_targets)
  penwright_add_shared_headers()
  penwright_collect_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    if(NOT "penwright_warnings" IN_LIST links)
      continue()
    endif()
    set(test_code FALSE)
    if(type STREQUAL "EXECUTABLE")
      penwright_is_test_code(${target} "${links}" test_code)
    endif()
    if(test_code)
      # The drivers beside the tests have no GoogleTest to share.
      if("GTest::gtest_main" IN_LIST links OR "GTest::gtest" IN_LIST links OR "GTest::gmock" IN_LIST links)
        penwright_share_headers(${target} penwright_test_pch)
      endif()
      penwright_test_code_options(${target})
    else()
      penwright_share_headers(${target} penwright_pch)
    endif()
    penwright_unity_build(${target})
  endforeach()
endfunction()
