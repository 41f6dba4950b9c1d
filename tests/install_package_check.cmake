# Installs the build into a fresh prefix and packs it with cpack -G DEB, then
# checks that both hold the two programs, their manual pages and the udev rule, and that the
# package reloads the udev rules after installing.
# Run as: cmake -DBUILD_DIR=... -DWORK_DIR=... -P install_package_check.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

function(run_checked)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${result}):\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

set(prefix "${WORK_DIR}/prefix")
run_checked(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")
foreach(installed bin/tarvik bin/tarvik-sim lib/udev/rules.d/70-tarvik.rules share/man/man1/tarvik.1
        share/man/man1/tarvik-sim.1)
  if(NOT EXISTS "${prefix}/${installed}")
    message(FATAL_ERROR "cmake --install left out ${installed}")
  endif()
endforeach()
file(READ "${prefix}/lib/udev/rules.d/70-tarvik.rules" rule)
if(NOT rule MATCHES "ATTR\\{idVendor\\}==\"0694\", ATTR\\{idProduct\\}==\"0002\", TAG\\+=\"uaccess\"")
  message(FATAL_ERROR "the udev rule does not match bricks:\n${rule}")
endif()

get_filename_component(cpack_dir "${CMAKE_COMMAND}" DIRECTORY)
run_checked("${cpack_dir}/cpack" -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK_DIR}/deb")
file(GLOB packages "${WORK_DIR}/deb/*.deb")
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made ${count} packages: ${packages}")
endif()
run_checked(dpkg-deb --contents ${packages})
foreach(packed ./usr/bin/tarvik ./usr/bin/tarvik-sim ./usr/lib/udev/rules.d/70-tarvik.rules
        ./usr/share/man/man1/tarvik.1 ./usr/share/man/man1/tarvik-sim.1)
  string(FIND "${run_output}" " ${packed}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the package lacks ${packed}:\n${run_output}")
  endif()
endforeach()
run_checked(dpkg-deb --info ${packages} postinst)
if(NOT run_output MATCHES "udevadm control --reload-rules")
  message(FATAL_ERROR "the package's postinst does not reload the udev rules:\n${run_output}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
