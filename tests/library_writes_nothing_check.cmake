# The library writes nothing on its caller's streams: a program that runs
# through its calls, the failing ones too, leaves standard output and
# standard error empty and finds its notes in its log handler.
# Run as: cmake -DPROGRAM=... -DSTATE_HOME=... -P library_writes_nothing_check.cmake
# The built-in brick keeps its flash in a new folder, not the user's.
file(REMOVE_RECURSE "${STATE_HOME}")
file(MAKE_DIRECTORY "${STATE_HOME}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env "XDG_STATE_HOME=${STATE_HOME}" ${PROGRAM} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} failed (${result}): ${out}${err}")
endif()
if(NOT out STREQUAL "" OR NOT err STREQUAL "")
  message(FATAL_ERROR "the library wrote to its caller's streams:\nstandard output:\n${out}\nstandard error:\n${err}")
endif()
