/*
 * Plays the part of libusb on plain records, with g_usb as the state shared by all the fake calls.
 * The opaque libusb pointers handed to the driver are the records' own addresses in disguise. A
 * bulk transfer takes the next scripted step if there is one; otherwise an OUT telegram goes to
 * the simulated brick at once and its reply waits in pending for a later IN transfer. Calls,
 * claims and resets are noted for the test to check.
 */
#include "support/scripted_usb.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

namespace testing_support {

namespace {

ScriptedUsb* g_usb = nullptr;

// Device and handle pointers both lead to the same record, so one cast serves both, and a device
// has a single open flag rather than one for each handle.
ScriptedUsbDevice* as_device(void* pointer) { return static_cast<ScriptedUsbDevice*>(pointer); }

int fake_init(libusb_context** context) {
  // A failed init counts no context, so it needs no matching exit to bring the count back to 0.
  if (g_usb->init_result < 0) return g_usb->init_result;
  ++g_usb->contexts;
  *context = reinterpret_cast<libusb_context*>(g_usb);
  return 0;
}

void fake_exit(libusb_context*) { --g_usb->contexts; }

// A brick whose sleep timer switched it off leaves the bus, as a real one does.
void leaves_when_off(ScriptedUsbDevice& device) {
  if (device.brick && sim::sim_switched_off(*device.brick)) device.attached = false;
}

ssize_t fake_get_device_list(libusb_context*, libusb_device*** list) {
  // One slot more than there are devices, for the null that ends the list. Detached devices are
  // skipped, so the tail may stay unused.
  auto* devices = new libusb_device*[g_usb->devices.size() + 1];
  ssize_t count = 0;
  for (auto& device : g_usb->devices) {
    leaves_when_off(*device);
    if (device->attached) devices[count++] = reinterpret_cast<libusb_device*>(device.get());
  }
  devices[count] = nullptr;
  *list = devices;
  return count;
}

// Frees the array alone: the records belong to ScriptedUsb, so device pointers taken from the list
// outlive it.
void fake_free_device_list(libusb_device** list, int) { delete[] list; }

int fake_get_device_descriptor(libusb_device* device, libusb_device_descriptor* descriptor) {
  *descriptor = {};
  descriptor->idVendor = as_device(device)->vendor;
  descriptor->idProduct = as_device(device)->product;
  return 0;
}

uint8_t fake_get_bus_number(libusb_device* device) { return as_device(device)->bus; }
uint8_t fake_get_device_address(libusb_device* device) { return as_device(device)->address; }

int fake_get_port_numbers(libusb_device* device, uint8_t* ports, int length) {
  const std::vector<uint8_t>& path = as_device(device)->ports;
  if (static_cast<int>(path.size()) > length) return LIBUSB_ERROR_OVERFLOW;
  std::copy(path.begin(), path.end(), ports);
  return static_cast<int>(path.size());
}

int fake_open(libusb_device* device, libusb_device_handle** handle) {
  ScriptedUsbDevice* d = as_device(device);
  // Being unplugged wins over a scripted open_result.
  if (!d->attached) return LIBUSB_ERROR_NO_DEVICE;
  if (d->open_result < 0) return d->open_result;
  EXPECT_FALSE(d->open) << "opened twice";
  d->open = true;
  *handle = reinterpret_cast<libusb_device_handle*>(d);
  return 0;
}

void fake_close(libusb_device_handle* handle) {
  ScriptedUsbDevice* d = as_device(handle);
  EXPECT_TRUE(d->open) << "closed twice";
  d->open = false;
  d->claimed = false;
}

int fake_set_auto_detach(libusb_device_handle*, int enable) {
  g_usb->auto_detach_asked = enable != 0;
  return 0;
}

int fake_claim(libusb_device_handle* handle, int interface_number) {
  EXPECT_EQ(interface_number, 0);
  ScriptedUsbDevice* d = as_device(handle);
  if (d->claim_result < 0) return d->claim_result;
  d->claimed = true;
  return 0;
}

int fake_release(libusb_device_handle* handle, int) {
  // The claim is dropped even when the device is gone and the call reports an error.
  as_device(handle)->claimed = false;
  return as_device(handle)->attached ? 0 : LIBUSB_ERROR_NO_DEVICE;
}

int fake_bulk_transfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data, int length,
                       int* transferred, unsigned int timeout_ms) {
  ScriptedUsbDevice* d = as_device(handle);
  // The top bit of an endpoint address gives the direction: 0x01 is OUT, 0x81 is IN.
  const bool out = (endpoint & 0x80) == 0;
  // Logged before any outcome is decided, so failed transfers appear in calls too.
  g_usb->calls.push_back({endpoint, out ? std::vector<uint8_t>(data, data + length) : std::vector<uint8_t>{},
                          timeout_ms});
  *transferred = 0;
  EXPECT_NE(timeout_ms, 0u) << "a bulk transfer without time-out waits forever";
  // A scripted step is used up whatever endpoint was called and even if the device is detached.
  // The simulated brick never sees an OUT telegram that a step covers.
  if (!g_usb->steps.empty()) {
    BulkStep step = g_usb->steps.front();
    g_usb->steps.pop_front();
    EXPECT_EQ(step.endpoint, endpoint);
    if (out) {
      *transferred = step.moved < 0 ? length : step.moved;
    } else {
      // With 5 scripted bytes and room for 3, 3 arrive and the other 2 are lost with the step.
      const int n = std::min<int>(length, static_cast<int>(step.data.size()));
      if (n > 0) std::memcpy(data, step.data.data(), static_cast<std::size_t>(n));
      *transferred = n;
    }
    // The moved count is set whatever the result, so a step can report a time-out after part of
    // the data.
    return step.result;
  }
  leaves_when_off(*d);
  if (!d->attached) return LIBUSB_ERROR_NO_DEVICE;
  if (out) {
    *transferred = length;
    // The OUT transfer succeeds even when stuck or without a brick; the driver finds out only when
    // the IN side times out. A telegram that yields no reply queues nothing.
    if (d->brick && !d->stuck) {
      auto reply = sim::sim_handle(*d->brick, data, static_cast<std::size_t>(length));
      if (!reply.empty()) d->pending.push_back(std::move(reply));
    }
    return 0;
  }
  // Being stuck also holds back replies queued earlier.
  if (d->pending.empty() || d->stuck) {
    // A short real wait, so a time-out loop does not spin.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeout_ms, 5u)));
    return LIBUSB_ERROR_TIMEOUT;
  }
  // One transfer takes one whole reply, oldest first; bytes beyond length are dropped, not kept
  // for the next read.
  std::vector<uint8_t> reply = std::move(d->pending.front());
  d->pending.pop_front();
  const int n = std::min<int>(length, static_cast<int>(reply.size()));
  std::memcpy(data, reply.data(), static_cast<std::size_t>(n));
  *transferred = n;
  return 0;
}

int fake_clear_halt(libusb_device_handle*, unsigned char endpoint) {
  g_usb->cleared_halts.push_back(endpoint);
  return 0;
}

int fake_reset(libusb_device_handle* handle) {
  ScriptedUsbDevice* d = as_device(handle);
  EXPECT_TRUE(d->open) << "reset without a handle";
  if (!d->attached) return LIBUSB_ERROR_NO_DEVICE;
  // Only a reset that reaches an attached device counts. It leaves the handle open and the
  // interface claimed.
  ++d->resets;
  d->pending.clear();
  d->stuck = false;
  return 0;
}

const brickdrv::UsbApi kScripted = {
    fake_init,        fake_exit,   fake_get_device_list, fake_free_device_list, fake_get_device_descriptor,
    fake_get_bus_number, fake_get_device_address, fake_get_port_numbers, fake_open, fake_close, fake_set_auto_detach,
    fake_claim,       fake_release, fake_bulk_transfer,   fake_clear_halt, fake_reset,
};

}  // namespace

ScriptedUsbDevice& ScriptedUsb::add(uint8_t bus, uint8_t address, sim::SimBrick* brick) {
  // Each record has its own allocation, so the returned reference and the pointers given to the
  // driver stay valid as devices grows.
  devices.push_back(std::make_unique<ScriptedUsbDevice>());
  ScriptedUsbDevice& device = *devices.back();
  device.bus = bus;
  device.address = address;
  device.brick = brick;
  return device;
}

ScriptedUsbScope::ScriptedUsbScope(ScriptedUsb& usb) : previous_(brickdrv::use_usb_api(kScripted)) {
  g_usb = &usb;
}

ScriptedUsbScope::~ScriptedUsbScope() {
  // The fakes use g_usb unchecked, so the previous table is put back before it is cleared.
  brickdrv::use_usb_api(previous_);
  g_usb = nullptr;
}

libusb_device_handle* scripted_handle(ScriptedUsbDevice& device) {
  // Sets the flags without going through fake_open or fake_claim, so scripted failures do not
  // apply and a later fake_close finds the device open.
  device.open = true;
  device.claimed = true;
  return reinterpret_cast<libusb_device_handle*>(&device);
}

}  // namespace testing_support
