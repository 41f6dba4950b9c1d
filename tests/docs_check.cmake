# Builds the reference (the docs target fails on any Doxygen warning) and
# checks it documents the public API (the brick, the error, the context) and
# that its main page is the README's section on the library.
# Run as: cmake -DBUILD_DIR=... -P docs_check.cmake
include(${CMAKE_CURRENT_LIST_DIR}/check_helpers.cmake)
run_checked(${CMAKE_COMMAND} --build "${BUILD_DIR}" --target docs)
set(html "${BUILD_DIR}/docs/html")
foreach(page_and_text "classtarvik_1_1v0_1_1Brick.html|Opens the brick spec names, and no other"
                      "classtarvik_1_1v0_1_1Error.html|status byte when the brick itself refused"
                      "classtarvik_1_1v0_1_1Context.html|the TARVIK_SIM_* variables and the state folder"
                      "brick__spec_8h.html|Searches every place the context"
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
