/*
 * Drives an I2C camera over the low-speed bus with two kinds of message: a three-byte write that
 * puts a command in a register, and a two-byte select that names the register to read from. A read
 * is a select through lowspeed_poll, then lowspeed_read, then a look at link.status before the
 * reply bytes are used. camera_read_objects asks for the object count first and then for the
 * records one by one.
 */
#include "commands/tracking_camera.h"

#include "commands/command_forms.h"
#include "commands/lowspeed_bus.h"
#include "commands/sensor_input.h"

namespace {

constexpr int kRegisterWrite = static_cast<int>(forms::kRegisterWriteLength);
constexpr int kRegisterSelect = static_cast<int>(forms::kRegisterSelectLength);
constexpr int kRecordLength = static_cast<int>(wire::kCameraRecordLength);
constexpr int kCountPollPauseMs = 100;

uint32_t send_camera_command(BrickConnection& link, int port, uint8_t command, int rx_length) {
  const uint8_t data[] = {wire::kI2cDeviceAddress, wire::kCameraCommandRegister, command};
  return lowspeed_write(link, port, data, rx_length, kRegisterWrite);
}

bool read_object_count(BrickConnection& link, int port, int& count) {
  const uint8_t select[] = {wire::kI2cDeviceAddress, wire::kCameraObjectCountRegister};
  if (!lowspeed_poll(link, port, select, 1, kRegisterSelect, kCountPollPauseMs)) return false;
  const LowSpeedReply& reply = lowspeed_read(link, port);
  if (status_fatal(link.status)) return false;
  count = forms::ls_data(reply, 0);
  return true;
}

}  // namespace

uint32_t camera_setup(BrickConnection& link, int port) {
  sensor_setup_lowspeed(link, port);
  send_camera_command(link, port, 'A', 0);
  return send_camera_command(link, port, 'E', 0);
}

uint32_t camera_setup_alt(BrickConnection& link, int port) {
  sensor_setup_lowspeed(link, port);
  send_camera_command(link, port, '4', 2);
  return send_camera_command(link, port, 'E', 2);
}

int camera_object_count(BrickConnection& link, int port) {
  int count = 0;
  return read_object_count(link, port, count) ? count : 0;
}

CameraBlobs camera_read_objects(BrickConnection& link, int port, int min_area) {
  CameraBlobs blobs{};
  int count = 0;
  if (!read_object_count(link, port, count)) return blobs;
  lowspeed_drain(link, port);  // leftovers of an earlier write that asked bytes back
  if (status_fatal(link.status)) return blobs;
  std::size_t row = 0;
  // Objects skipped for their size take no row, so i can run past kCameraRows: with 12 objects of
  // which the first two are too small, rows 0 to 7 take objects 2 to 9 and the last two are not
  // asked for.
  for (int i = 0; i < count && row < kCameraRows; ++i) {
    const uint8_t select[] = {wire::kI2cDeviceAddress,
                              static_cast<uint8_t>(wire::kCameraFirstRecordRegister + kRecordLength * i)};
    if (!lowspeed_poll(link, port, select, kRecordLength, kRegisterSelect)) break;
    const LowSpeedReply& reply = lowspeed_read(link, port);
    if (status_fatal(link.status)) break;
    int record[wire::kCameraRecordLength];
    for (std::size_t b = 0; b < wire::kCameraRecordLength; ++b) record[b] = forms::ls_data(reply, b);
    // A box from (10, 20) to (40, 60) gives (60 - 20) * (40 - 10) = 1200; it is skipped at
    // min_area 1200 and kept at 1199.
    const int area = (record[4] - record[2]) * (record[3] - record[1]);
    if (area <= min_area) continue;
    for (std::size_t b = 0; b < wire::kCameraRecordLength; ++b) blobs[row][b] = record[b];
    ++row;
  }
  return blobs;
}
