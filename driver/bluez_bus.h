// What every talk with the system's Bluetooth service shares: a system bus
// whose every wait is bounded, and the reading of a property list (a{sv}) in
// which a value of an unexpected type is skipped, not trusted.
#pragma once

#include <cstdint>
#include <cstring>
#include <systemd/sd-bus.h>

namespace brickdrv {

inline constexpr const char* kBluezService = "org.bluez";
inline constexpr const char* kBluezDeviceInterface = "org.bluez.Device1";

// Connects to the system bus (DBUS_SYSTEM_BUS_ADDRESS, else the usual
// socket) with every wait, the greeting included, bounded by timeout_usec.
// Returns 0 or a negative errno of sd-bus.
int open_system_bus(uint64_t timeout_usec, sd_bus** bus);

// Reads a variant holding one value of the given basic type; skips a
// variant of any other type (false then).
bool read_variant(sd_bus_message* message, char type, void* value);

// Walks an a{sv}: read_value(key) reads the value's variant and returns
// true, or returns false to have it skipped.
template <class ReadValue>
int read_properties(sd_bus_message* message, ReadValue read_value) {
  int r = sd_bus_message_enter_container(message, SD_BUS_TYPE_ARRAY, "{sv}");
  if (r < 0) return r;
  while ((r = sd_bus_message_enter_container(message, SD_BUS_TYPE_DICT_ENTRY, "sv")) > 0) {
    const char* key = nullptr;
    if ((r = sd_bus_message_read_basic(message, SD_BUS_TYPE_STRING, &key)) < 0) return r;
    if (!read_value(key) && (r = sd_bus_message_skip(message, "v")) < 0) return r;
    if ((r = sd_bus_message_exit_container(message)) < 0) return r;
  }
  if (r < 0) return r;
  return sd_bus_message_exit_container(message);
}

}  // namespace brickdrv
