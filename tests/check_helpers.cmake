# What the cmake -P checks share: running a step that must succeed, and one
# whose output must match.

# Runs the command; stops the check when it fails. Its output goes to run_output.
function(run_checked)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${result}):\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# expect_output(REGEX "..." FAILURE "what is wrong" COMMAND ...): runs the
# command and stops the check with the failure when its output does not match.
function(expect_output)
  cmake_parse_arguments(EXPECT "" "REGEX;FAILURE" "COMMAND" ${ARGN})
  run_checked(${EXPECT_COMMAND})
  if(NOT run_output MATCHES "${EXPECT_REGEX}")
    message(FATAL_ERROR "${EXPECT_FAILURE}:\n${run_output}")
  endif()
endfunction()
