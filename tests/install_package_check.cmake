# Installs the build into a fresh prefix and packs it with cpack -G DEB, then
# checks that both hold the two programs, their manual pages and the udev rule, and that the
# package reloads the udev rules after installing; that the library goes
# with its public headers only, and that the three packages (programs,
# runtime library, development files) each hold their part and unpack into
# a throwaway root with every file where it belongs.
# Run as: cmake -DBUILD_DIR=... -DWORK_DIR=... -P install_package_check.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

include(${CMAKE_CURRENT_LIST_DIR}/check_helpers.cmake)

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

# The library: both forms, the public headers, the CMake package and
# tarvik.pc; no header of the layers beneath.
foreach(installed lib/libtarvik.so lib/libtarvik.so.0 lib/libtarvik.a include/tarvik/tarvik.h include/tarvik/brick.h
        include/tarvik/error.h include/tarvik/context.h
        lib/cmake/Tarvik/TarvikConfig.cmake lib/cmake/Tarvik/TarvikTargets.cmake lib/pkgconfig/tarvik.pc)
  if(NOT EXISTS "${prefix}/${installed}")
    message(FATAL_ERROR "cmake --install left out ${installed}")
  endif()
endforeach()
foreach(private include/tarvik/impl include/tarvik/driver include/tarvik/protocol include/tarvik/link
        include/tarvik/commands include/tarvik/files include/tarvik/sim_medium include/tarvik/sim)
  if(EXISTS "${prefix}/${private}")
    message(FATAL_ERROR "cmake --install put a private header in: ${private}")
  endif()
endforeach()

get_filename_component(cpack_dir "${CMAKE_COMMAND}" DIRECTORY)
run_checked("${cpack_dir}/cpack" -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK_DIR}/deb")
file(GLOB packages RELATIVE "${WORK_DIR}/deb" "${WORK_DIR}/deb/*.deb")
list(SORT packages)
set(expected libtarvik-dev_${VERSION}_${ARCH}.deb libtarvik${MAJOR}_${VERSION}_${ARCH}.deb tarvik_${VERSION}_${ARCH}.deb)
if(NOT packages STREQUAL expected)
  message(FATAL_ERROR "cpack made ${packages}, not ${expected}")
endif()

# Each package unpacked alone holds its own files and none of another's.
set(programs_files usr/bin/tarvik usr/bin/tarvik-sim usr/lib/udev/rules.d/70-tarvik.rules
    usr/share/man/man1/tarvik.1 usr/share/man/man1/tarvik-sim.1)
set(runtime_files usr/lib/libtarvik.so.0 usr/lib/libtarvik.so.${VERSION})
set(dev_files usr/lib/libtarvik.so usr/lib/libtarvik.a usr/include/tarvik/tarvik.h usr/include/tarvik/brick_spec.h
    usr/lib/cmake/Tarvik/TarvikConfig.cmake usr/lib/pkgconfig/tarvik.pc)
set(programs_deb tarvik_${VERSION}_${ARCH}.deb)
set(runtime_deb libtarvik${MAJOR}_${VERSION}_${ARCH}.deb)
set(dev_deb libtarvik-dev_${VERSION}_${ARCH}.deb)
foreach(part programs runtime dev)
  set(alone "${WORK_DIR}/alone-${part}")
  run_checked(dpkg-deb -x "${WORK_DIR}/deb/${${part}_deb}" "${alone}")
  foreach(other programs runtime dev)
    foreach(file ${${other}_files})
      if(other STREQUAL part AND NOT EXISTS "${alone}/${file}" AND NOT IS_SYMLINK "${alone}/${file}")
        message(FATAL_ERROR "${${part}_deb} lacks /${file}")
      elseif(NOT other STREQUAL part AND (EXISTS "${alone}/${file}" OR IS_SYMLINK "${alone}/${file}"))
        message(FATAL_ERROR "${${part}_deb} holds /${file}, which is ${${other}_deb}'s")
      endif()
    endforeach()
  endforeach()
endforeach()

# All three in one throwaway root: the development link reaches the library.
set(root "${WORK_DIR}/root")
foreach(part programs runtime dev)
  run_checked(dpkg-deb -x "${WORK_DIR}/deb/${${part}_deb}" "${root}")
endforeach()
expect_output(COMMAND readelf -d "${root}/usr/lib/libtarvik.so" REGEX "Library soname: \\[libtarvik\\.so\\.${MAJOR}\\]"
              FAILURE "libtarvik.so does not carry the SONAME libtarvik.so.${MAJOR}")
expect_output(COMMAND dpkg-deb --field "${WORK_DIR}/deb/${dev_deb}" Depends REGEX "libtarvik${MAJOR} \\(= ${VERSION}\\)"
              FAILURE "${dev_deb} does not depend on its library")
expect_output(COMMAND dpkg-deb --info "${WORK_DIR}/deb/${runtime_deb}" shlibs REGEX "libtarvik ${MAJOR} libtarvik${MAJOR}"
              FAILURE "${runtime_deb} has no shlibs entry")
run_checked(dpkg-deb --info "${WORK_DIR}/deb/${programs_deb}" postinst)
if(NOT run_output MATCHES "udevadm control --reload-rules")
  message(FATAL_ERROR "the package's postinst does not reload the udev rules:\n${run_output}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
