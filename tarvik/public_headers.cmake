# The layer headers that tarvik/tarvik.h reaches, as the compiler finds them:
# what is installed beside the public headers and what the reference covers.
# A header a layer starts to include goes along by itself.
#
# Included: tarvik_public_layer_headers(OUT CXX INCLUDE_ROOTS LAYERS...) sets
# OUT to "folder/file.h" names. Run with -P and DOXYGEN_INPUT it writes
# Doxygen's INPUT (the public headers and those layer headers) to that file;
# CXX, INCLUDE_ROOTS, SOURCE_DIR and LAYERS (";"-separated) come as -D.
function(tarvik_public_layer_headers out cxx include_roots)
  set(flags)
  foreach(layer tarvik ${ARGN})
    list(APPEND flags -I${include_roots}/${layer})
  endforeach()
  execute_process(COMMAND ${cxx} -std=c++20 -MM ${flags} -x c++ ${include_roots}/tarvik/tarvik/tarvik.h
                  OUTPUT_VARIABLE deps RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot list the headers tarvik/tarvik.h reaches")
  endif()
  string(REGEX MATCHALL "include_roots/[a-z0-9_]+/[a-z0-9_]+/[a-z0-9_]+\\.h" found "${deps}")
  set(headers)
  foreach(path ${found})
    string(REGEX REPLACE "^include_roots/[a-z0-9_]+/" "" header "${path}")
    if(NOT header MATCHES "^tarvik/")
      list(APPEND headers ${header})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES headers)
  set(${out} ${headers} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DOXYGEN_INPUT)
  tarvik_public_layer_headers(headers "${CXX}" "${INCLUDE_ROOTS}" ${LAYERS})
  set(text "INPUT = ${SOURCE_DIR}/tarvik")
  foreach(header ${headers})
    string(APPEND text " \\\n        ${SOURCE_DIR}/${header}")
  endforeach()
  file(WRITE "${DOXYGEN_INPUT}" "${text}\n")
endif()
