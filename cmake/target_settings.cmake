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

# Our own targets (those with our warnings) compile in batches. Test code compiles at -Og in the
# optimised build: the code under test keeps its own optimisation, and the tests' own sources, mostly
# assertion macros, compile in half the time.
function(penwright_finish_targets)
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
    if(type STREQUAL "EXECUTABLE")
      penwright_is_test_code(${target} "${links}" test_code)
      if(test_code)
        target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Og>)
      endif()
    endif()
    penwright_unity_build(${target})
  endforeach()
endfunction()
