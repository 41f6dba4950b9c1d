// Published facts of the brick's wire protocol: telegram types, opcodes,
// status bytes and field constants. Every layer that builds or parses
// telegrams (driver, command library, simulated brick) takes them from here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/status_codes.h"

namespace wire {

inline constexpr std::size_t kMaxTelegram = 64;  // type byte included

// Telegram type byte (byte 0).
inline constexpr uint8_t kDirectReply = 0x00;
inline constexpr uint8_t kSystemReply = 0x01;
inline constexpr uint8_t kReply = 0x02;
inline constexpr uint8_t kDirectNoReply = 0x80;
inline constexpr uint8_t kSystemNoReply = 0x81;

// Direct command opcodes.
inline constexpr uint8_t kStartProgram = 0x00;
inline constexpr uint8_t kStopProgram = 0x01;
inline constexpr uint8_t kPlaySoundFile = 0x02;
inline constexpr uint8_t kPlayTone = 0x03;
inline constexpr uint8_t kSetOutputState = 0x04;
inline constexpr uint8_t kSetInputMode = 0x05;
inline constexpr uint8_t kGetOutputState = 0x06;
inline constexpr uint8_t kGetInputValues = 0x07;
inline constexpr uint8_t kResetInputScaledValue = 0x08;
inline constexpr uint8_t kMessageWrite = 0x09;
inline constexpr uint8_t kResetMotorPosition = 0x0A;
inline constexpr uint8_t kGetBatteryLevel = 0x0B;
inline constexpr uint8_t kStopSoundPlayback = 0x0C;
inline constexpr uint8_t kKeepAlive = 0x0D;
inline constexpr uint8_t kLsGetStatus = 0x0E;
inline constexpr uint8_t kLsWrite = 0x0F;
inline constexpr uint8_t kLsRead = 0x10;
inline constexpr uint8_t kGetCurrentProgramName = 0x11;
inline constexpr uint8_t kMessageRead = 0x13;

// System command opcodes.
inline constexpr uint8_t kOpenRead = 0x80;
inline constexpr uint8_t kOpenWrite = 0x81;
inline constexpr uint8_t kRead = 0x82;
inline constexpr uint8_t kWrite = 0x83;
inline constexpr uint8_t kClose = 0x84;
inline constexpr uint8_t kDelete = 0x85;
inline constexpr uint8_t kFindFirst = 0x86;
inline constexpr uint8_t kFindNext = 0x87;
inline constexpr uint8_t kGetFirmwareVersion = 0x88;
inline constexpr uint8_t kOpenWriteLinear = 0x89;
inline constexpr uint8_t kOpenWriteData = 0x8B;
inline constexpr uint8_t kOpenAppendData = 0x8C;
inline constexpr uint8_t kRequestFirstModule = 0x90;
inline constexpr uint8_t kRequestNextModule = 0x91;
inline constexpr uint8_t kCloseModuleHandle = 0x92;
inline constexpr uint8_t kReadIoMap = 0x94;
inline constexpr uint8_t kWriteIoMap = 0x95;
inline constexpr uint8_t kSetBrickName = 0x98;
inline constexpr uint8_t kGetDeviceInfo = 0x9B;

// SETOUTPUTSTATE mode bits, regulation modes and run states.
inline constexpr uint8_t kMotorOn = 0x01;
inline constexpr uint8_t kBrake = 0x02;
inline constexpr uint8_t kRegulated = 0x04;
inline constexpr uint8_t kRegulationIdle = 0x00;
inline constexpr uint8_t kRegulationMotorSpeed = 0x01;
inline constexpr uint8_t kRunStateIdle = 0x00;
inline constexpr uint8_t kRunStateRunning = 0x20;

// Sensor types.
inline constexpr uint8_t kNoSensor = 0x00;
inline constexpr uint8_t kSwitch = 0x01;
inline constexpr uint8_t kTemperature = 0x02;
inline constexpr uint8_t kReflection = 0x03;
inline constexpr uint8_t kAngle = 0x04;
inline constexpr uint8_t kLightActive = 0x05;
inline constexpr uint8_t kLightInactive = 0x06;
inline constexpr uint8_t kSoundDb = 0x07;
inline constexpr uint8_t kSoundDba = 0x08;
inline constexpr uint8_t kCustom = 0x09;
inline constexpr uint8_t kLowSpeed = 0x0A;
inline constexpr uint8_t kLowSpeed9V = 0x0B;

// Sensor modes.
inline constexpr uint8_t kRawMode = 0x00;
inline constexpr uint8_t kBooleanMode = 0x20;
inline constexpr uint8_t kTransitionCountMode = 0x40;
inline constexpr uint8_t kPeriodCountMode = 0x60;
inline constexpr uint8_t kPercentFullScaleMode = 0x80;
inline constexpr uint8_t kCelsiusMode = 0xA0;
inline constexpr uint8_t kFahrenheitMode = 0xC0;
inline constexpr uint8_t kAngleStepsMode = 0xE0;

// Low-speed (I2C) limits and device addresses.
inline constexpr std::size_t kLowSpeedMaxData = 16;
inline constexpr uint8_t kI2cDeviceAddress = 0x02;

// Ultrasonic distance sensor registers and command-register values.
inline constexpr uint8_t kSonarVersionRegister = 0x00;      // 8 bytes of text
inline constexpr uint8_t kSonarProductRegister = 0x08;      // 8 bytes of text
inline constexpr uint8_t kSonarSensorTypeRegister = 0x10;   // 8 bytes of text
inline constexpr uint8_t kSonarIntervalRegister = 0x40;
inline constexpr uint8_t kSonarCommandRegister = 0x41;
inline constexpr uint8_t kSonarMeasurementRegister = 0x42;  // 8 bytes, nearest object first
inline constexpr std::size_t kSonarMeasurements = 8;
inline constexpr uint8_t kSonarOff = 0x00;
inline constexpr uint8_t kSonarSingleShot = 0x01;
inline constexpr uint8_t kSonarContinuous = 0x02;
inline constexpr uint8_t kSonarEventCapture = 0x03;
inline constexpr uint8_t kSonarWarmReset = 0x04;
inline constexpr uint8_t kSonarNothingSeen = 255;

// Object-tracking camera registers: one command byte, the object count, then
// one 5-byte record per object (colour, x1, y1, x2, y2).
inline constexpr uint8_t kCameraCommandRegister = 0x41;
inline constexpr uint8_t kCameraObjectCountRegister = 0x42;
inline constexpr uint8_t kCameraFirstRecordRegister = 0x43;
inline constexpr std::size_t kCameraRecordLength = 5;

// Little-endian field helpers.
inline void put_u16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}
inline void put_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}
inline uint16_t get_u16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t get_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t get_i32(const uint8_t* p) { return static_cast<int32_t>(get_u32(p)); }

}  // namespace wire
