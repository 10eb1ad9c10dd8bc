# Writes the build fingerprint header: the first 16 hex digits of a SHA-256 over the protocol's
# sources (names and contents), so that programs built from other sources never agree.
# Called as: cmake -DOUT=<header> -DSOURCES=<a;b;c> -DROOT=<source root> -P fingerprint.cmake
set(text "")
list(SORT SOURCES)
foreach(src IN LISTS SOURCES)
  file(RELATIVE_PATH name ${ROOT} ${src})
  file(SHA256 ${src} digest)
  string(APPEND text "${name} ${digest}\n")
endforeach()
string(SHA256 all "${text}")
string(SUBSTRING "${all}" 0 16 fingerprint)
set(content "// Generated at build time from the protocol sources; do not edit.\n#pragma once\n#define ORV_PDF_FINGERPRINT \"${fingerprint}\"\n")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT "${old}" STREQUAL "${content}")
  file(WRITE ${OUT} "${content}")
endif()
