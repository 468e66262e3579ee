# Target helpers shared by every folder of the project.
#
# Engine code builds in every configuration; Win32 code only in the Windows builds.
# Tests are GoogleTest executables, one per subsystem. Native tests run under
# AddressSanitizer and UndefinedBehaviorSanitizer; the Windows trees' tests run under Wine
# through CMAKE_CROSSCOMPILING_EMULATOR (cmake/wine-run.sh.in), the i686 tree's under the
# 32-bit Wine where the machine runs 32-bit programs (scripts/test.sh runs a part of them).

set(KX_WARNINGS -Wall -Wextra)
# The fuzz build is the one clang build: its warnings are shown, not fatal, so a warning
# only clang gives never stops the fuzzing.
if(NOT WIN32 AND NOT KX_FUZZ)
  list(APPEND KX_WARNINGS -Werror)
endif()

function(kx_apply_defaults target)
  target_compile_options(${target} PRIVATE ${KX_WARNINGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# kx_library(name [WIN32] SOURCES ... DEPS ...)
# A WIN32 library exists only in the Windows builds.
function(kx_library name)
  cmake_parse_arguments(A "WIN32" "" "SOURCES;DEPS" ${ARGN})
  if(A_WIN32 AND NOT WIN32)
    return()
  endif()
  add_library(${name} STATIC ${A_SOURCES})
  kx_apply_defaults(${name})
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
endfunction()

# kx_test(name [WIN32] SOURCES ... DEPS ... [DATA dir] [CODE_PAGES filter] [SHARDS n])
# DATA names the fixture folder; tests see it as KX_TEST_DATA (with a drive letter under Wine).
# CODE_PAGES names the tests (a GoogleTest filter) that the Windows tree runs on a Western
# system (code page 1252, with every other test) and again on a Japanese one (932): Wine
# takes its code page from the locale it starts in (C.UTF-8 gives 1252, and keeps names on
# the disk in UTF-8, which C would refuse outside ASCII).
# SHARDS splits the Western run of a long program into n runs of its own (GoogleTest's
# shards: each takes every n-th test), so none comes near the time limit and they run side by
# side: ${name} is the first, ${name}_2 ... the others.
function(kx_test name)
  cmake_parse_arguments(A "WIN32" "DATA;CODE_PAGES;SHARDS" "SOURCES;DEPS" ${ARGN})
  if((A_WIN32 AND NOT WIN32) OR NOT KX_BUILD_TESTS)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  kx_apply_defaults(${name})
  # Every test sees the program's English texts, as the user would.
  target_link_libraries(${name} PRIVATE ${A_DEPS} kx_strings kx_testing GTest::gtest_main GTest::gmock)
  set(data "${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  if(A_DATA)
    set(data "${A_DATA}")
  endif()
  if(WIN32)
    set(data "Z:${data}")
  endif()
  target_compile_definitions(${name} PRIVATE KX_TEST_DATA="${data}")
  if(KX_RUN_TESTS)
    set(runs ${name})
    set(environment)
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set(western ${name})
    if(A_SHARDS GREATER 1)
      math(EXPR last "${A_SHARDS} - 1")
      foreach(shard RANGE 1 ${last})
        math(EXPR number "${shard} + 1")
        add_test(NAME ${name}_${number} COMMAND ${name} --gtest_brief=1)
        set_tests_properties(${name}_${number} PROPERTIES ENVIRONMENT
                             "GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=${shard}")
        list(APPEND runs ${name}_${number})
        list(APPEND western ${name}_${number})
      endforeach()
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=0")
    endif()
    if(WIN32 AND A_CODE_PAGES)
      add_test(NAME ${name}_cp932 COMMAND ${name} --gtest_brief=1 --gtest_filter=${A_CODE_PAGES})
      list(APPEND runs ${name}_cp932)
      foreach(run ${western})
        get_test_property(${run} ENVIRONMENT shards)
        if(NOT shards)
          set(shards)
        endif()
        set_tests_properties(${run} PROPERTIES ENVIRONMENT "LANG=C.UTF-8;LC_ALL=C.UTF-8;${shards}")
      endforeach()
      set_tests_properties(${name}_cp932 PROPERTIES ENVIRONMENT "LANG=ja_JP.UTF-8;LC_ALL=ja_JP.UTF-8")
    endif()
    set_tests_properties(${runs} PROPERTIES TIMEOUT 600)
    if(A_WIN32)
      # Windows tests share the prefix's KX3D.ini (some save, change and restore it), so
      # they never run at the same time, and each starts without one. Their pool blocks are
      # guarded (foundation/util/guarded_blocks.h): a block used after its free in the
      # Windows-only code faults where it happens.
      foreach(run ${runs})
        get_test_property(${run} ENVIRONMENT locale)
        if(NOT locale)
          set(locale)
        endif()
        set_tests_properties(${run} PROPERTIES RESOURCE_LOCK kx3d_settings_file
                             ENVIRONMENT "KX_FRESH_SETTINGS=1;KX_GUARDED_BLOCKS=1;${locale}")
      endforeach()
    endif()
  endif()
endfunction()

# kx_bench(name SOURCES ... DEPS ...): a native Google Benchmark, built when KX_BENCH is on.
function(kx_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(WIN32 OR NOT KX_BENCH)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  kx_apply_defaults(${name})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark)
endfunction()

# kx_journey(name SOURCES ... [DEPS ...] [DATA dir])
# A journey test (testing/journey/journey.h): a native GoogleTest executable that runs the
# x86_64 build's real KX3DPro.exe under Xvfb and Wine and works it with real mouse and key
# events. Built in the native tree only; its CTest entry has the label "journey", which
# scripts/test.sh runs after the Windows tests (the native pass leaves it out). DEPS may
# name native engine libraries (to read what the program saved); DATA is the fixture
# folder, seen as KX_TEST_DATA (default: tests/data beside the CMakeLists.txt).
function(kx_journey name)
  cmake_parse_arguments(A "" "DATA" "SOURCES;DEPS" ${ARGN})
  if(WIN32 OR NOT KX_BUILD_TESTS OR KX_BENCH)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  kx_apply_defaults(${name})
  target_link_libraries(${name} PRIVATE ${A_DEPS} kx_journey GTest::gtest_main)
  set(data "${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  if(A_DATA)
    set(data "${A_DATA}")
  endif()
  target_compile_definitions(${name} PRIVATE KX_TEST_DATA="${data}")
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES TIMEOUT 600 LABELS journey)
endfunction()

# kx_fuzz(name SOURCES ... DEPS ... SEEDS pattern... [DEFINES ...]): a libFuzzer target name_fuzz, built in
# the fuzz build only (scripts/build.sh fuzz). Its CTest entry fuzz_name seeds a corpus in
# the build folder with the files the patterns (relative to this folder) name and runs
# the target for KX_FUZZ_SECONDS seconds (testing/fuzz/run_target.sh).
if(KX_FUZZ AND NOT TARGET kx_fuzzers)
  add_custom_target(kx_fuzzers)
endif()
function(kx_fuzz name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;SEEDS;DEFINES" ${ARGN})
  if(NOT KX_FUZZ)
    return()
  endif()
  if(NOT A_SEEDS)
    message(FATAL_ERROR "fuzz target ${name} has no seeds")
  endif()
  add_executable(${name}_fuzz ${A_SOURCES})
  kx_apply_defaults(${name}_fuzz)
  target_link_libraries(${name}_fuzz PRIVATE ${A_DEPS} kx_fuzz_harness)
  target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
  if(A_DEFINES)
    target_compile_definitions(${name}_fuzz PRIVATE ${A_DEFINES})
  endif()
  add_dependencies(kx_fuzzers ${name}_fuzz)
  set_property(GLOBAL APPEND PROPERTY KX_FUZZ_TARGET_NAMES ${name})
  set(seeds)
  foreach(pattern ${A_SEEDS})
    list(APPEND seeds "${CMAKE_CURRENT_SOURCE_DIR}/${pattern}")
  endforeach()
  add_test(NAME fuzz_${name}
           COMMAND ${PROJECT_SOURCE_DIR}/testing/fuzz/run_target.sh $<TARGET_FILE:${name}_fuzz>
                   ${CMAKE_BINARY_DIR}/fuzz-corpus/${name} ${seeds})
endfunction()
