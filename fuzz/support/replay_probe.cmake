# The replay driver's own test, with the probe harness (replay_probe.cpp) as REPLAY and a
# scratch folder DIR:
#   cmake -DREPLAY=replay_probe -DDIR=folder -P replay_probe.cmake
# A folder's files are replayed and its dot files skipped, an empty folder replays nothing, a
# harness that aborts fails the run, and a path that is not there is an error.
foreach(var REPLAY DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "replay_probe.cmake needs -D${var}=...")
  endif()
endforeach()

# run(expect_success expected_output path...)
function(run expect_success expected_output)
  execute_process(COMMAND ${REPLAY} ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expect_success AND NOT status EQUAL 0)
    message(FATAL_ERROR "replay ${ARGN} failed (${status}): ${err}")
  endif()
  if(NOT expect_success AND status EQUAL 0)
    message(FATAL_ERROR "replay ${ARGN} succeeded, but should have failed: ${out}")
  endif()
  if(NOT out STREQUAL expected_output)
    message(FATAL_ERROR "replay ${ARGN} printed \"${out}\", not \"${expected_output}\"")
  endif()
endfunction()

file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR}/inputs ${DIR}/empty)
file(WRITE ${DIR}/inputs/one "some bytes")
file(WRITE ${DIR}/inputs/two "")
file(WRITE ${DIR}/inputs/.gitkeep "abort: never replayed")
file(WRITE ${DIR}/fails "abort")

run(TRUE "replayed 2 inputs\n" ${DIR}/inputs)
run(TRUE "replayed 0 inputs\n" ${DIR}/empty)
run(TRUE "replayed 3 inputs\n" ${DIR}/inputs/one ${DIR}/empty ${DIR}/inputs)
run(FALSE "" ${DIR}/inputs ${DIR}/fails)
run(FALSE "" ${DIR}/missing)
