# The Qt fence: fails when a source outside orv-gui's platform folder includes a Qt header, or
# when a target other than orv_gui, its test program and the benchmarks links Qt.
# Run as: cmake -DROOT=<source tree> -DLINKS=<list written at configure time> -P qt_fence.cmake
set(bad "")
file(GLOB_RECURSE sources LIST_DIRECTORIES false
  ${ROOT}/libs/*.cpp ${ROOT}/libs/*.hpp ${ROOT}/libs/*.h ${ROOT}/libs/*.cc
  ${ROOT}/apps/*.cpp ${ROOT}/apps/*.hpp ${ROOT}/apps/*.h
  ${ROOT}/shim/*.cpp ${ROOT}/shim/*.hpp ${ROOT}/shim/*.h)
foreach(f ${sources})
  if(f MATCHES "^${ROOT}/libs/orv-gui/orv_gui/platform/" OR f MATCHES "^${ROOT}/libs/orv-gui/tests/"
     OR f MATCHES "/node_modules/")
    continue()
  endif()
  file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*<Q")
  if(lines)
    list(APPEND bad "${f} includes a Qt header")
  endif()
endforeach()
if(EXISTS ${LINKS})
  file(STRINGS ${LINKS} targets)
  foreach(t ${targets})
    if(t STREQUAL "" OR t STREQUAL "orv_gui" OR t STREQUAL "orv_gui_tests" OR t MATCHES "^bench-")
      continue()
    endif()
    list(APPEND bad "target ${t} links Qt")
  endforeach()
else()
  list(APPEND bad "the list of targets linking Qt (${LINKS}) is missing: configure again")
endif()
if(bad)
  string(REPLACE ";" "\n  " text "${bad}")
  message(FATAL_ERROR "Qt outside orv-gui's backend:\n  ${text}")
endif()
message(STATUS "Qt stays inside orv-gui's backend (${ROOT})")
