// The signals a device's authentication watch reads while a brick is dialled
// (driver/bluetooth_auth_watch.h), as any peer on the system bus may shape
// them: only the dialled device's Disconnected with the authentication
// reason, or its Paired or Bonded turning false, may say that authentication
// failed; nothing crashes.
// Input: the object path, which signal, then its body: the reason and a
// message, or the interface and the changed properties, or a body of another
// shape.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bluez_message_builder.h"
#include "driver/bluetooth_auth_watch.h"

namespace {

constexpr const char* kDialled = "/org/bluez/hci0/dev_00_16_53_AA_BB_CC";

int build_body(FuzzInput& in, sd_bus_message* m, int kind) {
  if (in.next() >= 0xF0) return sd_bus_message_append(m, "u", 7u);  // another shape altogether
  if (kind == 0) {
    const std::string reason = pick(in, {"org.bluez.Reason.Authentication", "org.bluez.Reason.Remote"});
    const std::string message = in.text();
    return sd_bus_message_append(m, "ss", reason.c_str(), message.c_str());
  }
  const std::string interface = pick(in, {"org.bluez.Device1", "org.bluez.Adapter1"});
  int r = sd_bus_message_append(m, "s", interface.c_str());
  if (r >= 0) r = build_properties(in, m, {"Paired", "Bonded", "Connected"});
  return r < 0 ? r : sd_bus_message_append(m, "as", 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static uint64_t cookie = 1;
  FuzzInput in{data, size};
  const std::string path = pick(in, {kDialled, "/org/bluez/hci0/dev_00_16_53_AA_BB_CD", "/"});
  const int kind = in.next() % 3;
  const char* interface = kind == 0 ? "org.bluez.Device1" : "org.freedesktop.DBus.Properties";
  const char* member = kind == 0 ? "Disconnected" : kind == 1 ? "PropertiesChanged" : "InterfacesAdded";
  sd_bus_message* m = nullptr;
  // A path the input cannot make an object path of never reaches the watch.
  if (sd_bus_message_new_signal(message_bus(), &m, path.c_str(), interface, member) < 0) return 0;
  if (build_body(in, m, kind) >= 0 && sd_bus_message_seal(m, cookie++, 0) >= 0 && sd_bus_message_rewind(m, 1) >= 0) {
    const std::string end = brickdrv::bluez_device_path_end("00:16:53:aa:bb:cc");
    const bool says = brickdrv::says_authentication_failed(m, end);
    const bool dialled = path.size() >= end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0;
    if (says && (!dialled || kind == 2)) std::abort();
  }
  sd_bus_message_unref(m);
  return 0;
}
