// The USB transport on whatever a device returns from its bulk endpoint:
// receive never writes past the caller's buffer, reports a transfer's
// failure as the driver's code, and every wait ends.
// Input: a series of transfers, each a byte of outcome (low nibble: a libusb
// result; high nibble: the capacity asked for) and a length byte, then the
// packet's bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz_input.h"
#include "driver/usb_api.h"
#include "driver/usb_transport.h"
#include "protocol/wire_constants.h"

namespace {

// Global because the libusb-style callbacks have no parameter for harness state. The entry point
// resets it for each input, and fake_bulk consumes it.
FuzzInput device{nullptr, 0};

// Sixteen entries, one for each value of the low nibble, so the masked index stays in range; six
// of them are 0, success.
constexpr int kResults[] = {0, 0, 0, 0, LIBUSB_ERROR_TIMEOUT, LIBUSB_ERROR_TIMEOUT, LIBUSB_ERROR_PIPE,
                            LIBUSB_ERROR_NO_DEVICE, LIBUSB_ERROR_IO, LIBUSB_ERROR_OVERFLOW, LIBUSB_ERROR_INTERRUPTED,
                            LIBUSB_ERROR_BUSY, LIBUSB_ERROR_NOT_FOUND, LIBUSB_ERROR_OTHER, 0, 0};

int fake_bulk(libusb_device_handle*, unsigned char endpoint, unsigned char* data, int length, int* transferred,
              unsigned int) {
  *transferred = 0;
  // Bit 7 clear marks an outgoing endpoint: the whole write is accepted and no input is used up.
  if (!(endpoint & 0x80)) {
    *transferred = length;
    return 0;
  }
  // Once the input runs out, every incoming transfer times out.
  if (device.left == 0) return LIBUSB_ERROR_TIMEOUT;
  const int result = kResults[device.next() & 0x0F];
  const int wanted = device.next();
  // Capped by both the caller's length and the bytes left: wanted 200, length 64 and 10 left moves
  // 10.
  const int moved = std::min({wanted, length, static_cast<int>(device.left)});
  std::memcpy(data, device.at, static_cast<std::size_t>(moved));
  device.at += moved;
  device.left -= static_cast<std::size_t>(moved);
  *transferred = moved;
  // A failing result can still come with bytes moved, so partial data alongside an error is
  // exercised too.
  return result;
}
int fake_init(libusb_context**) { return 0; }
void fake_exit(libusb_context*) {}
ssize_t fake_list(libusb_context*, libusb_device*** list) {
  // An empty, null-terminated list; being static it outlives the call, so fake_free_list has
  // nothing to free.
  static libusb_device* none[] = {nullptr};
  *list = none;
  return 0;
}
void fake_free_list(libusb_device**, int) {}
int fake_descriptor(libusb_device*, libusb_device_descriptor*) { return LIBUSB_ERROR_NO_DEVICE; }
uint8_t fake_number(libusb_device*) { return 1; }
int fake_open(libusb_device*, libusb_device_handle**) { return LIBUSB_ERROR_NO_DEVICE; }
void fake_close(libusb_device_handle*) {}
int fake_handle_call(libusb_device_handle*, int) { return 0; }
int fake_clear_halt(libusb_device_handle*, unsigned char) { return 0; }
int fake_ports(libusb_device*, uint8_t*, int) { return 0; }
int fake_reset(libusb_device_handle*) { return 0; }

// Filled by position, so the order must follow UsbApi's members; fake_number and fake_handle_call
// each serve several slots.
const brickdrv::UsbApi kFakeUsb{fake_init,        fake_exit,        fake_list,        fake_free_list,
                                fake_descriptor,  fake_number,      fake_number,      fake_ports,
                                fake_open,        fake_close,       fake_handle_call, fake_handle_call,
                                fake_handle_call, fake_bulk,        fake_clear_halt,  fake_reset};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  device = FuzzInput{data, size};
  // Only its address matters, as a non-null handle that the fakes never dereference.
  static uint8_t handle_storage;
  auto session = std::make_shared<brickdrv::UsbSession>(kFakeUsb, nullptr);
  brickdrv::UsbTransport transport(session, reinterpret_cast<libusb_device_handle*>(&handle_storage), 1, 2);
  while (device.left > 0 && !transport.gone()) {
    // Peeks without consuming, as fake_bulk reads the same byte for its outcome. 0x30 gives 3 * 4
    // = 12 bytes; a high nibble of 0 gives kMaxTelegram.
    const std::size_t capacity = device.at[0] >> 4 ? (device.at[0] >> 4) * 4u : wire::kMaxTelegram;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[capacity]);
    const int got = transport.receive(buffer.get(), capacity, 0);
    if (got > static_cast<int>(capacity)) std::abort();
    const uint8_t ping[] = {0x01, 0x9B};
    transport.send(ping, sizeof ping, 0);
  }
  return 0;
}
