# ./run in a fresh build folder, then cmake --install of that folder: the
# install must find everything it puts in place already built. Its console
# gets no input, so it leaves at once.
# Run as: cmake -DSOURCE_DIR=... -DWORK_DIR=... -P install_after_run_check.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

include(${CMAKE_CURRENT_LIST_DIR}/check_helpers.cmake)

run_checked(${CMAKE_COMMAND} -E env TARVIK_BUILD_DIR=${WORK_DIR}/build TARVIK_BRICKS=sim
            ${SOURCE_DIR}/run INPUT_FILE /dev/null)
set(prefix "${WORK_DIR}/prefix")
run_checked(${CMAKE_COMMAND} --install "${WORK_DIR}/build" --prefix "${prefix}")
foreach(installed bin/tarvik bin/tarvik-sim lib/libtarvik.so lib/libtarvik.a share/man/man1/tarvik.1
        include/tarvik/brick.h)
  if(NOT EXISTS "${prefix}/${installed}")
    message(FATAL_ERROR "cmake --install after ./run left out ${installed}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
