#include "driver/usb_transport.h"

#include <algorithm>
#include <cstring>

#include "driver/deadline.h"
#include "driver/driver_codes.h"
#include "driver/stop_flag.h"
#include "protocol/wire_constants.h"

namespace brickdrv {

namespace {

// libusb's blocking transfers retry on EINTR, so one transfer waits at most
// this long and a longer wait is made of several.
constexpr int kSliceMs = 250;

}  // namespace

std::shared_ptr<UsbSession> open_usb_session(int& error) {
  const UsbApi& api = current_usb_api();
  libusb_context* context = nullptr;
  error = api.init(&context);
  if (error < 0) return nullptr;
  return std::make_shared<UsbSession>(api, context);
}

int usb_driver_code(int libusb_error) {
  switch (libusb_error) {
    case LIBUSB_SUCCESS: return kDriverOk;
    case LIBUSB_ERROR_ACCESS: return kNoAccess;
    case LIBUSB_ERROR_NO_DEVICE: return kLinkClosed;
    case LIBUSB_ERROR_BUSY: return kBusy;
    case LIBUSB_ERROR_TIMEOUT: return kTimeout;
    case LIBUSB_ERROR_PIPE: return kStalled;
    case LIBUSB_ERROR_OVERFLOW: return kReplyTooLong;
    case LIBUSB_ERROR_NOT_FOUND: return kNoDevice;
    default: return kIoError;
  }
}

bool usb_brick_present(UsbSession& session, uint8_t bus, uint8_t address) {
  libusb_device** list = nullptr;
  const ssize_t count = session.api->get_device_list(session.context, &list);
  if (count < 0) return false;
  bool present = false;
  for (ssize_t i = 0; i < count && !present; ++i) {
    libusb_device_descriptor descriptor{};
    present = session.api->get_bus_number(list[i]) == bus && session.api->get_device_address(list[i]) == address &&
              session.api->get_device_descriptor(list[i], &descriptor) == 0 &&
              descriptor.idVendor == kBrickVendorId && descriptor.idProduct == kBrickProductId;
  }
  session.api->free_device_list(list, 1);
  return present;
}

UsbTransport::UsbTransport(std::shared_ptr<UsbSession> session, libusb_device_handle* handle, uint8_t bus,
                           uint8_t address)
    : session_(std::move(session)), handle_(handle), bus_(bus), address_(address) {}

UsbTransport::~UsbTransport() {
  // Releasing an unplugged brick's interface fails harmlessly; the handle
  // must be closed either way.
  session_->api->release_interface(handle_, kBrickInterface);
  session_->api->close(handle_);
}

int UsbTransport::transfer(unsigned char endpoint, uint8_t* data, int length, int timeout_ms, int& moved) {
  moved = 0;
  const unsigned int timeout = static_cast<unsigned int>(std::max(timeout_ms, 1));  // 0 would mean forever
  int result = session_->api->bulk_transfer(handle_, endpoint, data, length, &moved, timeout);
  if (result != LIBUSB_ERROR_PIPE) return result;
  const int cleared = session_->api->clear_halt(handle_, endpoint);
  if (cleared == LIBUSB_ERROR_NO_DEVICE) return cleared;  // the stall was the unplug
  if (cleared < 0) return result;
  moved = 0;
  return session_->api->bulk_transfer(handle_, endpoint, data, length, &moved, timeout);
}

int UsbTransport::failure(int libusb_error) {
  // An I/O error is often the first sign of an unplug: look again.
  if (libusb_error == LIBUSB_ERROR_NO_DEVICE ||
      (libusb_error == LIBUSB_ERROR_IO && !usb_brick_present(*session_, bus_, address_))) {
    gone_ = true;
    return kLinkClosed;
  }
  return usb_driver_code(libusb_error);
}

int UsbTransport::send(const uint8_t* telegram, std::size_t length, int timeout_ms) {
  if (gone_) return kLinkClosed;
  if (length == 0 || length > wire::kMaxTelegram) return kCommandTooLong;
  uint8_t data[wire::kMaxTelegram];
  std::memcpy(data, telegram, length);
  int moved = 0;
  const int result = transfer(kBrickOutEndpoint, data, static_cast<int>(length), timeout_ms, moved);
  // What reached the brick may be answered, until its exchange says it ended in step.
  if (moved > 0 && (result == 0 || result == LIBUSB_ERROR_TIMEOUT)) unsure_ = true;
  if (result == 0 && moved == static_cast<int>(length)) return 0;
  // A telegram cut short cannot be completed: the brick takes every transfer
  // as a telegram of its own.
  if (result == 0) return kIoError;
  return failure(result);
}

int UsbTransport::receive(uint8_t* buffer, std::size_t capacity, int timeout_ms) {
  if (gone_) return kLinkClosed;
  const Deadline deadline = Deadline::in_ms(timeout_ms);
  for (;;) {
    // A multiple of 64 bytes: the brick's packets cannot overflow it.
    uint8_t data[wire::kMaxTelegram];
    int moved = 0;
    const int result =
        transfer(kBrickInEndpoint, data, sizeof data, std::min(deadline.remaining_ms(), kSliceMs), moved);
    if ((result == 0 || result == LIBUSB_ERROR_TIMEOUT) && moved > 0) {
      // Data that came just as the transfer timed out is the telegram all the same.
      if (static_cast<std::size_t>(moved) > capacity) return kReplyTooLong;
      std::memcpy(buffer, data, static_cast<std::size_t>(moved));
      return moved;
    }
    if (result != 0 && result != LIBUSB_ERROR_TIMEOUT) return failure(result);
    if (deadline.remaining_ms() == 0) {
      owed_ = true;     // its reply may still come, after the next request has gone out
      return kTimeout;  // nothing yet, or an empty packet
    }
    if (stop_ && stop_->requested()) return kInterrupted;          // seen between slices
  }
}

int UsbTransport::discard_pending() {
  if (gone_ || !unsure_) return 0;
  unsure_ = false;
  // Bounded in time and in packets: a brick that keeps sending cannot hold
  // the next request back for more than kUsbDrainMs.
  const Deadline deadline = Deadline::in_ms(kUsbDrainMs);
  for (int packets = 0; packets < kUsbDrainMs / kUsbDrainSliceMs * 4; ++packets) {
    uint8_t data[wire::kMaxTelegram];
    int moved = 0;
    const int slice = std::min(deadline.remaining_ms(), kUsbDrainSliceMs);
    if (slice <= 0) return 0;
    const int result = transfer(kBrickInEndpoint, data, sizeof data, slice, moved);
    if (result != 0 && result != LIBUSB_ERROR_TIMEOUT) {
      failure(result);  // notices an unplug; the next request reports it
      return 0;
    }
    if (moved == 0) return 0;  // the endpoint came back empty
  }
  return 0;
}

}  // namespace brickdrv
