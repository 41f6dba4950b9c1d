// A USB bus for tests: stands in for libusb behind brickdrv::UsbApi. Bricks
// are plain records; bulk transfers follow a script, and once it runs out a
// brick's simulated twin answers (or the IN endpoint times out).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "driver/usb_api.h"
#include "sim/sim_brick.h"

namespace testing_support {

struct ScriptedUsbDevice {
  uint8_t bus = 1;
  uint8_t address = 1;
  uint16_t vendor = 0x0694;
  uint16_t product = 0x0002;
  std::vector<uint8_t> ports = {1};  // from the root hub down
  int open_result = 0;   // LIBUSB_ERROR_ACCESS: no permission, ...
  int claim_result = 0;  // LIBUSB_ERROR_BUSY: another program holds it
  bool attached = true;  // false: listed no more, and every transfer fails with NO_DEVICE
  sim::SimBrick* brick = nullptr;  // answers telegrams the script does not cover
  std::deque<std::vector<uint8_t>> pending;  // replies waiting on the IN endpoint
  bool open = false;
  bool claimed = false;
  bool stuck = false;  // takes requests and answers none, until a port reset
  int resets = 0;  // port resets: each empties the endpoints, as the device starts afresh
};

struct BulkStep {
  unsigned char endpoint;      // expected endpoint
  int result;                  // what bulk_transfer returns
  std::vector<uint8_t> data;   // IN: the bytes that arrive
  int moved = -1;              // OUT: bytes moved (-1: all of them)
};

struct BulkCall {
  unsigned char endpoint;
  std::vector<uint8_t> data;  // OUT: the bytes given
  unsigned int timeout_ms;
};

struct ScriptedUsb {
  int init_result = 0;
  std::vector<std::unique_ptr<ScriptedUsbDevice>> devices;
  std::deque<BulkStep> steps;
  std::vector<BulkCall> calls;
  std::vector<unsigned char> cleared_halts;
  bool auto_detach_asked = false;
  int contexts = 0;  // open contexts (init minus exit)

  ScriptedUsbDevice& add(uint8_t bus, uint8_t address, sim::SimBrick* brick = nullptr);
};

// Puts the script in place of libusb for the life of this object.
class ScriptedUsbScope {
 public:
  explicit ScriptedUsbScope(ScriptedUsb& usb);
  ~ScriptedUsbScope();
  ScriptedUsbScope(const ScriptedUsbScope&) = delete;
  ScriptedUsbScope& operator=(const ScriptedUsbScope&) = delete;

 private:
  const brickdrv::UsbApi& previous_;
};

// A handle on a device of the script, as the transport would hold it.
libusb_device_handle* scripted_handle(ScriptedUsbDevice& device);

}  // namespace testing_support
