# Run after a test program links (orv_discover_tests): lists its gtest cases and writes the CTest
# entries that run them, one process a suite; the same cases one a process (ORV_CTEST_CASES=1);
# and in batches of whole suites (ORV_CTEST_BATCH=1, as `make test` runs them). Every process
# starts the program's libraries anew; most cases take a small part of that, so a process for
# each of them spent most of the test stage starting programs.
#
# -D EXE=<program> -D PARAMS=<file of set() lines written at configure time>:
#   LABEL, COST, WORKDIR, ENVIRONMENT, EXCLUDE (gtest patterns left out, ':'-joined), XML_DIR,
#   TIMEOUT (of the listing), BATCH (most cases a batch), APART (regex of the suites that stay
#   entries of their own), SUITES_FILE, CASES_FILE, BATCHES_FILE.
cmake_minimum_required(VERSION 3.25)
include(${PARAMS})

set(list_args --gtest_list_tests)
if(EXCLUDE)
  list(APPEND list_args "--gtest_filter=-${EXCLUDE}")
endif()
execute_process(COMMAND ${EXE} ${list_args}
  WORKING_DIRECTORY ${WORKDIR}
  TIMEOUT ${TIMEOUT}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors
  RESULT_VARIABLE listed)
if(NOT listed EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests: ${listed}\n${listing}${listing_errors}")
endif()

# What follows a '#' (a parameter's value, a type) is free text that CMake's lists must not read.
string(REGEX REPLACE "[ \t]+#[^\n]*" "" listing "${listing}")
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(suites)
set(suite)
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.$")
    set(suite ${CMAKE_MATCH_1})
    list(APPEND suites ${suite})
    set(cases_${suite})
  elseif(suite AND line MATCHES "^  ([A-Za-z0-9_/]+)$")
    list(APPEND cases_${suite} ${CMAKE_MATCH_1})
  endif()
endforeach()

# One entry's commands: NAME as CTest shows it, the cases it runs, the XML file gtest writes.
set(props "PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==] LABELS [==[${LABEL}]==] SKIP_RETURN_CODE 77")
if(ENVIRONMENT)
  string(APPEND props " ENVIRONMENT [==[${ENVIRONMENT}]==]")
endif()
if(COST)
  string(APPEND props " COST ${COST}")
endif()
function(orv_entry out name filter)
  string(REGEX REPLACE "[^A-Za-z0-9_.-]" "_" xml "${name}")
  string(CONCAT text "${${out}}"
    "add_test([==[${name}]==] [==[${EXE}]==] [==[--gtest_filter=${filter}]==]"
    " [==[--gtest_output=xml:${XML_DIR}/${xml}.xml]==])\n"
    "set_tests_properties([==[${name}]==] ${props})\n")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(negative)
if(EXCLUDE)
  set(negative "-${EXCLUDE}")
endif()
set(by_suite "")
set(by_case "")
set(by_batch "")
set(by_suite_disabled "")
# The batch being filled: its suites' filters, first and last names shown, and cases.
set(batch_filter "")
set(batch_first "")
set(batch_last "")
set(batch_cases 0)
macro(orv_close_batch)
  if(batch_cases GREATER 0)
    set(batch_name "${LABEL}:${batch_first}")
    if(NOT batch_last STREQUAL batch_first)
      string(APPEND batch_name "..${batch_last}")
    endif()
    orv_entry(by_batch "${batch_name}" "${batch_filter}${negative}")
  endif()
  set(batch_filter "")
  set(batch_first "")
  set(batch_cases 0)
endmacro()
foreach(suite IN LISTS suites)
  string(REGEX REPLACE "^DISABLED_" "" shown ${suite})
  set(enabled 0)
  foreach(case IN LISTS cases_${suite})
    string(REGEX REPLACE "^DISABLED_" "" shown_case ${case})
    set(name "${LABEL}:${shown}.${shown_case}")
    if(suite MATCHES "^DISABLED_" OR case MATCHES "^DISABLED_")
      # CTest still lists a disabled case as such, in either form.
      string(CONCAT disabled
        "add_test([==[${name}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.${case}]==] --gtest_also_run_disabled_tests)\n"
        "set_tests_properties([==[${name}]==] ${props} DISABLED TRUE)\n")
      string(APPEND by_suite "${disabled}")
      string(APPEND by_case "${disabled}")
      string(APPEND by_suite_disabled "${disabled}")
    else()
      math(EXPR enabled "${enabled} + 1")
      orv_entry(by_case "${name}" "${suite}.${case}")
    endif()
  endforeach()
  if(enabled GREATER 0)
    orv_entry(by_suite "${LABEL}:${shown}" "${suite}.*${negative}")
    if(APART AND suite MATCHES "${APART}")
      # A batch holds neighbours only, so that its name says what it runs.
      orv_close_batch()
      orv_entry(by_batch "${LABEL}:${shown}" "${suite}.*${negative}")
    else()
      math(EXPR total "${batch_cases} + ${enabled}")
      if(batch_cases GREATER 0 AND total GREATER BATCH)
        orv_close_batch()
      endif()
      if(batch_cases EQUAL 0)
        set(batch_first ${shown})
      else()
        string(APPEND batch_filter ":")
      endif()
      string(APPEND batch_filter "${suite}.*")
      set(batch_last ${shown})
      math(EXPR batch_cases "${batch_cases} + ${enabled}")
    endif()
  endif()
endforeach()
orv_close_batch()

file(WRITE ${SUITES_FILE} "${by_suite}")
file(WRITE ${CASES_FILE} "${by_case}")
file(WRITE ${BATCHES_FILE} "${by_suite_disabled}${by_batch}")
