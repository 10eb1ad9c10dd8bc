# How the sanitizer tree registers its test programs with CTest.
#
# An instrumented test process takes a tenth of a second or more to start (the sanitizers' set-up,
# the loader, fontconfig), which an entry per test case paid six hundred times. Here a program is
# run as ORV_SANITIZE_TEST_SHARDS entries, each taking every Nth of its cases (gtest's own
# sharding), so the run stays spread over the cores; gtest prints the failing case and the
# sanitizers' report names it, as before. Each entry writes gtest's XML into Testing/gtest/, where
# scripts/skipped-tests reads the names of the cases that failed and skipped.
if(ORV_SANITIZE)
  set(ORV_SANITIZE_TEST_SHARDS 4 CACHE STRING "CTest entries each sanitizer test program is run as")
endif()

# orv_sanitize_tests(TARGET LABEL [ENVIRONMENT "K=V;..."] [WORKING_DIRECTORY dir] [EXCLUDE PATTERN...])
# EXCLUDE names the cases the entries leave out, as orv_test's does.
function(orv_sanitize_tests target label)
  # ENVIRONMENT's K=V items arrive as a list, however the caller quoted them.
  cmake_parse_arguments(ARG "" "WORKING_DIRECTORY" "ENVIRONMENT;EXCLUDE" ${ARGN})
  set(args)
  if(ARG_EXCLUDE)
    list(JOIN ARG_EXCLUDE ":" excluded)
    set(args --gtest_filter=-${excluded})
  endif()
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_WORKING_DIRECTORY)
    set(dir ${ARG_WORKING_DIRECTORY})
  endif()
  set(shards ${ORV_SANITIZE_TEST_SHARDS})
  math(EXPR last "${shards} - 1")
  foreach(i RANGE ${last})
    add_test(NAME ${target}.${i} COMMAND ${target} ${args} WORKING_DIRECTORY ${dir})
    # A list in a property value is separated by semicolons, which must survive the call below.
    set(env GTEST_TOTAL_SHARDS=${shards} GTEST_SHARD_INDEX=${i}
        GTEST_OUTPUT=xml:${CMAKE_BINARY_DIR}/Testing/gtest/${target}.${i}.xml ${ARG_ENVIRONMENT})
    # A shard whose every case skipped ends with the test main's "skipped" code.
    set_tests_properties(${target}.${i} PROPERTIES LABELS ${label} ENVIRONMENT "${env}" SKIP_RETURN_CODE 77)
  endforeach()
endfunction()
