# Installs the build BUILD_DIR into WORK_DIR (emptied first), then checks that every program of
# PROGRAMS is in WORK_DIR/bin and runs from there (the usage line and its exit status), and that
# its manual page is in WORK_DIR/share/man/man1, gzip-compressed (NAME.1.gz), and renders with
# man, at 80 columns, without a single warning.
cmake_minimum_required(VERSION 3.20)

set(failures "")
macro(fail text)
  string(APPEND failures "${text}\n")
endmacro()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}): ${err}")
endif()

# What each program prints and returns when run without an argument.
set(usage_status_arcspill 255)
set(usage_status_alphaweave 255)
set(usage_status_keyweave 255)
set(usage_status_keystitch 255)
set(usage_status_arcpack 2)
set(banner_arcspill "arcspill v1.1 by quennick\n\nusage: ${WORK_DIR}/bin/arcspill <input.pac>\n")
set(banner_alphaweave "alphaweave, v1.0 by quennick\n\nusage: ${WORK_DIR}/bin/alphaweave <visual.dat>\n")
set(banner_keyweave "keyweave, v1.0 by quennick\n\nusage: ${WORK_DIR}/bin/keyweave <visual.dat>\n")
set(banner_keystitch "keyweave, v1.0 by quennick\n\nusage: ${WORK_DIR}/bin/keystitch <visual.dat>\n")
set(banner_arcpack "usage: ${WORK_DIR}/bin/arcpack create ")

find_program(MAN man)
if(NOT MAN)
  fail("man is not installed (Debian packages man-db and groff-base)")
endif()

foreach(program ${PROGRAMS})
  set(binary ${WORK_DIR}/bin/${program})
  if(NOT EXISTS ${binary})
    fail("${program}: not installed in bin/")
    continue()
  endif()
  execute_process(COMMAND ${binary} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status STREQUAL "${usage_status_${program}}")
    fail("${program}: exit status ${status} without arguments, expected ${usage_status_${program}}")
  endif()
  if(NOT out STREQUAL "")
    fail("${program}: printed on standard output without arguments: ${out}")
  endif()
  string(FIND "${err}" "${banner_${program}}" at)
  if(NOT at EQUAL 0)
    fail("${program}: standard error without arguments is\n${err}\nexpected it to start with\n${banner_${program}}")
  endif()

  set(page ${WORK_DIR}/share/man/man1/${program}.1.gz)
  if(NOT EXISTS ${page})
    fail("${program}: no manual page in share/man/man1")
    continue()
  endif()
  if(MAN)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80 MAN_KEEP_FORMATTING= LC_ALL=C.UTF-8
                            ${MAN} --warnings -l ${page}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0 OR NOT err STREQUAL "")
      fail("${program}.1: man --warnings -l: status ${status}, warnings:\n${err}")
    endif()
    foreach(section NAME SYNOPSIS DESCRIPTION MESSAGES "EXIT STATUS" EXAMPLES)
      string(FIND "${out}" "\n${section}\n" at)
      if(at LESS 0)
        fail("${program}.1: no ${section} section in the rendered page")
      endif()
    endforeach()
  endif()
endforeach()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()
