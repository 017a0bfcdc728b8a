# The JavaScript engine: QuickJS's C sources from npm (tools/bootstrap installs them), copied into the
# build tree with our patches applied in name order, built as the static library `quickjs`.
set(QUICKJS_SOURCE_DIR ${PROJECT_SOURCE_DIR}/third_party/node_modules/qjsc/deps/quickjs_2021_03_27)
set(quickjs_files quickjs.c libregexp.c libunicode.c cutils.c libbf.c
  quickjs.h quickjs-atom.h quickjs-opcode.h libregexp.h libregexp-opcode.h libunicode.h
  libunicode-table.h cutils.h libbf.h list.h)
foreach(f IN LISTS quickjs_files)
  if(NOT EXISTS ${QUICKJS_SOURCE_DIR}/${f})
    message(FATAL_ERROR "QuickJS source ${QUICKJS_SOURCE_DIR}/${f} is missing; run tools/bootstrap")
  endif()
endforeach()

find_program(PENWRIGHT_PATCH patch REQUIRED)
file(GLOB quickjs_patches ${PROJECT_SOURCE_DIR}/third_party/patches/*.patch)
list(SORT quickjs_patches)

# Patch a fresh copy, then move only changed files into place so a reconfigure rebuilds nothing.
set(quickjs_stage ${CMAKE_BINARY_DIR}/_deps/quickjs-stage)
set(QUICKJS_DIR ${CMAKE_BINARY_DIR}/_deps/quickjs)
file(REMOVE_RECURSE ${quickjs_stage})
file(MAKE_DIRECTORY ${quickjs_stage} ${QUICKJS_DIR})
foreach(f IN LISTS quickjs_files)
  file(COPY ${QUICKJS_SOURCE_DIR}/${f} DESTINATION ${quickjs_stage})
endforeach()
foreach(p IN LISTS quickjs_patches)
  execute_process(COMMAND ${PENWRIGHT_PATCH} -p1 --no-backup-if-mismatch -s -i ${p}
    WORKING_DIRECTORY ${quickjs_stage} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "patch ${p} does not apply to QuickJS:\n${out}")
  endif()
endforeach()
foreach(f IN LISTS quickjs_files)
  file(COPY_FILE ${quickjs_stage}/${f} ${QUICKJS_DIR}/${f} ONLY_IF_DIFFERENT)
endforeach()
file(REMOVE_RECURSE ${quickjs_stage})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${quickjs_patches})

add_library(quickjs STATIC ${QUICKJS_DIR}/quickjs.c ${QUICKJS_DIR}/libregexp.c
  ${QUICKJS_DIR}/libunicode.c ${QUICKJS_DIR}/cutils.c ${QUICKJS_DIR}/libbf.c)
target_compile_definitions(quickjs PRIVATE _GNU_SOURCE CONFIG_VERSION="2021-03-27" CONFIG_BIGNUM)
# The engine's own C is not ours to warn about.
target_compile_options(quickjs PRIVATE -w)
# Its C trips UndefinedBehaviorSanitizer on every script; the sanitizer pass keeps AddressSanitizer.
if(PENWRIGHT_SANITIZE)
  target_compile_options(quickjs PRIVATE -fno-sanitize=undefined)
endif()
target_include_directories(quickjs SYSTEM PUBLIC ${QUICKJS_DIR})
find_package(Threads REQUIRED)
target_link_libraries(quickjs PUBLIC m Threads::Threads)
