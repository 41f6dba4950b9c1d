# scripts/fuzz-all.sh keeps within the affinity it was started with and takes
# FUZZ_CORES and FUZZ_JOBS inside it: its dry run prints the cores it would
# pin the runs to. Started on cores 1 and 3, it must never choose 0 or 2.
# Run as: cmake -DSCRIPT=.../fuzz-all.sh -P fuzz_cores_check.cmake
include(${CMAKE_CURRENT_LIST_DIR}/check_helpers.cmake)
execute_process(COMMAND taskset -c 1,3 true RESULT_VARIABLE usable OUTPUT_QUIET ERROR_QUIET)
if(NOT usable EQUAL 0)
  message(STATUS "fuzz cores check skipped: this process may not run on cores 1 and 3")
  return()
endif()
set(clean ${CMAKE_COMMAND} -E env --unset=FUZZ_CORES --unset=FUZZ_JOBS)
foreach(case "FUZZ_CORES=|cores 1,3" "FUZZ_CORES=3|cores 3" "FUZZ_JOBS=1|cores 1")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 setting)
  list(GET case 1 plan)
  expect_output(REGEX "on ${plan}\n$" FAILURE "under taskset -c 1,3 with '${setting}' the plan is not '${plan}'"
                COMMAND ${clean} ${setting} taskset -c 1,3 ${SCRIPT} --dry-run 1)
endforeach()
execute_process(COMMAND ${clean} FUZZ_CORES=2 taskset -c 1,3 ${SCRIPT} --dry-run 1
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 2 OR NOT err MATCHES "core 2 is outside the cores this script may use \\(1,3\\)")
  message(FATAL_ERROR "a core outside the affinity was not refused (${result}):\n${out}${err}")
endif()
