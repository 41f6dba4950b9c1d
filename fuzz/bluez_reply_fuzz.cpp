// The Bluetooth service's answer to GetManagedObjects, as whatever sits on
// the system bus may shape it: the reader takes what has the expected types,
// skips the rest and refuses a reply of another shape, without a crash.
// Input: a program that builds the message: how many objects, interfaces and
// properties, which names (the real ones or text from the input) and which
// type each value has.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bluez_message_builder.h"
#include "driver/bluez_paired.h"

namespace {

const std::initializer_list<const char*> kDeviceKeys = {"Address", "Name", "Alias", "Class", "Paired", "RSSI"};

int build_reply(FuzzInput& in, sd_bus_message* m) {
  const uint8_t shape = in.next();
  // Now and then a reply of another shape altogether.
  if (shape >= 0xF0) return sd_bus_message_append(m, "s", "not the objects");
  if (shape >= 0xE0) return build_properties(in, m, kDeviceKeys);
  int r = sd_bus_message_open_container(m, 'a', "{oa{sa{sv}}}");
  for (unsigned objects = shape % 4; r >= 0 && objects > 0; --objects) {
    const std::string path = pick(in, {"/org/bluez/hci0/dev_00_16_53_AA_BB_CC", "/org/bluez/hci0", "/"});
    if ((r = sd_bus_message_open_container(m, 'e', "oa{sa{sv}}")) < 0) break;
    if ((r = sd_bus_message_append(m, "o", path.c_str())) < 0) break;
    if ((r = sd_bus_message_open_container(m, 'a', "{sa{sv}}")) < 0) break;
    for (unsigned interfaces = in.next() % 4; r >= 0 && interfaces > 0; --interfaces) {
      const std::string name = pick(in, {"org.bluez.Device1", "org.freedesktop.DBus.Properties", "org.bluez.Adapter1"});
      if ((r = sd_bus_message_open_container(m, 'e', "sa{sv}")) < 0) break;
      if ((r = sd_bus_message_append(m, "s", name.c_str())) < 0) break;
      if ((r = build_properties(in, m, kDeviceKeys)) < 0) break;
      r = sd_bus_message_close_container(m);
    }
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_close_container(m);
  }
  return r < 0 ? r : sd_bus_message_close_container(m);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static uint64_t cookie = 1;
  FuzzInput in{data, size};
  sd_bus_message* m = nullptr;
  if (sd_bus_message_new_signal(message_bus(), &m, "/", "org.tarvik.Fuzz", "Reply") < 0) std::abort();
  // A message the input cannot build (text that is no UTF-8, say) would be
  // refused by the bus before it reached the reader.
  if (build_reply(in, m) >= 0 && sd_bus_message_seal(m, cookie++, 0) >= 0 && sd_bus_message_rewind(m, 1) >= 0) {
    std::vector<brickdrv::BluezDevice> devices;
    brickdrv::read_bluez_objects(m, devices);
    for (const brickdrv::BluezDevice& device : devices)
      if (device.address.empty()) std::abort();
  }
  sd_bus_message_unref(m);
  return 0;
}
