/*
 * Opens a system bus connection that the caller then owns, and reads typed variants so that a
 * mismatch costs one value and not the whole message.
 */
#include "driver/bluez_bus.h"

#include <cstdlib>

namespace brickdrv {

namespace {

constexpr const char* kDefaultSystemBus = "unix:path=/run/dbus/system_bus_socket";

}  // namespace

int open_system_bus(uint64_t timeout_usec, sd_bus** bus) {
  int r = sd_bus_new(bus);
  if (r < 0) return r;
  const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  // The time-out comes before sd_bus_start because the client flag makes the start send the Hello
  // call; an address variable set but empty counts as unset.
  if ((r = sd_bus_set_address(*bus, address && *address ? address : kDefaultSystemBus)) < 0 ||
      (r = sd_bus_set_bus_client(*bus, 1)) < 0 || (r = sd_bus_set_method_call_timeout(*bus, timeout_usec)) < 0 ||
      (r = sd_bus_start(*bus)) < 0) {
    *bus = sd_bus_unref(*bus);
    return r;
  }
  return 0;
}

bool read_variant(sd_bus_message* message, char type, void* value) {
  const char contents[2] = {type, '\0'};
  char found = 0;
  const char* found_contents = nullptr;
  if (sd_bus_message_peek_type(message, &found, &found_contents) <= 0 || found != SD_BUS_TYPE_VARIANT ||
      !found_contents || std::strcmp(found_contents, contents) != 0) {
    // Steps over the whole variant, so the cursor stands where a successful read would leave it.
    sd_bus_message_skip(message, "v");
    return false;
  }
  if (sd_bus_message_enter_container(message, SD_BUS_TYPE_VARIANT, contents) < 0) return false;
  const bool read = sd_bus_message_read_basic(message, type, value) > 0;
  sd_bus_message_exit_container(message);
  return read;
}

}  // namespace brickdrv
