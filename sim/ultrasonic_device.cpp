/*
 * Simulates the registers of an ultrasonic distance sensor. Writes set the interval or the
 * command; reads return identification text, those two settings or a measurement byte. The holding
 * flag decides where measurements come from: the stored copy in held while it is set, otherwise a
 * new measurement of the scene on each read.
 */
#include "sim/ultrasonic_device.h"

#include <algorithm>
#include <cstring>

#include "protocol/wire_constants.h"
#include "sim/robot_sensors.h"

namespace sim {

namespace {

// The arrays are padded with zeros to eight bytes, so reading past the text, such as index 4 of
// "V1.0", gives 0.
constexpr char kVersion[8] = "V1.0";
constexpr char kProduct[8] = "LEGO";
constexpr char kSensorType[8] = "Sonar";

// Nearest object first; a second echo from further away; the rest see nothing.
void measure(const SonarScene& scene, uint8_t (&out)[8]) {
  std::memset(out, wire::kSonarNothingSeen, sizeof out);
  const int nearest = sensed_sonar_cm({*scene.world, scene.robot, nullptr, scene.seed, scene.t_ms});
  out[0] = static_cast<uint8_t>(nearest);
  // An object at 150 cm gives a second echo at 187; from 200 cm on there is only the first.
  if (nearest < 200) out[1] = static_cast<uint8_t>(std::min(nearest + 37, 254));
}

uint8_t text_byte(const char (&text)[8], int index) { return static_cast<uint8_t>(text[index]); }

}  // namespace

void ultrasonic_reset(UltrasonicDevice& device) { device = UltrasonicDevice{}; }

void ultrasonic_write(UltrasonicDevice& device, const SonarScene& scene, uint8_t reg, uint8_t value) {
  if (reg == wire::kSonarIntervalRegister) {
    device.interval = value;
  } else if (reg == wire::kSonarCommandRegister) {
    switch (value) {
      case wire::kSonarWarmReset:
        // Returning here skips the assignment of command below, so the device keeps its default
        // command after a reset.
        ultrasonic_reset(device);
        return;
      case wire::kSonarContinuous:
        device.holding = false;
        break;
      case wire::kSonarOff:
      case wire::kSonarSingleShot:
      case wire::kSonarEventCapture:
        // Off keeps the last measurement; a single shot takes one now.
        measure(scene, device.held);
        device.holding = true;
        break;
      default:
        break;  // not a command this sensor knows: it goes on as before
    }
    device.command = value;
  }
}

uint8_t ultrasonic_read(const UltrasonicDevice& device, const SonarScene& scene, uint8_t reg) {
  // The text ranges are tested in ascending order, each check relying on the one before to rule
  // out lower registers.
  if (reg < wire::kSonarProductRegister) return text_byte(kVersion, reg - wire::kSonarVersionRegister);
  if (reg < wire::kSonarSensorTypeRegister) return text_byte(kProduct, reg - wire::kSonarProductRegister);
  if (reg < wire::kSonarSensorTypeRegister + 8) return text_byte(kSensorType, reg - wire::kSonarSensorTypeRegister);
  if (reg == wire::kSonarIntervalRegister) return device.interval;
  if (reg == wire::kSonarCommandRegister) return device.command;
  const int index = reg - wire::kSonarMeasurementRegister;
  // Registers that match nothing above and lie outside the measurements read as 0.
  if (index < 0 || index >= static_cast<int>(wire::kSonarMeasurements)) return 0;
  if (device.holding) return device.held[index];
  uint8_t live[8];
  measure(scene, live);
  return live[index];
}

}  // namespace sim
