#include "driver/bluez_paired.h"

#include <cstdlib>
#include <cstring>
#include <systemd/sd-bus.h>

#include "driver/driver_codes.h"

namespace brickdrv {

namespace {

constexpr const char* kDefaultSystemBus = "unix:path=/run/dbus/system_bus_socket";
constexpr const char* kDeviceInterface = "org.bluez.Device1";
constexpr const char* kAdapterInterface = "org.bluez.Adapter1";

// Reads a variant holding one value of the given basic type; skips a
// variant of any other type (false then).
bool read_variant(sd_bus_message* message, char type, void* value) {
  const char contents[2] = {type, '\0'};
  char found = 0;
  const char* found_contents = nullptr;
  if (sd_bus_message_peek_type(message, &found, &found_contents) <= 0 || found != SD_BUS_TYPE_VARIANT ||
      !found_contents || std::strcmp(found_contents, contents) != 0) {
    sd_bus_message_skip(message, "v");
    return false;
  }
  if (sd_bus_message_enter_container(message, SD_BUS_TYPE_VARIANT, contents) < 0) return false;
  const bool read = sd_bus_message_read_basic(message, type, value) > 0;
  sd_bus_message_exit_container(message);
  return read;
}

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
      if (read_variant(message, SD_BUS_TYPE_STRING, &text)) *text_field = text;
    } else if (std::strcmp(key, "Class") == 0) {
      read_variant(message, SD_BUS_TYPE_UINT32, &device.device_class);
    } else if (std::strcmp(key, "Paired") == 0) {
      if (read_variant(message, SD_BUS_TYPE_BOOLEAN, &flag)) device.paired = flag != 0;
    } else {
      return false;
    }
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
  ++adapters.count;
  if (powered) ++adapters.powered;
  return r;
}

// Connects to the system bus with every wait, the greeting included, bounded.
int open_system_bus(uint64_t timeout_usec, sd_bus** bus) {
  int r = sd_bus_new(bus);
  if (r < 0) return r;
  const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  if ((r = sd_bus_set_address(*bus, address && *address ? address : kDefaultSystemBus)) < 0 ||
      (r = sd_bus_set_bus_client(*bus, 1)) < 0 || (r = sd_bus_set_method_call_timeout(*bus, timeout_usec)) < 0 ||
      (r = sd_bus_start(*bus)) < 0) {
    *bus = sd_bus_unref(*bus);
    return r;
  }
  return 0;
}

}  // namespace

int read_bluez_objects(sd_bus_message* reply, std::vector<BluezDevice>& devices, BluezAdapters* adapters) {
  BluezAdapters unused;
  BluezAdapters& seen = adapters ? *adapters : unused;
  int r = sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "{oa{sa{sv}}}");
  if (r < 0) return r;
  while ((r = sd_bus_message_enter_container(reply, SD_BUS_TYPE_DICT_ENTRY, "oa{sa{sv}}")) > 0) {
    const char* path = nullptr;
    if ((r = sd_bus_message_read_basic(reply, SD_BUS_TYPE_OBJECT_PATH, &path)) < 0) return r;
    if ((r = sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "{sa{sv}}")) < 0) return r;
    while ((r = sd_bus_message_enter_container(reply, SD_BUS_TYPE_DICT_ENTRY, "sa{sv}")) > 0) {
      const char* interface = nullptr;
      if ((r = sd_bus_message_read_basic(reply, SD_BUS_TYPE_STRING, &interface)) < 0) return r;
      if (std::strcmp(interface, kDeviceInterface) == 0) {
        BluezDevice device;
        if ((r = read_device_properties(reply, device)) < 0) return r;
        if (!device.address.empty()) devices.push_back(device);
      } else if (std::strcmp(interface, kAdapterInterface) == 0) {
        if ((r = read_adapter_properties(reply, seen)) < 0) return r;
      } else if ((r = sd_bus_message_skip(reply, "a{sv}")) < 0) {
        return r;
      }
      if ((r = sd_bus_message_exit_container(reply)) < 0) return r;
    }
    if (r < 0) return r;
    if ((r = sd_bus_message_exit_container(reply)) < 0) return r;
    if ((r = sd_bus_message_exit_container(reply)) < 0) return r;
  }
  if (r < 0) return r;
  return sd_bus_message_exit_container(reply);
}

int list_bluez_devices(int timeout_ms, std::vector<BluezDevice>& devices, std::string& why,
                       BluezAdapters* adapters) {
  BluezAdapters seen;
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
  r = sd_bus_message_new_method_call(bus, &call, "org.bluez", "/", "org.freedesktop.DBus.ObjectManager",
                                     "GetManagedObjects");
  if (r >= 0) r = sd_bus_call(bus, call, timeout_usec, &error, &reply);
  int result = kDriverOk;
  if (r < 0) {
    why = std::string("the Bluetooth service did not answer: ") +
          (error.message ? error.message : std::strerror(-r));
    result = r == -ETIMEDOUT ? kTimeout : kBluetoothUnavailable;
  } else if ((r = read_bluez_objects(reply, devices, &seen)) < 0) {
    why = std::string("unexpected answer from the Bluetooth service: ") + std::strerror(-r);
    result = kMalformedReply;
  }
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  sd_bus_message_unref(call);
  sd_bus_flush_close_unref(bus);
  if (adapters) *adapters = seen;
  return result;
}

}  // namespace brickdrv
