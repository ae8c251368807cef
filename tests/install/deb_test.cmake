# Makes the Debian package of the build BUILD_DIR with cpack in WORK_DIR and checks its
# contents (the five programs and their manual pages) and that its dependencies name the
# shared libraries the programs link (found by dpkg-shlibdeps).
cmake_minimum_required(VERSION 3.20)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
get_filename_component(cmake_bin ${CMAKE_COMMAND} DIRECTORY)
find_program(CPACK cpack HINTS ${cmake_bin})
execute_process(COMMAND ${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack -G DEB failed (${status}):\n${out}\n${err}")
endif()
file(GLOB debs ${WORK_DIR}/*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one .deb in ${WORK_DIR}, found: ${debs}")
endif()

set(failures "")
execute_process(COMMAND dpkg-deb -f ${debs} Depends OUTPUT_VARIABLE depends RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -f failed")
endif()
foreach(library libc6 libstdc\\+\\+6 libgcc-s1 libpng16-16 zlib1g)
  if(NOT depends MATCHES "(^|, )${library} \\(>= ")
    string(APPEND failures "Depends does not name ${library} with a version: ${depends}\n")
  endif()
endforeach()

execute_process(COMMAND dpkg-deb -c ${debs} OUTPUT_VARIABLE contents)
foreach(program arcspill alphaweave keyweave keystitch arcpack)
  foreach(file usr/bin/${program} usr/share/man/man1/${program}.1)
    if(NOT contents MATCHES "\\./${file}\n")
      string(APPEND failures "the package holds no ${file}\n")
    endif()
  endforeach()
endforeach()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()
