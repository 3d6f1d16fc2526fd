# Compiler settings and the helpers every subsystem uses to declare targets.

set(PLUG_ROOT "${CMAKE_CURRENT_LIST_DIR}/..")

add_library(plug_options INTERFACE)
target_include_directories(plug_options INTERFACE "${PLUG_ROOT}")
target_compile_options(plug_options INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wno-unused-parameter>)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$" OR CMAKE_SIZEOF_VOID_P EQUAL 4)
  # SSE arithmetic on 32-bit x86 so results match the 64-bit builds and the
  # flush-to-zero mode applies.
  target_compile_options(plug_options INTERFACE -msse2 -mfpmath=sse)
endif()
if(WIN32)
  target_compile_definitions(plug_options INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX _USE_MATH_DEFINES)
  # The libraries and tools carry their C and C++ runtimes so that they need
  # nothing beyond the system DLLs.
  target_link_options(plug_options INTERFACE -static -static-libgcc -static-libstdc++)
endif()
if(PLUG_SANITIZE AND PLUG_SANITIZE_THREAD)
  message(FATAL_ERROR "PLUG_SANITIZE and PLUG_SANITIZE_THREAD cannot be combined")
endif()
if(PLUG_FUZZ AND (PLUG_SANITIZE OR PLUG_SANITIZE_THREAD OR WIN32 OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
  message(FATAL_ERROR "PLUG_FUZZ needs clang on Linux and brings its own sanitizers (use the fuzz preset)")
endif()
# Any sanitizer owns the heap and the threads' bookkeeping: the host tool's
# real-time interposer stays out, and nothing is benchmarked.
if(PLUG_SANITIZE OR PLUG_SANITIZE_THREAD OR PLUG_FUZZ)
  set(PLUG_SANITIZED ON)
else()
  set(PLUG_SANITIZED OFF)
endif()
if(PLUG_SANITIZE_THREAD)
  target_compile_options(plug_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(plug_options INTERFACE -fsanitize=thread)
endif()
if(PLUG_SANITIZE)
  target_compile_options(plug_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                -fno-sanitize-recover=undefined)
  target_link_options(plug_options INTERFACE -fsanitize=address,undefined)
endif()
# Every library is compiled with the fuzzer's coverage instrumentation, so the
# fuzz targets see the edges of the readers they feed, not only their own.
if(PLUG_FUZZ)
  target_compile_options(plug_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                                                -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(plug_options INTERFACE -fsanitize=address,undefined)
  add_custom_target(fuzzers)
endif()

# plug_add_library(name SOURCES ... [LIBS ...])  a static library of a subsystem:
# the target plug_<name>, used through its alias plug::<name>. LIBS names
# every library the sources call directly, by its plug:: alias (or an imported
# target), so a missing one fails when configuring rather than when linking.
function(plug_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(plug_${name} STATIC ${ARG_SOURCES})
  add_library(plug::${name} ALIAS plug_${name})
  target_link_libraries(plug_${name} PUBLIC plug_options ${ARG_LIBS})
  set_target_properties(plug_${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# plug_add_plugin(target OUTPUT_NAME name SOURCES ... [LIBS ...] [RESOURCES file.rc])
# A plug-in library whose only exported symbol is `main`.
function(plug_add_plugin target)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME" "SOURCES;LIBS;RESOURCES" ${ARGN})
  add_library(${target} MODULE ${ARG_SOURCES} "${PLUG_ROOT}/shell/main_entry.c")
  target_link_libraries(${target} PRIVATE plug_options plug::shell ${ARG_LIBS})
  set_source_files_properties("${PLUG_ROOT}/shell/main_entry.c" PROPERTIES COMPILE_OPTIONS "-ffreestanding")
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME "${ARG_OUTPUT_NAME}"
    PREFIX ""
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/plugins")
  if(WIN32)
    target_sources(${target} PRIVATE "${PLUG_ROOT}/shell/exports.def" ${ARG_RESOURCES})
    target_link_options(${target} PRIVATE -Wl,--kill-at)
  else()
    target_link_options(${target} PRIVATE "-Wl,--version-script=${PLUG_ROOT}/shell/exports.map"
                                          -Wl,--no-undefined)
  endif()
endfunction()

# plug_add_test(name SOURCES ... [LIBS ...])  a GoogleTest executable run by CTest.
function(plug_add_test name)
  if(NOT PLUG_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE plug_options ${ARG_LIBS} GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set_tests_properties(${name} PROPERTIES TIMEOUT 900 ENVIRONMENT "PLUG_BINARY_DIR=${CMAKE_BINARY_DIR}")
  # Tests find committed data through this, not __FILE__ (which a compiler
  # cache may make relative).
  target_compile_definitions(${name} PRIVATE PLUG_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# plug_add_fuzzer(name SOURCES ... [LIBS ...] CORPUS folder [DICT file])  a
# libFuzzer target (fuzz builds only), built by the `fuzzers` target into
# <build>/fuzzers/ and listed with its seed corpus and dictionary in
# <build>/fuzzers.txt, from which `./x fuzz` runs it.
function(plug_add_fuzzer name)
  if(NOT PLUG_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "CORPUS;DICT" "SOURCES;LIBS" ${ARGN})
  if(NOT IS_DIRECTORY "${ARG_CORPUS}")
    message(FATAL_ERROR "plug_add_fuzzer(${name}): no corpus folder ${ARG_CORPUS}")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE plug_options ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_compile_definitions(${name} PRIVATE PLUG_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzzers")
  add_dependencies(fuzzers ${name})
  set_property(GLOBAL APPEND PROPERTY PLUG_FUZZER_LIST "${name}|${ARG_CORPUS}|${ARG_DICT}")
endfunction()

# Writes <build>/fuzzers.txt: one line a fuzz target, "name|corpus|dictionary".
function(plug_write_fuzzer_list)
  if(NOT PLUG_FUZZ)
    return()
  endif()
  get_property(fuzzers GLOBAL PROPERTY PLUG_FUZZER_LIST)
  list(JOIN fuzzers "\n" text)
  file(WRITE "${CMAKE_BINARY_DIR}/fuzzers.txt" "${text}\n")
endfunction()
