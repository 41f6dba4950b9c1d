/*
 * Asks BlueZ for its whole object tree in one call and turns the answer into a list of devices and
 * a count of adapters. list_bluez_devices makes the call and hands the reply to
 * read_bluez_objects, which walks the nested containers and gives each property list of interest
 * to a reader. All of them move the one read cursor of the message, so each must consume exactly
 * its own part before the next goes on.
 */
#include "driver/bluez_paired.h"

#include <cerrno>
#include <cstring>

#include "driver/bluez_bus.h"
#include "driver/driver_codes.h"

namespace brickdrv {

namespace {

constexpr const char* kAdapterInterface = "org.bluez.Adapter1";

// The a{sv} of org.bluez.Device1.
int read_device_properties(sd_bus_message* message, BluezDevice& device) {
  return read_properties(message, [&](const char* key) {
    std::string* text_field = std::strcmp(key, "Address") == 0 ? &device.address
                              : std::strcmp(key, "Name") == 0  ? &device.name
                              : std::strcmp(key, "Alias") == 0 ? &device.alias
                                                               : nullptr;
    const char* text = nullptr;
    int flag = 0;
    if (text_field) {
      // The text read points into the message, which is released later, so it is copied here; on a
      // type mismatch the field keeps its default.
      if (read_variant(message, SD_BUS_TYPE_STRING, &text)) *text_field = text;
    } else if (std::strcmp(key, "Class") == 0) {
      read_variant(message, SD_BUS_TYPE_UINT32, &device.device_class);
    } else if (std::strcmp(key, "Paired") == 0) {
      if (read_variant(message, SD_BUS_TYPE_BOOLEAN, &flag)) device.paired = flag != 0;
    } else if (std::strcmp(key, "Connected") == 0) {
      if (read_variant(message, SD_BUS_TYPE_BOOLEAN, &flag)) device.connected = flag != 0;
    } else if (std::strcmp(key, "RSSI") == 0) {
      // BlueZ drops the property when a discovery no longer hears the device.
      int16_t rssi = 0;
      device.heard = read_variant(message, SD_BUS_TYPE_INT16, &rssi);
    } else {
      return false;
    }
    // True even when the type did not match: read_variant has already passed the value, and false
    // would make read_properties skip a second one.
    return true;
  });
}

// The a{sv} of org.bluez.Adapter1: only Powered matters here.
int read_adapter_properties(sd_bus_message* message, BluezAdapters& adapters) {
  bool powered = false;
  const int r = read_properties(message, [&](const char* key) {
    if (std::strcmp(key, "Powered") != 0) return false;
    int value = 0;
    if (read_variant(message, SD_BUS_TYPE_BOOLEAN, &value)) powered = value != 0;
    return true;
  });
  if (r < 0) return r;
  // Counted only after the whole list was read; an adapter without a readable Powered counts as
  // off.
  ++adapters.count;
  if (powered) ++adapters.powered;
  return r;
}

}  // namespace

int read_bluez_objects(sd_bus_message* reply, std::vector<BluezDevice>& devices, BluezAdapters* adapters) {
  BluezAdapters unused;
  BluezAdapters& seen = adapters ? *adapters : unused;
  int r = sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "{oa{sa{sv}}}");
  if (r < 0) return r;
  // Entering gives a positive number for an entry, 0 at the end of the array and a negative errno
  // on failure, hence the check of r after each loop.
  while ((r = sd_bus_message_enter_container(reply, SD_BUS_TYPE_DICT_ENTRY, "oa{sa{sv}}")) > 0) {
    const char* path = nullptr;
    if ((r = sd_bus_message_read_basic(reply, SD_BUS_TYPE_OBJECT_PATH, &path)) < 0) return r;
    if ((r = sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "{sa{sv}}")) < 0) return r;
    while ((r = sd_bus_message_enter_container(reply, SD_BUS_TYPE_DICT_ENTRY, "sa{sv}")) > 0) {
      const char* interface = nullptr;
      if ((r = sd_bus_message_read_basic(reply, SD_BUS_TYPE_STRING, &interface)) < 0) return r;
      if (std::strcmp(interface, kBluezDeviceInterface) == 0) {
        BluezDevice device;
        if ((r = read_device_properties(reply, device)) < 0) return r;
        // Without an address a device could not be dialled, so it is dropped.
        if (!device.address.empty()) devices.push_back(device);
      } else if (std::strcmp(interface, kAdapterInterface) == 0) {
        if ((r = read_adapter_properties(reply, seen)) < 0) return r;
      } else if ((r = sd_bus_message_skip(reply, "a{sv}")) < 0) {
        return r;
      }
      if ((r = sd_bus_message_exit_container(reply)) < 0) return r;
    }
    if (r < 0) return r;
    // Two levels to leave: the object's array of interfaces, then its own entry.
    if ((r = sd_bus_message_exit_container(reply)) < 0) return r;
    if ((r = sd_bus_message_exit_container(reply)) < 0) return r;
  }
  if (r < 0) return r;
  return sd_bus_message_exit_container(reply);
}

int list_bluez_devices(int timeout_ms, std::vector<BluezDevice>& devices, std::string& why,
                       BluezAdapters* adapters) {
  BluezAdapters seen;
  // At least 1 ms, since sd-bus takes 0 as its default time-out: 100 becomes 100000 microseconds,
  // and 0 or -5 becomes 1000.
  const uint64_t timeout_usec = static_cast<uint64_t>(timeout_ms > 0 ? timeout_ms : 1) * 1000;
  sd_bus* bus = nullptr;
  int r = open_system_bus(timeout_usec, &bus);
  if (r < 0) {
    why = std::string("no system bus: ") + std::strerror(-r);
    return kBluetoothUnavailable;
  }
  sd_bus_message* call = nullptr;
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  r = sd_bus_message_new_method_call(bus, &call, kBluezService, "/", "org.freedesktop.DBus.ObjectManager",
                                     "GetManagedObjects");
  if (r >= 0) r = sd_bus_call(bus, call, timeout_usec, &error, &reply);
  int result = kDriverOk;
  if (r < 0) {
    why = std::string("the Bluetooth service did not answer: ") +
          (error.message ? error.message : std::strerror(-r));
    result = r == -ETIMEDOUT ? kTimeout : kBluetoothUnavailable;
  } else if ((r = read_bluez_objects(reply, devices, &seen)) < 0) {
    why = std::string("unexpected answer from the Bluetooth service: ") + std::strerror(-r);
    // Devices read before the malformed part stay in the list, although the result is an error.
    result = kMalformedReply;
  }
  // Reached on success and on failure alike once the bus is open; the unref calls accept the null
  // pointers a failed step leaves.
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  sd_bus_message_unref(call);
  sd_bus_flush_close_unref(bus);
  // The caller's count is replaced, not added to, and stays untouched when no bus could be opened.
  if (adapters) *adapters = seen;
  return result;
}

}  // namespace brickdrv
