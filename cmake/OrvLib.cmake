# Shared helpers for the project's libraries, tests, tools and fuzz targets.

# This folder, for the files the helpers use (the test main, the discovery script).
set(ORV_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# Warnings are errors in our own code only.
# The sanitizer tree keeps the warnings but not as errors: g++ 12 reports false -Wrestrict and
# -Wstringop warnings on instrumented code that the plain tree, which keeps them errors, never sees.
function(orv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  if(NOT ORV_SANITIZE)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# orv_unity(TARGET BATCH): the target's files are compiled BATCH at a time, sharing one parse of
# the headers they have in common.
function(orv_unity target batch)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  # A file's own types live in an anonymous namespace; included into a batch they are no longer
  # the main file's, and g++ would warn on every template that holds one.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  # Qt's `emit` and `signals` macros, defined by one file of a batch, would break the next.
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
  # The batches are read back for the file-local names that would meet without a word from the
  # compiler (scripts/unity-names): a clash stops the build of this target before it is linked.
  add_custom_command(TARGET ${target} PRE_LINK
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/unity-names ${CMAKE_BINARY_DIR}
            ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.dir/Unity
    VERBATIM)
endfunction()

# orv_test_pch(TARGET): the test program TARGET reads gtest, fmt and the standard headers its
# files share from one precompiled header, made once for every test program of the tree, instead
# of parsing them again in every batch. Only a compile whose optimisation and code options match
# the header's can read it (as the test programs' do); CMake's -Winvalid-pch says when one cannot.
function(orv_test_pch target)
  # The g++ tree of orv-platform alone has one test program of two batches: making the header
  # there costs more than it saves.
  if(NOT ORV_PCH OR ORV_SANITIZE_PLATFORM STREQUAL "ONLY")
    return()
  endif()
  if(NOT TARGET orv_test_pch)
    add_library(orv_test_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_anchor.cpp)
    target_link_libraries(orv_test_pch PRIVATE GTest::gtest fmt::fmt)
    # Qt's targets compile the programs that link them with -fPIC; the header is made so too, and
    # every test program takes it, so that one header fits them all.
    target_compile_options(orv_test_pch PRIVATE -O0 -fPIC ${ORV_PCH_CCACHE})
    # Only what most test files include: a larger header takes longer to load into every compile.
    target_precompile_headers(orv_test_pch PRIVATE
      <gtest/gtest.h> <fmt/format.h>
      <algorithm> <chrono> <cmath> <cstdio> <cstdlib> <cstring> <filesystem> <fstream> <functional>
      <map> <memory> <mutex> <optional> <set> <sstream> <string> <string_view> <thread> <vector>)
  endif()
  target_precompile_headers(${target} REUSE_FROM orv_test_pch)
  target_compile_options(${target} PRIVATE -fPIC ${ORV_PCH_CCACHE})
endfunction()

# orv_library_pch(TARGET KIND): the library TARGET reads the headers most of its files share from
# one precompiled header of KIND, made once for every library that names it: `framework`
# (cmake/pch_framework.hpp, for the libraries standing on orv-gui) or `base` (cmake/pch_base.hpp,
# standard headers, fmt and orv-base's errors and log). A header pays only where enough batches
# load it; a library whose options differ from the header's cannot read it (-Winvalid-pch).
function(orv_library_pch target kind)
  # The sanitizer trees compile these libraries with options of their own and without the
  # framework; -DORV_PCH=OFF builds every file from its own includes.
  if(NOT ORV_PCH OR ORV_SANITIZE)
    return()
  endif()
  set(pch orv_${kind}_pch)
  if(NOT TARGET ${pch})
    if(NOT EXISTS ${ORV_CMAKE_DIR}/pch_${kind}.hpp)
      message(FATAL_ERROR "orv_library_pch: no header cmake/pch_${kind}.hpp")
    endif()
    add_library(${pch} OBJECT ${ORV_CMAKE_DIR}/pch_anchor.cpp)
    target_link_libraries(${pch} PRIVATE orv_base fmt::fmt)
    if(kind STREQUAL "framework")
      # The framework's include folder only: linking orv_gui would make a cycle of the libraries
      # that read the header.
      target_include_directories(${pch} PRIVATE ${PROJECT_SOURCE_DIR}/libs/orv-gui)
    endif()
    # The same options as the batched libraries that read it: an option or define that differs
    # makes the header unreadable for them.
    set_target_properties(${pch} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_compile_definitions(${pch} PRIVATE QT_NO_KEYWORDS)
    target_compile_options(${pch} PRIVATE ${ORV_PCH_CCACHE})
    target_precompile_headers(${pch} PRIVATE ${ORV_CMAKE_DIR}/pch_${kind}.hpp)
  endif()
  target_precompile_headers(${target} REUSE_FROM ${pch})
  target_compile_options(${target} PRIVATE ${ORV_PCH_CCACHE})
  # A library compiled file by file has no QT_NO_KEYWORDS of the batches, which the header was
  # made with.
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
  # Once the folder is read, so that sources added to the library after it count too (a deferred
  # call reads its arguments then, hence the name written in).
  cmake_language(EVAL CODE "cmake_language(DEFER CALL orv_headers_alone [[${target}]])")
endfunction()

# orv_headers_alone(TARGET): each header beside TARGET's sources compiled alone, without the
# precompiled header or a batch that would lend it what it forgot to include; built on demand by
# the target `orv_headers_alone` (a few CPU-minutes, so not part of every build).
function(orv_headers_alone target)
  get_target_property(sources ${target} SOURCES)
  set(headers "")
  foreach(src IN LISTS sources)
    get_filename_component(dir ${src} DIRECTORY)
    if(NOT dir MATCHES "^${PROJECT_SOURCE_DIR}/")
      continue()
    endif()
    file(GLOB found ${dir}/*.hpp)
    list(APPEND headers ${found})
  endforeach()
  list(REMOVE_DUPLICATES headers)
  # Libraries that share a folder (the kit and its display tree) check each header once.
  get_property(done GLOBAL PROPERTY ORV_HEADERS_ALONE_DONE)
  list(REMOVE_ITEM headers ${done} "")
  if(NOT headers)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY ORV_HEADERS_ALONE_DONE ${headers})
  set(units "")
  foreach(header IN LISTS headers)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${header})
    string(MAKE_C_IDENTIFIER ${rel} unit)
    set(unit ${CMAKE_CURRENT_BINARY_DIR}/headers_alone/${unit}.cpp)
    file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${header}\"\n")
    list(APPEND units ${unit})
  endforeach()
  set(check ${target}_headers_alone)
  add_library(${check} OBJECT EXCLUDE_FROM_ALL ${units})
  # The library's own include folders and defines, its dependencies' too, but none of its options.
  target_include_directories(${check} PRIVATE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${check} PRIVATE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
  set_target_properties(${check} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${check} PRIVATE -O0)
  if(NOT TARGET orv_headers_alone)
    add_custom_target(orv_headers_alone)
  endif()
  add_dependencies(orv_headers_alone ${check})
endfunction()

# orv_library(NAME [UNITY|ALONE] [BATCH N] [PCH KIND] SOURCES... [DEPS ...]): a static library
# whose headers are included as <namespace/file.hpp> from its own folder. UNITY compiles its files
# in batches (ORV_UNITY_LIBS) of ORV_UNITY_LIBS_BATCH files, or of N; ALONE says its files name
# their own helpers alike and are never batched; PCH reads a shared precompiled header
# (orv_library_pch).
function(orv_library name)
  cmake_parse_arguments(ARG "UNITY;ALONE" "BATCH;PCH" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  # Under the sanitizers every library's compiles are slow enough that sharing the headers' parse
  # and the inline code they instantiate pays even for the small ones: the sanitizer trees batch all.
  if((ARG_UNITY OR ORV_SANITIZE) AND NOT ARG_ALONE AND ORV_UNITY_LIBS)
    if(NOT ARG_BATCH)
      set(ARG_BATCH ${ORV_UNITY_LIBS_BATCH})
    endif()
    orv_unity(${name} ${ARG_BATCH})
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${name} PUBLIC ORV_VERSION="${ORV_VERSION}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  orv_warnings(${name})
  if(ARG_PCH)
    orv_library_pch(${name} ${ARG_PCH})
  endif()
endfunction()

# orv_test(NAME LABEL [ENVIRONMENT "K=V;..."] SOURCES... DEPS ... [EXCLUDE PATTERN...]): one gtest
# program per library, its suites CTest entries (orv_discover_tests); ENVIRONMENT is set for every
# test of the program.
# EXCLUDE leaves out the cases that only run under an entry of their own (a private bus, an inner
# run), so that a skip in the plain entries always means something is missing.
function(orv_test name label)
  # The g++ tree beside the clang sanitizer tree tests orv-platform alone; the other libraries it
  # builds are tested in the clang tree.
  if(ORV_SANITIZE AND ORV_SANITIZE_PLATFORM STREQUAL "ONLY" AND NOT CMAKE_CURRENT_SOURCE_DIR MATCHES "/orv-platform$")
    return()
  endif()
  # ENVIRONMENT's K=V items arrive as a list, however the caller quoted them.
  cmake_parse_arguments(ARG "" "COST;BATCH;APART" "ENVIRONMENT;SOURCES;DEPS;EXCLUDE" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  orv_test_main_library()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} orv_test_main GTest::gmock)
  orv_warnings(${name})
  # The test code itself is compiled without optimisation: its long bodies of assertions, run
  # once, are where the optimiser spends most; -O0 took 12% less CPU than -O1 for orv-gui's test
  # program, -O1 a third less than -O2. The libraries under test keep the build type's, and so
  # does the sanitizer tree's instrumented code: its test programs are compiled at -O0 as well.
  target_compile_options(${name} PRIVATE -O0)
  orv_test_pch(${name})
  # A program's test files share most of their headers: compiled in batches, they parse them once a
  # batch instead of once a file.
  if(ORV_UNITY_TESTS)
    orv_unity(${name} ${ORV_UNITY_TESTS_BATCH})
  endif()
  # The sanitizer tree runs a program as a few entries, not one per case (OrvSanitizeTests.cmake).
  if(ORV_SANITIZE)
    orv_sanitize_tests(${name} ${label} ENVIRONMENT "${ARG_ENVIRONMENT}" EXCLUDE ${ARG_EXCLUDE})
    return()
  endif()
  set(options)
  foreach(option COST BATCH APART)
    if(DEFINED ARG_${option})
      list(APPEND options ${option} "${ARG_${option}}")
    endif()
  endforeach()
  orv_discover_tests(${name} ${label} ${options} ENVIRONMENT ${ARG_ENVIRONMENT} EXCLUDE ${ARG_EXCLUDE})
endfunction()

# orv_test_main: gtest's main, but a run whose every case skipped says so in its exit code.
function(orv_test_main_library)
  if(NOT TARGET orv_test_main)
    add_library(orv_test_main STATIC ${ORV_CMAKE_DIR}/test_main.cpp)
    target_link_libraries(orv_test_main PUBLIC GTest::gtest)
    orv_warnings(orv_test_main)
  endif()
endfunction()

# orv_discover_tests(TARGET LABEL [COST N] [BATCH N] [APART REGEX] [ENVIRONMENT "K=V;..."]
# [EXCLUDE PATTERN...]): the CTest entries of a gtest program, one a suite, named LABEL:Suite, each
# writing gtest's XML report under Testing/gtest/ of the build tree (which scripts/skipped-tests
# reads for the cases inside). CTest's environment picks other forms: ORV_CTEST_CASES=1 one entry a
# case (LABEL:Suite.Case); ORV_CTEST_BATCH=1, which `make test` sets, runs neighbouring suites
# together up to BATCH cases (25), an entry named LABEL:First..Last, except the suites whose names
# match APART, which stay entries of their own (the slow ones: a batch is as long as its suites).
# COST is CTest's: a parallel run without timings of an earlier one starts the costlier first.
# The cases are listed once the program is linked, as gtest_discover_tests does.
function(orv_discover_tests target label)
  cmake_parse_arguments(ARG "" "COST;BATCH;APART" "ENVIRONMENT;EXCLUDE" ${ARGN})
  if(NOT ARG_BATCH)
    set(ARG_BATCH 25)
  endif()
  list(JOIN ARG_EXCLUDE ":" excluded)
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${target})
  file(WRITE ${base}_discovery.cmake
    "set(LABEL [==[${label}]==])\n"
    "set(COST [==[${ARG_COST}]==])\n"
    "set(BATCH [==[${ARG_BATCH}]==])\n"
    "set(APART [==[${ARG_APART}]==])\n"
    "set(WORKDIR [==[${CMAKE_CURRENT_SOURCE_DIR}]==])\n"
    "set(ENVIRONMENT [==[${ARG_ENVIRONMENT}]==])\n"
    "set(EXCLUDE [==[${excluded}]==])\n"
    "set(XML_DIR [==[${CMAKE_BINARY_DIR}/Testing/gtest]==])\n"
    "set(TIMEOUT 60)\n"
    "set(SUITES_FILE [==[${base}_suites.cmake]==])\n"
    "set(CASES_FILE [==[${base}_cases.cmake]==])\n"
    "set(BATCHES_FILE [==[${base}_batches.cmake]==])\n")
  # The parameters' digest is in the command, so that a change to them lists the cases again.
  file(MD5 ${base}_discovery.cmake digest)
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS ${base}_suites.cmake ${base}_cases.cmake ${base}_batches.cmake
    COMMAND ${CMAKE_COMMAND} -D EXE=$<TARGET_FILE:${target}> -D PARAMS=${base}_discovery.cmake
            -D PARAMS_MD5=${digest}
            -P ${ORV_CMAKE_DIR}/OrvTestDiscovery.cmake
    VERBATIM)
  file(WRITE ${base}_include.cmake
    "if(\"\$ENV{ORV_CTEST_CASES}\" STREQUAL \"1\")\n"
    "  set(orv_entries [==[${base}_cases.cmake]==])\n"
    "elseif(\"\$ENV{ORV_CTEST_BATCH}\" STREQUAL \"1\")\n"
    "  set(orv_entries [==[${base}_batches.cmake]==])\n"
    "else()\n"
    "  set(orv_entries [==[${base}_suites.cmake]==])\n"
    "endif()\n"
    "if(EXISTS \"\${orv_entries}\")\n"
    "  include(\"\${orv_entries}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_include.cmake)
endfunction()

# orv_tool(NAME SOURCES... DEPS ...): a command-line tool for tests, built, not installed.
function(orv_tool name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  orv_warnings(${name})
  # A tool's own file is glue around the libraries it drives, which keep their optimisation: like
  # test code it is compiled at -O0.
  target_compile_options(${name} PRIVATE -O0)
  # The sanitizer tree builds a tool only for the tests that run it, which depend on it.
  if(ORV_SANITIZE)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()

# orv_soname(VAR LIB WHAT [HINTS...]): the versioned name (libLIB.so.N) of a library the code opens
# at its first use rather than links, so that only its headers are used at build time.
function(orv_soname var lib what)
  find_library(ORV_SONAME_${lib}_FILE NAMES ${lib} REQUIRED HINTS ${ARGN})
  get_filename_component(real ${ORV_SONAME_${lib}_FILE} REALPATH)
  string(REGEX MATCH "lib${lib}\\.so\\.[0-9]+" soname ${real})
  if(NOT soname)
    message(FATAL_ERROR "no versioned name for the ${what} library ${real}")
  endif()
  set(${var} ${soname} PARENT_SCOPE)
endfunction()
