# The shared library exports the public API and nothing else: a few public
# names must be there, names of the private layers must not, and every
# function the installed headers declare must be.
# Run as: cmake -DNM=... -DLIBRARY=... -DARCHIVE=... -DCXX=... -DINCLUDE_ROOTS=... -DSOURCE_DIR=...
#         -DLAYERS=... -P library_exports_check.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${NM} -D --defined-only -C ${LIBRARY} RESULT_VARIABLE failed OUTPUT_VARIABLE symbols)
if(failed)
  message(FATAL_ERROR "nm -D ${LIBRARY} failed")
endif()
foreach(public "motor_forward(" "link_open_usb_bt(" "file_write(" "sonar_read_continuous("
               "brickdrv::DriverDevice::send_direct_command(" "brickdrv::driver_code_message("
               "sim_medium::register_sim_medium(" "tarvik::Brick::open(" "tarvik::Motor::run(")
  string(FIND "${symbols}" " ${public}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the library does not export ${public}")
  endif()
endforeach()
# The media, the exchange, the framing, the command library's own helpers,
# the simulated brick's insides, the facade's helpers, and the templates of
# the standard library and of nlohmann::json the library instantiated: no
# exported name starts so.
foreach(private "brickdrv::StreamTransport" "brickdrv::UsbTransport" "brickdrv::MemoryTransport"
                "brickdrv::exchange_telegram" "wire::FrameAssembler" "link_send\\(" "report_command_failure"
                "busy_wait_ms" "sim::" "tarvik::impl::" "tarvik::detail::" "std::" "nlohmann::" "wire::"
                "(vtable|typeinfo) for")
  string(REGEX MATCH "(^|\n)[0-9a-f]+ [A-Za-z] ${private}[^\n]*" found "${symbols}")
  if(found)
    message(FATAL_ERROR "the library exports a private name: ${found}")
  endif()
endforeach()

# Every function the installed headers declare is exported, so a declaration
# added to a public header cannot be missing from tarvik/libtarvik.map: each
# global function of the static library named with an argument list in those
# headers, each member of the driver's public classes and of the facade.
include(${SOURCE_DIR}/tarvik/public_headers.cmake)
tarvik_public_layer_headers(headers "${CXX}" "${INCLUDE_ROOTS}" ${LAYERS})
set(header_text "")
foreach(header ${headers})
  file(READ "${SOURCE_DIR}/${header}" text)
  string(APPEND header_text "${text}")
endforeach()
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*[ ]*\\(" called "${header_text}")
string(REGEX REPLACE "[ ]*\\(" "" declared "${called}")
string(REGEX MATCHALL "extern [^;]* [A-Za-z_][A-Za-z0-9_]*;" externs "${header_text}")
foreach(extern ${externs})
  string(REGEX REPLACE ".* ([A-Za-z_][A-Za-z0-9_]*);" "\\1" name "${extern}")
  list(APPEND declared ${name})
endforeach()

execute_process(COMMAND ${NM} -C -g --defined-only ${ARCHIVE} RESULT_VARIABLE failed OUTPUT_VARIABLE archive_symbols)
if(failed)
  message(FATAL_ERROR "nm ${ARCHIVE} failed")
endif()
string(REGEX MATCHALL "\n[0-9a-f]+ [TBDR] [^\n]*" strong "\n${archive_symbols}")
set(missing "")
foreach(line ${strong})
  string(REGEX REPLACE "^\n[0-9a-f]+ [TBDR] " "" symbol "${line}")
  string(REGEX REPLACE "\\(.*" "" name "${symbol}")
  string(REPLACE "[abi:cxx11]" "" name "${name}")
  set(required FALSE)
  if(name MATCHES "^(tarvik::(Brick|Motor|Sensor)|brickdrv::Driver(Device|DeviceSearch|File|Module|FileSearch|ModuleSearch))::")
    set(required TRUE)
  elseif(NOT name MATCHES "::|<|operator" AND name IN_LIST declared)
    set(required TRUE)
  endif()
  if(required)
    string(FIND "${symbols}" " ${symbol}\n" at)
    if(at EQUAL -1)
      string(APPEND missing "  ${symbol}\n")
    endif()
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "declared in a public header but not exported (add them to tarvik/libtarvik.map):\n${missing}")
endif()
