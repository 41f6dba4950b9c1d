# The shared library exports the public API and nothing else: every dynamic
# symbol it defines is a function in namespace tarvik (no data, nothing of
# the layers or of the standard library), and the set is the one recorded in
# tarvik/libtarvik.symbols, so a change that drops or changes an exported
# function (breaking programs built against the library) fails here, as does
# an export nobody recorded.
# Run as: cmake -DNM=... -DLIBRARY=... -DSOURCE_DIR=... -P library_exports_check.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${NM} -D --defined-only -C ${LIBRARY} RESULT_VARIABLE failed OUTPUT_VARIABLE demangled)
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} RESULT_VARIABLE failed_too OUTPUT_VARIABLE mangled)
if(failed OR failed_too)
  message(FATAL_ERROR "nm -D ${LIBRARY} failed")
endif()

# Each line: ADDRESS TYPE NAME. The version node (type A) aside, only
# functions (T, or W for an inline one) of tarvik:: may be there.
string(REGEX REPLACE "\n$" "" demangled "${demangled}")
string(REPLACE "\n" ";" lines "${demangled}")
set(strangers "")
foreach(line ${lines})
  if(line MATCHES "^[0-9a-f]* A TARVIK_[0-9]+$")
    continue()
  endif()
  if(NOT line MATCHES "^[0-9a-f]+ [TW] tarvik::v[0-9]+::")
    string(APPEND strangers "  ${line}\n")
  endif()
endforeach()
if(strangers)
  message(FATAL_ERROR "the library exports what is not a function of the public API:\n${strangers}")
endif()

foreach(public "tarvik::v0::Brick::open(" "tarvik::v0::Motor::run(" "tarvik::v0::find(" "tarvik::v0::Context::from_environment("
               "tarvik::v0::make_error_code(")
  string(FIND "${demangled}" " ${public}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the library does not export ${public}")
  endif()
endforeach()

# The record of the binary interface: the mangled names, one a line.
string(REGEX MATCHALL "[0-9a-f]+ [TW] [^\n]+" entries "${mangled}")
set(exported "")
foreach(entry ${entries})
  string(REGEX REPLACE "^[0-9a-f]+ [TW] " "" name "${entry}")
  string(REGEX REPLACE "@.*" "" name "${name}")
  list(APPEND exported "${name}")
endforeach()
list(REMOVE_DUPLICATES exported)
list(SORT exported)
file(STRINGS "${SOURCE_DIR}/tarvik/libtarvik.symbols" recorded REGEX "^[^#]")
list(SORT recorded)
set(gone ${recorded})
list(REMOVE_ITEM gone ${exported})
set(added ${exported})
list(REMOVE_ITEM added ${recorded})
if(gone OR added)
  string(REPLACE ";" "\n  " gone_text "${gone}")
  string(REPLACE ";" "\n  " added_text "${added}")
  message(FATAL_ERROR "the exports differ from tarvik/libtarvik.symbols.\n"
          "No longer exported (a break for every program built against the library; "
          "it needs a new ABI namespace and SONAME):\n  ${gone_text}\n"
          "Exported but not recorded (add them when the addition is meant):\n  ${added_text}\n")
endif()
