# Builds the reference (the docs target fails on any Doxygen warning) and
# checks it documents the facade and the plain functions beneath it, and that
# its main page is the README's section on the library.
# Run as: cmake -DBUILD_DIR=... -P docs_check.cmake
include(${CMAKE_CURRENT_LIST_DIR}/check_helpers.cmake)
run_checked(${CMAKE_COMMAND} --build "${BUILD_DIR}" --target docs)
set(html "${BUILD_DIR}/docs/html")
foreach(page_and_text "classtarvik_1_1Brick.html|Opens the first brick whose resource name contains"
                      "motor__control_8h.html|Degrees since the brick last reset the rotation counter"
                      "brick__file_8h.html|file_write"
                      "classbrickdrv_1_1DriverDevice.html|send_direct_command"
                      "index.html|Tarvik::tarvik_static")
  string(REPLACE "|" ";" page_text_pair "${page_and_text}")
  list(GET page_text_pair 0 page)
  list(GET page_text_pair 1 text)
  if(NOT EXISTS "${html}/${page}")
    message(FATAL_ERROR "the reference has no ${page}")
  endif()
  file(READ "${html}/${page}" content)
  string(FIND "${content}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${page} does not say \"${text}\"")
  endif()
endforeach()
