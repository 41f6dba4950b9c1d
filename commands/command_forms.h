// What the command library chooses to put into the direct commands whose
// layouts protocol/direct_layouts.h holds: the SETOUTPUTSTATE forms, the
// SETINPUTMODE settings of each sensor kind, the I2C data lengths, and the
// fill of its reply buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "protocol/direct_layouts.h"

namespace forms {

// Every reply buffer the library owns starts as this byte, so a reply the
// transport did not store reads as a known value (257, 16843009, 1).
inline constexpr uint8_t kReplyFill = 0x01;

template <std::size_t N>
inline void fill_reply(uint8_t (&reply)[N]) {
  std::memset(reply, kReplyFill, N);
}

// The three SETOUTPUTSTATE forms.
struct OutputForm {
  uint8_t mode;
  uint8_t regulation;
  uint8_t run_state;
};
inline constexpr OutputForm kRunForm{wire::kMotorOn | wire::kRegulated, wire::kRegulationMotorSpeed,
                                     wire::kRunStateRunning};
inline constexpr OutputForm kBrakeForm{wire::kMotorOn | wire::kBrake | wire::kRegulated,
                                       wire::kRegulationMotorSpeed, wire::kRunStateRunning};
inline constexpr OutputForm kCoastForm{0x00, wire::kRegulationIdle, wire::kRunStateIdle};

// A form at a power (its low byte, read as signed by the brick), no turn
// ratio and no tacho limit.
inline wire::OutputSettings output_settings(int port, int power, const OutputForm& form) {
  wire::OutputSettings s;
  s.port = static_cast<uint8_t>(port);
  s.power = static_cast<uint8_t>(power);
  s.mode = form.mode;
  s.regulation = form.regulation;
  s.run_state = form.run_state;
  return s;
}

// SETINPUTMODE type and mode for each sensor kind of sensor_setup, indexed by
// the kind (0 touch, 1 sound, 2 light lamp off, 3 light lamp on, 4 low-speed).
struct InputSetting {
  uint8_t type;
  uint8_t mode;
};
inline constexpr InputSetting kTouchSetting{wire::kSwitch, wire::kBooleanMode};
inline constexpr InputSetting kSoundSetting{wire::kSoundDb, wire::kPercentFullScaleMode};
inline constexpr InputSetting kSoundRawSetting{wire::kSoundDb, wire::kRawMode};
inline constexpr InputSetting kLightLampOffSetting{wire::kLightInactive, wire::kPercentFullScaleMode};
inline constexpr InputSetting kLightLampOnSetting{wire::kLightActive, wire::kPercentFullScaleMode};
inline constexpr InputSetting kLowSpeedSetting{wire::kLowSpeed9V, wire::kRawMode};
inline constexpr InputSetting kSensorKindSettings[] = {kTouchSetting, kSoundSetting, kLightLampOffSetting,
                                                       kLightLampOnSetting, kLowSpeedSetting};
inline constexpr std::size_t kSensorKindCount = sizeof kSensorKindSettings / sizeof kSensorKindSettings[0];

// The I2C data of a register write (address, register, value) and of a
// register read request (address, register).
inline constexpr std::size_t kRegisterWriteLength = wire::ls_write::kRegisterWriteLength;
inline constexpr std::size_t kRegisterSelectLength = wire::ls_write::kRegisterSelectLength;

// A reply as the library's buffers hold it: from the echoed opcode on.
inline wire::ConstPiece direct_reply(const uint8_t* reply) { return {reply, wire::kOpcodeOrigin}; }

// Data byte i of an LSREAD reply (the first byte read is i = 0).
inline int ls_data(const uint8_t* reply, std::size_t i) { return direct_reply(reply).at(wire::ls_read::kData)[i]; }

}  // namespace forms
