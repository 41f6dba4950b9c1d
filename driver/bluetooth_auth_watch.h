// What BlueZ says about one device while it is dialled. The kernel ends a
// connect with ECONNREFUSED both for a brick still closing its last
// connection (a pause and another try help) and for a connect whose
// authentication step failed (the pairing is lost: trying again only asks
// for the PIN again); the errno cannot tell them apart, BlueZ can: the
// device's Disconnected signal gives the reason (where BlueZ has it), and
// a pairing BlueZ drops shows as Paired or Bonded turning false.
#pragma once

#include <string>

struct sd_bus;
struct sd_bus_message;

namespace brickdrv {

// The end of the object path BlueZ gives the device at address
// ("00:16:53:AA:BB:CC" -> "/dev_00_16_53_AA_BB_CC"), on whichever adapter.
std::string bluez_device_path_end(const std::string& address);

// Whether one signal from the bus says that authenticating the device whose
// path ends in path_end failed: Device1.Disconnected with the reason
// org.bluez.Reason.Authentication, or PropertiesChanged of Device1 setting
// Paired or Bonded to false. Any other signal, or one of another shape, says
// nothing.
bool says_authentication_failed(sd_bus_message* signal, const std::string& path_end);

class BluetoothAuthWatch {
 public:
  // Subscribes to the device's signals, within timeout_ms; without a system
  // bus it watches nothing and every wait is a plain pause.
  BluetoothAuthWatch(const std::string& address, int timeout_ms);
  ~BluetoothAuthWatch();
  BluetoothAuthWatch(const BluetoothAuthWatch&) = delete;
  BluetoothAuthWatch& operator=(const BluetoothAuthWatch&) = delete;

  // Waits ms, or less: true as soon as BlueZ has said (since the watch
  // began) that authenticating the device failed.
  bool failed_within(int ms);

  // What the bus's handler writes to.
  struct Heard {
    std::string path_end;
    bool failed = false;
  };

 private:
  sd_bus* bus_ = nullptr;
  Heard heard_;
};

}  // namespace brickdrv
