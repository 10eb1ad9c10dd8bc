# The Qt fence: fails when a source outside orv-gui's platform folder includes a Qt header, when
# a source of orv-gui's library outside that folder includes D-Bus, librsvg or cairo, when the top
# of orv_gui/ holds anything but the public header of one of its folders, or when a target other
# than orv_gui, its test program and the benchmarks (any target under bench/) links Qt.
# Run as: cmake -DROOT=<source tree> -DLINKS=<list written at configure time> -P qt_fence.cmake
set(bad "")
# Adds "<file> includes <what>" to `bad` for each of `files` outside `skip` with an include `pattern`.
function(fence_includes files skip pattern what)
  foreach(f ${files})
    if(f MATCHES "${skip}")
      continue()
    endif()
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*<${pattern}")
    if(lines)
      list(APPEND bad "${f} includes ${what}")
    endif()
  endforeach()
  set(bad ${bad} PARENT_SCOPE)
endfunction()
file(GLOB_RECURSE sources LIST_DIRECTORIES false
  ${ROOT}/libs/*.cpp ${ROOT}/libs/*.hpp ${ROOT}/libs/*.h ${ROOT}/libs/*.cc
  ${ROOT}/apps/*.cpp ${ROOT}/apps/*.hpp ${ROOT}/apps/*.h
  ${ROOT}/shim/*.cpp ${ROOT}/shim/*.hpp ${ROOT}/shim/*.h)
fence_includes("${sources}" "^${ROOT}/libs/orv-gui/(orv_gui/platform|tests)/|/node_modules/" "Q" "a Qt header")
set(gui ${ROOT}/libs/orv-gui/orv_gui)
file(GLOB_RECURSE gui_sources LIST_DIRECTORIES false ${gui}/*.cpp ${gui}/*.hpp)
fence_includes("${gui_sources}" "^${gui}/platform/" "(sdbus-c\\+\\+|librsvg|cairo|gio|glib|dbus)"
  "a D-Bus, librsvg or cairo header")
file(GLOB top LIST_DIRECTORIES true RELATIVE ${gui} ${gui}/*)
foreach(f ${top})
  if(IS_DIRECTORY ${gui}/${f})
    continue()
  endif()
  string(REGEX REPLACE "\\.hpp$" "" folder ${f})
  if(folder STREQUAL f OR NOT IS_DIRECTORY ${gui}/${folder} OR folder STREQUAL "platform")
    list(APPEND bad "${gui}/${f} is at the top of orv_gui/, which holds only the folders' public headers")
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
  message(FATAL_ERROR "outside orv-gui's fences:\n  ${text}")
endif()
message(STATUS "Qt stays inside orv-gui's backend (${ROOT})")
