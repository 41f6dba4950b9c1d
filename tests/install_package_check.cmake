# Installs the build into a fresh prefix and packs it with cpack -G DEB, then
# checks that both hold the two programs, their manual pages and the udev rule, and that the
# package reloads the udev rules after installing; that the library goes
# with its public headers only, and that the packages (programs, runtime
# library, development files, and the Python package when PYTHON names the
# interpreter it was built for) each hold their part and unpack into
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

# The Python package in the interpreter's site directory under the prefix,
# importable from there.
if(PYTHON)
  file(GLOB module "${prefix}/${PYTHON_SITE}/tarvik/_tarvik.*.so")
  if(NOT module OR NOT EXISTS "${prefix}/${PYTHON_SITE}/tarvik/__init__.py" OR NOT EXISTS "${prefix}/${PYTHON_SITE}/tarvik/py.typed")
    message(FATAL_ERROR "cmake --install left the Python package out of ${PYTHON_SITE}")
  endif()
  expect_output(COMMAND ${CMAKE_COMMAND} -E env "PYTHONPATH=${prefix}/${PYTHON_SITE}" ${PYTHON} -c
                        "print(__import__('tarvik').__file__)"
                REGEX "^${prefix}/${PYTHON_SITE}/tarvik/__init__.py"
                FAILURE "the installed Python package does not import")
endif()

get_filename_component(cpack_dir "${CMAKE_COMMAND}" DIRECTORY)
run_checked("${cpack_dir}/cpack" -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK_DIR}/deb")
file(GLOB packages RELATIVE "${WORK_DIR}/deb" "${WORK_DIR}/deb/*.deb")
list(SORT packages)
set(expected libtarvik-dev_${VERSION}_${ARCH}.deb libtarvik${MAJOR}_${VERSION}_${ARCH}.deb tarvik_${VERSION}_${ARCH}.deb)
set(parts programs runtime dev)
if(PYTHON)
  list(APPEND expected python3-tarvik_${VERSION}_${ARCH}.deb)
  list(APPEND parts python)
endif()
list(SORT expected)
if(NOT packages STREQUAL expected)
  message(FATAL_ERROR "cpack made ${packages}, not ${expected}")
endif()

# Each package unpacked alone holds its own files and none of another's.
set(programs_files usr/bin/tarvik usr/bin/tarvik-sim usr/lib/udev/rules.d/70-tarvik.rules
    usr/share/man/man1/tarvik.1 usr/share/man/man1/tarvik-sim.1)
set(runtime_files usr/lib/libtarvik.so.0 usr/lib/libtarvik.so.${VERSION})
set(dev_files usr/lib/libtarvik.so usr/lib/libtarvik.a usr/include/tarvik/tarvik.h usr/include/tarvik/brick_spec.h
    usr/lib/cmake/Tarvik/TarvikConfig.cmake usr/lib/pkgconfig/tarvik.pc)
set(python_files usr/${PYTHON_SYSTEM_SITE}/tarvik/__init__.py usr/${PYTHON_SYSTEM_SITE}/tarvik/py.typed
    usr/${PYTHON_SYSTEM_SITE}/tarvik/_tarvik.pyi)
set(python_deb python3-tarvik_${VERSION}_${ARCH}.deb)
set(programs_deb tarvik_${VERSION}_${ARCH}.deb)
set(runtime_deb libtarvik${MAJOR}_${VERSION}_${ARCH}.deb)
set(dev_deb libtarvik-dev_${VERSION}_${ARCH}.deb)
foreach(part ${parts})
  set(alone "${WORK_DIR}/alone-${part}")
  run_checked(dpkg-deb -x "${WORK_DIR}/deb/${${part}_deb}" "${alone}")
  foreach(other ${parts})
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
foreach(part ${parts})
  run_checked(dpkg-deb -x "${WORK_DIR}/deb/${${part}_deb}" "${root}")
endforeach()
# The Python package's module stands alone: libtarvik is linked in, so it
# imports from the unpacked root without the library package's files.
if(PYTHON)
  expect_output(COMMAND ${CMAKE_COMMAND} -E env "PYTHONPATH=${WORK_DIR}/alone-python/usr/${PYTHON_SYSTEM_SITE}" ${PYTHON}
                        -c "t = __import__('tarvik')\nprint(t.find(t.Context(bricks='sim', search_bluetooth=False))[0].resource_name)"
                REGEX "^SIM::NXT::0"
                FAILURE "python3-tarvik does not import alone")
  expect_output(COMMAND dpkg-deb --field "${WORK_DIR}/deb/${python_deb}" Depends REGEX "python3 \\(>= 3"
                FAILURE "${python_deb} does not depend on its interpreter")
endif()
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
