# The shared library exports the public API and nothing else: a few public
# names must be there, and names of the private layers must not.
# Run as: cmake -DNM=... -DLIBRARY=... -P library_exports_check.cmake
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
