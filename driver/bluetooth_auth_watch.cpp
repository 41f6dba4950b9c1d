#include "driver/bluetooth_auth_watch.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "driver/bluez_bus.h"
#include "driver/deadline.h"

namespace brickdrv {

namespace {

constexpr const char* kAuthenticationReason = "org.bluez.Reason.Authentication";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";

bool path_ends_in(const char* path, const std::string& end) {
  const std::size_t length = path ? std::strlen(path) : 0;
  return length >= end.size() && end.compare(0, end.size(), path + length - end.size()) == 0;
}

// PropertiesChanged (sa{sv}as) of Device1: Paired or Bonded now false.
bool pairing_dropped(sd_bus_message* signal) {
  const char* interface = nullptr;
  if (sd_bus_message_read_basic(signal, SD_BUS_TYPE_STRING, &interface) <= 0 ||
      std::strcmp(interface, kBluezDeviceInterface) != 0)
    return false;
  bool dropped = false;
  const int r = read_properties(signal, [&](const char* key) {
    if (std::strcmp(key, "Paired") != 0 && std::strcmp(key, "Bonded") != 0) return false;
    int value = 1;
    if (read_variant(signal, SD_BUS_TYPE_BOOLEAN, &value) && value == 0) dropped = true;
    return true;
  });
  return r >= 0 && dropped;
}

int on_signal(sd_bus_message* signal, void* heard, sd_bus_error*) {
  auto& seen = *static_cast<BluetoothAuthWatch::Heard*>(heard);
  if (says_authentication_failed(signal, seen.path_end)) seen.failed = true;
  return 0;
}

}  // namespace

std::string bluez_device_path_end(const std::string& address) {
  std::string end = address;
  for (char& c : end) {
    if (c == ':') c = '_';
    else if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return "/dev_" + end;
}

bool says_authentication_failed(sd_bus_message* signal, const std::string& path_end) {
  if (!path_ends_in(sd_bus_message_get_path(signal), path_end)) return false;
  if (sd_bus_message_is_signal(signal, kBluezDeviceInterface, "Disconnected") > 0) {
    const char* reason = nullptr;
    return sd_bus_message_read_basic(signal, SD_BUS_TYPE_STRING, &reason) > 0 &&
           std::strcmp(reason, kAuthenticationReason) == 0;
  }
  return sd_bus_message_is_signal(signal, kPropertiesInterface, "PropertiesChanged") > 0 && pairing_dropped(signal);
}

BluetoothAuthWatch::BluetoothAuthWatch(const std::string& address, int timeout_ms)
    : heard_{bluez_device_path_end(address)} {
  const uint64_t timeout_usec = static_cast<uint64_t>(timeout_ms > 0 ? timeout_ms : 1) * 1000;
  if (open_system_bus(timeout_usec, &bus_) < 0) {
    bus_ = nullptr;
    return;
  }
  // Both subscriptions are in place when these return: a signal sent during
  // the page is not missed. The adapter's name is not known, so the path is
  // checked when a signal comes. The bus passes on only what BlueZ sent.
  if (sd_bus_match_signal(bus_, nullptr, kBluezService, nullptr, kBluezDeviceInterface, "Disconnected", on_signal,
                          &heard_) < 0 ||
      sd_bus_add_match(bus_, nullptr,
                       "type='signal',sender='org.bluez',interface='org.freedesktop.DBus.Properties',"
                       "member='PropertiesChanged',arg0='org.bluez.Device1'",
                       on_signal, &heard_) < 0)
    bus_ = sd_bus_flush_close_unref(bus_);
}

BluetoothAuthWatch::~BluetoothAuthWatch() {
  if (bus_) sd_bus_flush_close_unref(bus_);
}

bool BluetoothAuthWatch::failed_within(int ms) {
  const Deadline until = Deadline::in_ms(ms > 0 ? ms : 0);
  if (!bus_) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return false;
  }
  // One message a pass, then a bounded wait when none was queued; a bus
  // that keeps sending cannot hold the wait past its end.
  while (!heard_.failed) {
    const int r = sd_bus_process(bus_, nullptr);
    const int left = until.remaining_ms();
    if (r < 0) {
      bus_ = sd_bus_flush_close_unref(bus_);
      if (left > 0) std::this_thread::sleep_for(std::chrono::milliseconds(left));
      break;
    }
    if (left <= 0) break;
    if (r == 0) sd_bus_wait(bus_, static_cast<uint64_t>(left) * 1000);
  }
  return heard_.failed;
}

}  // namespace brickdrv
