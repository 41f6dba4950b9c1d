// A brick on USB: one telegram per bulk transfer (OUT 0x01, IN 0x82), no
// length prefix. Owns the device handle and its claim on interface 0.
#pragma once

#include <cstdint>
#include <memory>

#include "driver/transport.h"
#include "driver/usb_api.h"

namespace brickdrv {

inline constexpr uint16_t kBrickVendorId = 0x0694;
inline constexpr uint16_t kBrickProductId = 0x0002;
inline constexpr int kBrickInterface = 0;
// A brick in firmware-update mode: its boot loader's serial device.
inline constexpr uint16_t kFirmwareModeVendorId = 0x03EB;
inline constexpr uint16_t kFirmwareModeProductId = 0x6124;
inline constexpr unsigned char kBrickOutEndpoint = 0x01;
inline constexpr unsigned char kBrickInEndpoint = 0x82;

// One libusb context, shared by a search and every transport it opened, so
// the context outlives their handles.
struct UsbSession {
  const UsbApi* api = nullptr;
  libusb_context* context = nullptr;
  UsbSession(const UsbApi& calls, libusb_context* ctx) : api(&calls), context(ctx) {}
  ~UsbSession() { api->exit(context); }
  UsbSession(const UsbSession&) = delete;
  UsbSession& operator=(const UsbSession&) = delete;
};

// A context on the current calls, or null with the libusb error in error.
std::shared_ptr<UsbSession> open_usb_session(int& error);

// Turns a LIBUSB_ERROR into the driver's code for it.
int usb_driver_code(int libusb_error);

// True while a brick is attached at bus.address (enumerates again).
bool usb_brick_present(UsbSession& session, uint8_t bus, uint8_t address);

class UsbTransport final : public Transport {
 public:
  // handle is open with interface 0 claimed; owned from here on.
  UsbTransport(std::shared_ptr<UsbSession> session, libusb_device_handle* handle, uint8_t bus, uint8_t address);
  ~UsbTransport() override;
  UsbTransport(const UsbTransport&) = delete;
  UsbTransport& operator=(const UsbTransport&) = delete;

  int send(const uint8_t* telegram, std::size_t length, int timeout_ms) override;
  int receive(uint8_t* buffer, std::size_t capacity, int timeout_ms) override;
  // After a time-out the late reply may still be on its way, or waiting on
  // the IN endpoint: read it away in short slices before the next request,
  // so it is never read as that request's answer.
  int discard_pending() override;
  // The exchange after a time-out is not trusted to be in step: the late
  // reply may have answered it, its own then waits on the endpoint.
  void in_step() override {
    unsure_ = owed_;
    owed_ = false;
  }
  bool gone() const override { return gone_; }
  // A round trip takes a few milliseconds; flash writes take longer.
  int reply_timeout_ms() const override { return 1000; }

 private:
  // One bulk transfer; a stalled endpoint is cleared and tried once more.
  int transfer(unsigned char endpoint, uint8_t* data, int length, int timeout_ms, int& moved);
  // The driver code for a failed transfer; notices an unplugged brick.
  int failure(int libusb_error);

  std::shared_ptr<UsbSession> session_;
  libusb_device_handle* handle_;
  uint8_t bus_;
  uint8_t address_;
  bool gone_ = false;
  // A request went out whose exchange did not end in step. So at open: a
  // process killed mid-exchange can have left its reply on the IN endpoint.
  bool unsure_ = true;
  bool owed_ = false;    // a reply wait timed out: that reply may still come
};

// How long a drain after a time-out goes on at most, and one slice of it.
inline constexpr int kUsbDrainMs = 40;
inline constexpr int kUsbDrainSliceMs = 10;

}  // namespace brickdrv
