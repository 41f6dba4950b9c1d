// The byte layouts of the direct commands the library sends, in one place.
// Offsets leave out the telegram-type byte: byte 0 is the opcode. Replies are
// read from their echoed opcode on: byte 1 is the status, fields from byte 2.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "protocol/wire_constants.h"

namespace layout {

// Command lengths.
inline constexpr std::size_t kStartProgramLength = 21;
inline constexpr std::size_t kPlaySoundFileLength = 22;
inline constexpr std::size_t kPlayToneLength = 5;
inline constexpr std::size_t kSetOutputStateLength = 11;
inline constexpr std::size_t kSetInputModeLength = 4;
inline constexpr std::size_t kPortQueryLength = 2;  // GETOUTPUTSTATE, GETINPUTVALUES, LSGETSTATUS, LSREAD
inline constexpr std::size_t kResetMotorPositionLength = 3;
inline constexpr std::size_t kLsWriteHeaderLength = 4;
inline constexpr std::size_t kNameField = 20;

// Reply lengths as asked of the transport (without the 0x02 type byte).
inline constexpr std::size_t kOutputStateReply = 24;
inline constexpr std::size_t kInputValuesReply = 15;
inline constexpr std::size_t kBatteryReply = 4;
inline constexpr std::size_t kLsStatusReply = 3;
inline constexpr std::size_t kLsWriteReply = 2;
inline constexpr std::size_t kLsReadReply = 19;

// Reply field offsets read by the library.
inline constexpr std::size_t kRotationCountOffset = 20;
inline constexpr std::size_t kScaledValueOffset = 11;
inline constexpr std::size_t kBatteryOffset = 2;
inline constexpr std::size_t kBytesReadyOffset = 2;
inline constexpr std::size_t kLsBytesReadOffset = 2;
inline constexpr std::size_t kLsDataOffset = 3;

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

inline void build_set_output_state(uint8_t (&cmd)[kSetOutputStateLength], int port, int power,
                                   const OutputForm& form) {
  cmd[0] = wire::kSetOutputState;
  cmd[1] = static_cast<uint8_t>(port);
  cmd[2] = static_cast<uint8_t>(power);  // low byte, read as signed by the brick
  cmd[3] = form.mode;
  cmd[4] = form.regulation;
  cmd[5] = 0;                            // turn ratio
  cmd[6] = form.run_state;
  wire::put_u32(cmd + 7, 0);             // no tacho limit
}

inline void build_set_input_mode(uint8_t (&cmd)[kSetInputModeLength], int port, uint8_t type, uint8_t mode) {
  cmd[0] = wire::kSetInputMode;
  cmd[1] = static_cast<uint8_t>(port);
  cmd[2] = type;
  cmd[3] = mode;
}

inline void build_port_query(uint8_t (&cmd)[kPortQueryLength], uint8_t opcode, int port) {
  cmd[0] = opcode;
  cmd[1] = static_cast<uint8_t>(port);
}

// relative: the caller's byte unchanged; non-zero resets the block tacho
// count, zero the rotation count.
inline void build_reset_motor_position(uint8_t (&cmd)[kResetMotorPositionLength], int port, uint8_t relative) {
  cmd[0] = wire::kResetMotorPosition;
  cmd[1] = static_cast<uint8_t>(port);
  cmd[2] = relative;
}

inline void build_play_tone(uint8_t (&cmd)[kPlayToneLength], int frequency_hz, int duration_ms) {
  cmd[0] = wire::kPlayTone;
  wire::put_u16(cmd + 1, static_cast<uint32_t>(frequency_hz));
  wire::put_u16(cmd + 3, static_cast<uint32_t>(duration_ms));
}

// A file name in a 20-byte field: at most 19 characters (longer names are
// cut), then zero bytes to the end of the field.
inline void put_name_field(uint8_t* field, const std::string& name) {
  std::memset(field, 0, kNameField);
  std::memcpy(field, name.data(), std::min(name.size(), kNameField - 1));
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

// LSWRITE: opcode, port, transmit length, receive length, then the data bytes.
// The caller keeps tx_length within kLowSpeedMaxData.
inline constexpr std::size_t kLsWriteMaxLength = kLsWriteHeaderLength + wire::kLowSpeedMaxData;

inline std::size_t build_ls_write(uint8_t (&cmd)[kLsWriteMaxLength], int port, const uint8_t* data,
                                  std::size_t tx_length, std::size_t rx_length) {
  cmd[0] = wire::kLsWrite;
  cmd[1] = static_cast<uint8_t>(port);
  cmd[2] = static_cast<uint8_t>(tx_length);
  cmd[3] = static_cast<uint8_t>(rx_length);
  if (tx_length > 0) std::memcpy(cmd + kLsWriteHeaderLength, data, tx_length);
  return kLsWriteHeaderLength + tx_length;
}

// The I2C data of a register write (address, register, value) and of a
// register read request (address, register).
inline constexpr std::size_t kRegisterWriteLength = 3;
inline constexpr std::size_t kRegisterSelectLength = 2;

// Every field of a GETINPUTVALUES reply (offsets 2 to 14).
struct InputValues {
  uint8_t port;
  bool valid;
  bool calibrated;
  uint8_t type;
  uint8_t mode;
  uint16_t raw;
  uint16_t normalized;
  uint16_t scaled;      // the brick sends it signed; the library reads it unsigned
  int16_t calibrated_value;
};

inline InputValues decode_input_values(const uint8_t* reply) {
  return InputValues{reply[2],
                     reply[3] != 0,
                     reply[4] != 0,
                     reply[5],
                     reply[6],
                     wire::get_u16(reply + 7),
                     wire::get_u16(reply + 9),
                     wire::get_u16(reply + kScaledValueOffset),
                     static_cast<int16_t>(wire::get_u16(reply + 13))};
}

// Decoders of the reply fields, all little-endian, bytes taken unsigned.
inline int32_t decode_rotation_count(const uint8_t* reply) { return wire::get_i32(reply + kRotationCountOffset); }
inline int decode_scaled_value(const uint8_t* reply) { return wire::get_u16(reply + kScaledValueOffset); }
inline int decode_battery_mv(const uint8_t* reply) { return wire::get_u16(reply + kBatteryOffset); }
inline int decode_bytes_ready(const uint8_t* reply) { return reply[kBytesReadyOffset]; }
inline int decode_ls_bytes_read(const uint8_t* reply) { return reply[kLsBytesReadOffset]; }
// Data byte i of an LSREAD reply (the first byte read is i = 0).
inline int decode_ls_data(const uint8_t* reply, std::size_t i) { return reply[kLsDataOffset + i]; }

}  // namespace layout
