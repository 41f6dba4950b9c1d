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

// Decoders of the reply fields, all little-endian, bytes taken unsigned.
inline int32_t decode_rotation_count(const uint8_t* reply) { return wire::get_i32(reply + kRotationCountOffset); }
inline int decode_scaled_value(const uint8_t* reply) { return wire::get_u16(reply + kScaledValueOffset); }
inline int decode_battery_mv(const uint8_t* reply) { return wire::get_u16(reply + kBatteryOffset); }
inline int decode_bytes_ready(const uint8_t* reply) { return reply[kBytesReadyOffset]; }

}  // namespace layout
