# The driver library carries none of the simulated brick: no symbol of the
# sim namespace, defined or wanted, in libbrickdrv.a.
# Run as: cmake -DNM=... -DLIBRARY=... -P driver_alone_check.cmake
execute_process(COMMAND ${NM} -C ${LIBRARY} RESULT_VARIABLE result OUTPUT_VARIABLE symbols ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} ${LIBRARY} failed: ${err}")
endif()
if(NOT symbols MATCHES "brickdrv::")
  message(FATAL_ERROR "no driver symbols listed in ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]*[^_a-z]sim(_medium)?::[^\n]*" simulator "${symbols}")
if(simulator)
  list(JOIN simulator "\n" lines)
  message(FATAL_ERROR "the driver library holds simulator symbols:\n${lines}")
endif()
