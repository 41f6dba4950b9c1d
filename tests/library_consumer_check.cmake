# Installs the build into a staging prefix, checks that it holds the public
# headers alone, then builds tests/consumer outside the tree against it:
# with nothing but -I PREFIX/include, through find_package(Tarvik) and
# through pkg-config, each linked against the shared and the static library,
# and runs every program against the simulated brick.
# Run as: cmake -DBUILD_DIR=... -DWORK_DIR=... -DSOURCE_DIR=... -DCXX=... -DFLAGS=... -P library_consumer_check.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
# The built-in brick keeps its flash here, not in the user's state folder.
set(state_home "${WORK_DIR}/state")

include(${CMAKE_CURRENT_LIST_DIR}/check_helpers.cmake)

# A consumer program run against the simulated brick says what both ways saw.
function(check_consumer program)
  run_checked(${CMAKE_COMMAND} -E env TARVIK_BRICKS=sim "XDG_STATE_HOME=${state_home}" "LD_LIBRARY_PATH=${prefix}/lib" ${program})
  if(NOT run_output MATCHES "^brick SIM::NXT::0 turned forward; own record 7/42\n$")
    message(FATAL_ERROR "${program} printed:\n${run_output}")
  endif()
endfunction()

# The shared consumers need libtarvik.so.0; the static ones do not.
function(check_needs program wanted)
  run_checked(readelf -d ${program})
  string(FIND "${run_output}" "[libtarvik.so.0]" at)
  if(wanted AND at EQUAL -1)
    message(FATAL_ERROR "${program} does not load libtarvik.so.0:\n${run_output}")
  elseif(NOT wanted AND NOT at EQUAL -1)
    message(FATAL_ERROR "${program} loads libtarvik.so.0 though linked statically")
  endif()
endfunction()

run_checked(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")

# The install holds the public headers and nothing of the layers beneath.
file(GLOB_RECURSE installed RELATIVE "${prefix}/include" "${prefix}/include/*")
file(GLOB public RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/tarvik/*.h")
list(SORT installed)
list(SORT public)
if(NOT installed STREQUAL public)
  message(FATAL_ERROR "include/ holds:\n  ${installed}\nbut the public headers are:\n  ${public}")
endif()
set(main "${SOURCE_DIR}/tests/consumer/main.cpp")
set(own_headers "-I${SOURCE_DIR}/tests/consumer/include")

# -I PREFIX/include alone, and the library by its path.
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
run_checked(${CXX} -std=c++20 ${flags} ${own_headers} "-I${prefix}/include" ${main} -L${prefix}/lib -ltarvik
            -o "${WORK_DIR}/plain_shared")
check_consumer("${WORK_DIR}/plain_shared")

# find_package(Tarvik)
set(cmake_build "${WORK_DIR}/cmake-build")
run_checked(${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/consumer" -B "${cmake_build}" "-DCMAKE_PREFIX_PATH=${prefix}"
            "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_CXX_FLAGS=${FLAGS}")
run_checked(${CMAKE_COMMAND} --build "${cmake_build}")
check_consumer("${cmake_build}/consumer_shared")
check_needs("${cmake_build}/consumer_shared" TRUE)
check_consumer("${cmake_build}/consumer_static")
check_needs("${cmake_build}/consumer_static" FALSE)

# pkg-config: -ltarvik for the shared library; the static one by its file name
# with what it needs from --static.
set(ENV{PKG_CONFIG_PATH} "${prefix}/lib/pkgconfig")
run_checked(pkg-config --cflags tarvik)
string(STRIP "${run_output}" cflags)
separate_arguments(cflags UNIX_COMMAND "${cflags} ${FLAGS}")
run_checked(pkg-config --libs tarvik)
string(STRIP "${run_output}" libs)
separate_arguments(libs UNIX_COMMAND "${libs}")
run_checked(pkg-config --static --libs tarvik)
string(STRIP "${run_output}" static_libs)
string(REPLACE "-ltarvik" "-l:libtarvik.a" static_libs "${static_libs}")
separate_arguments(static_libs UNIX_COMMAND "${static_libs}")
run_checked(${CXX} -std=c++20 ${own_headers} ${cflags} ${main} ${libs} -o "${WORK_DIR}/pc_shared")
check_consumer("${WORK_DIR}/pc_shared")
check_needs("${WORK_DIR}/pc_shared" TRUE)
run_checked(${CXX} -std=c++20 ${own_headers} ${cflags} ${main} ${static_libs} -o "${WORK_DIR}/pc_static")
check_consumer("${WORK_DIR}/pc_static")
check_needs("${WORK_DIR}/pc_static" FALSE)

# The README's example builds and runs as it stands.
file(READ "${SOURCE_DIR}/README.md" readme)
string(REGEX MATCH "```cpp\n([^`]*)```" found "${readme}")
if(NOT found)
  message(FATAL_ERROR "README.md has no C++ example")
endif()
file(WRITE "${WORK_DIR}/readme_example.cpp" "${CMAKE_MATCH_1}")
run_checked(${CXX} -std=c++20 ${cflags} "${WORK_DIR}/readme_example.cpp" ${libs} -o "${WORK_DIR}/readme_example")
run_checked(${CMAKE_COMMAND} -E env TARVIK_BRICKS=sim "XDG_STATE_HOME=${state_home}" "LD_LIBRARY_PATH=${prefix}/lib" "${WORK_DIR}/readme_example")
if(NOT run_output MATCHES "^battery [0-9]+ mV\n$")
  message(FATAL_ERROR "the README's example printed:\n${run_output}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
