/*
 * Controls and reads an I2C distance sensor by register writes and register selects on the
 * low-speed bus. The setters write one register and wait for no measurement. A reading selects the
 * measurement register, polls within a bound, fetches the bytes and checks link.status before
 * using them. read_measurement holds that sequence for sonar_read and sonar_read_stable, while the
 * continuous and the averaging reader run it themselves after sending a command.
 */
#include "commands/ultrasonic_sensor.h"

#include <cstdio>

#include "commands/busy_wait.h"
#include "commands/command_forms.h"
#include "commands/lowspeed_bus.h"
#include "commands/port_query.h"
#include "link/direct_transport.h"

namespace {

constexpr int kRegisterWrite = static_cast<int>(forms::kRegisterWriteLength);
constexpr int kRegisterSelect = static_cast<int>(forms::kRegisterSelectLength);

// The byte sonar_read_average writes to the command register before each sample.
constexpr uint8_t kAverageCommand = 0x42;
constexpr double kAverageScale = 1.41;

constexpr int kStableReadings = 10;
constexpr int kStableMaxSpread = 45;
constexpr int kStableMinMean = 200;

constexpr uint8_t kSelectFirstMeasurement[] = {wire::kI2cDeviceAddress, wire::kSonarMeasurementRegister};

uint32_t write_register(BrickConnection& link, int port, uint8_t reg, uint8_t value) {
  const uint8_t data[] = {wire::kI2cDeviceAddress, reg, value};
  return lowspeed_write_only(link, port, data, kRegisterWrite);
}

// One sonar_read; false when the sensor could not be read.
bool read_measurement(BrickConnection& link, int port, int& value) {
  if (!lowspeed_poll(link, port, kSelectFirstMeasurement, 2, kRegisterSelect)) return false;
  const LowSpeedReply& reply = lowspeed_read(link, port);
  if (status_fatal(link.status)) return false;
  value = forms::ls_data(reply, 0);
  // The second byte counts as the high one only when the brick reports exactly two bytes read: 44
  // and 1 give 44 + 256 * 1 = 300, while a reply of one byte gives 44.
  if (static_cast<int>(wire::get(forms::direct_reply(reply), wire::ls_read::kBytesRead)) == 2) value += 256 * forms::ls_data(reply, 1);
  return true;
}

}  // namespace

uint32_t sonar_set_off(BrickConnection& link, int port) {
  return write_register(link, port, wire::kSonarCommandRegister, wire::kSonarOff);
}

uint32_t sonar_set_single_shot(BrickConnection& link, int port) {
  return write_register(link, port, wire::kSonarCommandRegister, wire::kSonarSingleShot);
}

uint32_t sonar_set_continuous(BrickConnection& link, int port) {
  return write_register(link, port, wire::kSonarCommandRegister, wire::kSonarContinuous);
}

uint32_t sonar_set_interval(BrickConnection& link, int port, uint8_t interval) {
  return write_register(link, port, wire::kSonarIntervalRegister, interval);
}

int sonar_read_continuous(BrickConnection& link, int port) {
  sonar_set_continuous(link, port);
  if (!lowspeed_poll(link, port, kSelectFirstMeasurement, 1, kRegisterSelect)) return wire::kSonarNothingSeen;
  // A reply buffer of its own: the shared one keeps what it held.
  LowSpeedReply reply;
  send_port_query(link, wire::kLsRead, port, reply);
  check_reply_status(link, reply);
  if (status_fatal(link.status)) return wire::kSonarNothingSeen;
  return forms::ls_data(reply, 0);
}

int sonar_read(BrickConnection& link, int port) {
  int value = 0;
  return read_measurement(link, port, value) ? value : 0;
}

int sonar_read_average(BrickConnection& link, int port, int samples, int delay_ms) {
  // Returning here also keeps the division at the end away from zero samples.
  if (samples < 1) return 0;
  const uint8_t command[] = {wire::kI2cDeviceAddress, wire::kSonarCommandRegister, kAverageCommand};
  double sum = 0;
  for (int sample = 0; sample < samples; ++sample) {
    lowspeed_write(link, port, command, 2, kRegisterWrite);
    if (!lowspeed_poll(link, port, kSelectFirstMeasurement, 2, kRegisterSelect)) return 0;
    const LowSpeedReply& reply = lowspeed_read(link, port);
    // One failed sample drops the whole sum, so a mean is never taken over fewer samples than were
    // asked for.
    if (status_fatal(link.status)) return 0;
    sum += forms::ls_data(reply, 1) * kAverageScale;
    busy_wait_ms(delay_ms, link);
  }
  // Samples of 100 and 101 add up to 141 + 142.41 = 283.41, and half of that, 141.705, is cut to
  // 141.
  return static_cast<int>(sum / samples);
}

int sonar_read_once(BrickConnection& link, int port) { return sonar_read_average(link, port, 1, 0); }

int sonar_read_stable(BrickConnection& link, int port, std::vector<int>* readings) {
  int sum = 0;
  int minimum = 0;
  int maximum = 0;
  for (int i = 0; i < kStableReadings; ++i) {
    int value = 0;
    // A failure ends the run with 0, but the values already appended to readings stay there.
    if (!read_measurement(link, port, value)) return 0;
    // Minimum 0 marks the first reading, and also any reading after a 0.
    if (minimum == 0) minimum = maximum = value;
    if (value < minimum) minimum = value;
    if (value > maximum) maximum = value;
    sum += value;
    if (readings) readings->push_back(value);
  }
  // A 0 still counts in the sum although it restarts the spread: nine readings of 250 with one 0
  // among them, not at the end, give a mean of 225 and a spread of 0, so 225 is returned. A 0 as
  // the last reading stays the minimum, so the spread is then the maximum itself.
  const int mean = sum / kStableReadings;
  if (maximum - minimum > kStableMaxSpread || mean < kStableMinMean) return 0;
  return mean;
}
