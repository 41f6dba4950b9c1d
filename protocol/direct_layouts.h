// The direct commands the system sends and the simulated brick answers:
// command fields, reply fields and lengths. Offsets count from the type byte
// (see telegram_fields.h); lengths count the whole telegram.
#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "protocol/command_body.h"
#include "protocol/name_field.h"
#include "protocol/telegram_fields.h"
#include "protocol/wire_constants.h"

namespace wire {

// STARTPROGRAM: file name.
namespace start_program {
inline constexpr Field kName{2, kNameFieldBytes};
inline constexpr std::size_t kLength = kName.end();
}  // namespace start_program

// STOPPROGRAM, STOPSOUNDPLAYBACK, GETBATTERYLEVEL, KEEPALIVE,
// GETCURRENTPROGRAMNAME: the opcode alone.
inline constexpr std::size_t kOpcodeOnlyLength = kOpcodeField.end();

// PLAYSOUNDFILE: loop flag, file name.
namespace play_sound_file {
inline constexpr Field kLoop{2, 1};
inline constexpr Field kName{3, kNameFieldBytes};
inline constexpr std::size_t kLength = kName.end();
}  // namespace play_sound_file

// PLAYTONE: frequency in Hz, duration in ms.
namespace play_tone {
inline constexpr Field kFrequency{2, 2};
inline constexpr Field kDuration{4, 2};
inline constexpr std::size_t kLength = kDuration.end();
}  // namespace play_tone

// What SETOUTPUTSTATE sets and GETOUTPUTSTATE reports back.
struct OutputSettings {
  uint8_t port = 0;
  uint8_t power = 0;       // signed on the brick
  uint8_t mode = 0;
  uint8_t regulation = 0;
  uint8_t turn_ratio = 0;  // signed on the brick
  uint8_t run_state = 0;
  uint32_t tacho_limit = 0;
};

struct OutputFields {
  Field port, power, mode, regulation, turn_ratio, run_state, tacho_limit;
};

namespace set_output_state {
inline constexpr OutputFields kFields{{2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 4}};
inline constexpr std::size_t kLength = kFields.tacho_limit.end();
}  // namespace set_output_state

// SETINPUTMODE: port, sensor type, sensor mode.
namespace set_input_mode {
inline constexpr Field kPort{2, 1};
inline constexpr Field kType{3, 1};
inline constexpr Field kMode{4, 1};
inline constexpr std::size_t kLength = kMode.end();
}  // namespace set_input_mode

// GETOUTPUTSTATE, GETINPUTVALUES, RESETINPUTSCALEDVALUE, LSGETSTATUS, LSREAD:
// the port alone.
namespace port_query {
inline constexpr Field kPort{2, 1};
inline constexpr std::size_t kLength = kPort.end();
}  // namespace port_query

// GETOUTPUTSTATE reply: the settings, then the three counters (signed).
namespace get_output_state {
inline constexpr OutputFields kSettings{{3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 4}};
inline constexpr Field kTachoCount{13, 4};
inline constexpr Field kBlockTachoCount{17, 4};
inline constexpr Field kRotationCount{21, 4};
inline constexpr std::size_t kReplyLength = kRotationCount.end();
}  // namespace get_output_state

struct OutputState {
  OutputSettings settings;
  int32_t tacho_count = 0;
  int32_t block_tacho_count = 0;
  int32_t rotation_count = 0;
};

// GETINPUTVALUES reply.
namespace get_input_values {
inline constexpr Field kPort{3, 1};
inline constexpr Field kValid{4, 1};
inline constexpr Field kCalibrated{5, 1};
inline constexpr Field kType{6, 1};
inline constexpr Field kMode{7, 1};
inline constexpr Field kRaw{8, 2};
inline constexpr Field kNormalized{10, 2};
inline constexpr Field kScaled{12, 2};
inline constexpr Field kCalibratedValue{14, 2};
inline constexpr std::size_t kReplyLength = kCalibratedValue.end();
}  // namespace get_input_values

struct InputValues {
  uint8_t port;
  bool valid;
  bool calibrated;
  uint8_t type;
  uint8_t mode;
  uint16_t raw;
  uint16_t normalized;
  uint16_t scaled;            // the brick sends it signed; the library reads it unsigned
  int16_t calibrated_value;
};

// RESETMOTORPOSITION: port, relative flag.
namespace reset_motor_position {
inline constexpr Field kPort{2, 1};
inline constexpr Field kRelative{3, 1};
inline constexpr std::size_t kLength = kRelative.end();
}  // namespace reset_motor_position

// GETBATTERYLEVEL reply: millivolts.
namespace get_battery_level {
inline constexpr Field kMillivolts{3, 2};
inline constexpr std::size_t kReplyLength = kMillivolts.end();
}  // namespace get_battery_level

// KEEPALIVE reply: the sleep time limit in ms.
namespace keep_alive {
inline constexpr Field kSleepLimit{3, 4};
inline constexpr std::size_t kReplyLength = kSleepLimit.end();
}  // namespace keep_alive

// LSGETSTATUS reply: bytes ready to be read.
namespace ls_get_status {
inline constexpr Field kBytesReady{3, 1};
inline constexpr std::size_t kReplyLength = kBytesReady.end();
}  // namespace ls_get_status

// LSWRITE: port, transmit length, receive length, then the bytes for the bus.
namespace ls_write {
inline constexpr Field kPort{2, 1};
inline constexpr Field kTxLength{3, 1};
inline constexpr Field kRxLength{4, 1};
inline constexpr Field kData{5, kLowSpeedMaxData};
inline constexpr std::size_t kHeaderLength = kData.at;
// The bus bytes for an I2C device: its address, a register, then the values
// written from that register on. A register select is the first two alone.
inline constexpr Field kBusAddress{5, 1};
inline constexpr Field kBusRegister{6, 1};
inline constexpr std::size_t kBusValues = kBusRegister.end();
inline constexpr std::size_t kRegisterSelectLength = kBusValues - kData.at;
inline constexpr std::size_t kRegisterWriteLength = kRegisterSelectLength + 1;  // one value
inline constexpr std::size_t kMaxLength = kData.end();
inline constexpr std::size_t kReplyLength = kStatusOnlyReplyLength;
}  // namespace ls_write

// LSREAD reply: bytes read, then 16 data bytes (zero-padded).
namespace ls_read {
inline constexpr Field kBytesRead{3, 1};
inline constexpr Field kData{4, kLowSpeedMaxData};
inline constexpr std::size_t kReplyLength = kData.end();
}  // namespace ls_read

// GETCURRENTPROGRAMNAME reply: the running program's file name.
namespace get_current_program_name {
inline constexpr Field kName{3, kNameFieldBytes};
inline constexpr std::size_t kReplyLength = kName.end();
}  // namespace get_current_program_name

// Mailboxes: ten inboxes the PC writes to (0 to 9), and ten more (10 to 19)
// that programs on the brick fill for the PC. A message is at most 59 bytes,
// its terminating zero byte counted.
inline constexpr std::size_t kInboxes = 10;
inline constexpr std::size_t kRemoteBoxes = 20;
inline constexpr std::size_t kMaxMessage = 59;
inline constexpr std::size_t kMaxMessageText = kMaxMessage - 1;

// MESSAGEWRITE: inbox, message size (the zero byte counted), the message.
namespace message_write {
inline constexpr Field kInbox{2, 1};
inline constexpr Field kSize{3, 1};
inline constexpr std::size_t kText = kSize.end();  // message bytes from here
inline constexpr std::size_t kMaxLength = kText + kMaxMessage;
}  // namespace message_write

// MESSAGEREAD: remote inbox (0 to 19), local inbox (0 to 9), remove flag;
// reply: local inbox, message size, 59 data bytes (zero-padded).
namespace message_read {
inline constexpr Field kRemoteBox{2, 1};
inline constexpr Field kLocalBox{3, 1};
inline constexpr Field kRemove{4, 1};
inline constexpr std::size_t kLength = kRemove.end();
inline constexpr Field kReplyLocalBox{3, 1};
inline constexpr Field kReplySize{4, 1};
inline constexpr Field kReplyText{5, kMaxMessage};
inline constexpr std::size_t kReplyLength = kReplyText.end();
}  // namespace message_read

// The full length of each direct reply the brick sends (the data of none
// varies); 0 for an opcode the system does not use.
constexpr std::size_t direct_reply_length(uint8_t opcode) {
  switch (opcode) {
    case kStartProgram: case kStopProgram: case kPlaySoundFile: case kPlayTone: case kSetOutputState:
    case kSetInputMode: case kResetInputScaledValue: case kResetMotorPosition: case kStopSoundPlayback:
    case kLsWrite: case kMessageWrite:
      return kStatusOnlyReplyLength;
    case kGetOutputState: return get_output_state::kReplyLength;
    case kGetInputValues: return get_input_values::kReplyLength;
    case kGetBatteryLevel: return get_battery_level::kReplyLength;
    case kKeepAlive: return keep_alive::kReplyLength;
    case kLsGetStatus: return ls_get_status::kReplyLength;
    case kLsRead: return ls_read::kReplyLength;
    case kGetCurrentProgramName: return get_current_program_name::kReplyLength;
    case kMessageRead: return message_read::kReplyLength;
    default: return 0;
  }
}

// ---- Encoders and decoders ---------------------------------------------------

inline CommandBody name_command_body(uint8_t opcode, Field name_field, std::string_view name) {
  CommandBody body = command_body(opcode, name_field.end());
  put_name(body.piece(), name_field, name);
  return body;
}

inline CommandBody start_program_command(std::string_view name) {
  return name_command_body(kStartProgram, start_program::kName, name);
}

inline CommandBody play_sound_file_command(std::string_view name, uint8_t loop) {
  CommandBody body = name_command_body(kPlaySoundFile, play_sound_file::kName, name);
  put(body.piece(), play_sound_file::kLoop, loop);
  return body;
}

inline CommandBody opcode_only_command(uint8_t opcode) { return command_body(opcode, kOpcodeOnlyLength); }

// Frequency and duration go out as their low 16 bits.
inline CommandBody play_tone_command(int frequency_hz, int duration_ms) {
  CommandBody body = command_body(kPlayTone, play_tone::kLength);
  put(body.piece(), play_tone::kFrequency, static_cast<uint32_t>(frequency_hz));
  put(body.piece(), play_tone::kDuration, static_cast<uint32_t>(duration_ms));
  return body;
}

// The one-byte settings and where each sits, for both layouts.
struct OutputByte {
  Field OutputFields::*field;
  uint8_t OutputSettings::*value;
};
inline constexpr OutputByte kOutputBytes[] = {
    {&OutputFields::port, &OutputSettings::port},           {&OutputFields::power, &OutputSettings::power},
    {&OutputFields::mode, &OutputSettings::mode},           {&OutputFields::regulation, &OutputSettings::regulation},
    {&OutputFields::turn_ratio, &OutputSettings::turn_ratio}, {&OutputFields::run_state, &OutputSettings::run_state},
};

inline void put_output_settings(Piece piece, const OutputFields& f, const OutputSettings& s) {
  for (const OutputByte& b : kOutputBytes) put(piece, f.*b.field, s.*b.value);
  put(piece, f.tacho_limit, s.tacho_limit);
}

inline OutputSettings get_output_settings(ConstPiece piece, const OutputFields& f) {
  OutputSettings s;
  for (const OutputByte& b : kOutputBytes) s.*b.value = static_cast<uint8_t>(get(piece, f.*b.field));
  s.tacho_limit = get(piece, f.tacho_limit);
  return s;
}

inline CommandBody set_output_state_command(const OutputSettings& settings) {
  CommandBody body = command_body(kSetOutputState, set_output_state::kLength);
  put_output_settings(body.piece(), set_output_state::kFields, settings);
  return body;
}

inline CommandBody set_input_mode_command(uint8_t port, uint8_t type, uint8_t mode) {
  CommandBody body = command_body(kSetInputMode, set_input_mode::kLength);
  put(body.piece(), set_input_mode::kPort, port);
  put(body.piece(), set_input_mode::kType, type);
  put(body.piece(), set_input_mode::kMode, mode);
  return body;
}

inline CommandBody port_query_command(uint8_t opcode, uint8_t port) {
  CommandBody body = command_body(opcode, port_query::kLength);
  put(body.piece(), port_query::kPort, port);
  return body;
}

// relative: non-zero resets the block tacho count, zero the rotation count.
inline CommandBody reset_motor_position_command(uint8_t port, uint8_t relative) {
  CommandBody body = command_body(kResetMotorPosition, reset_motor_position::kLength);
  put(body.piece(), reset_motor_position::kPort, port);
  put(body.piece(), reset_motor_position::kRelative, relative);
  return body;
}

// The caller keeps tx_length within kLowSpeedMaxData.
inline CommandBody ls_write_command(uint8_t port, const uint8_t* data, std::size_t tx_length,
                                    std::size_t rx_length) {
  CommandBody body = command_body(kLsWrite, ls_write::kHeaderLength + tx_length);
  put(body.piece(), ls_write::kPort, port);
  put(body.piece(), ls_write::kTxLength, static_cast<uint32_t>(tx_length));
  put(body.piece(), ls_write::kRxLength, static_cast<uint32_t>(rx_length));
  if (tx_length > 0) std::memcpy(body.piece().at(ls_write::kData), data, tx_length);
  return body;
}

// The text is cut to kMaxMessageText; the size counts its zero byte.
inline CommandBody message_write_command(uint8_t inbox, std::string_view text) {
  const std::size_t n = std::min(text.size(), kMaxMessageText);
  CommandBody body = command_body(kMessageWrite, message_write::kText + n + 1);
  put(body.piece(), message_write::kInbox, inbox);
  put(body.piece(), message_write::kSize, static_cast<uint32_t>(n + 1));
  std::memcpy(body.piece().at(message_write::kText), text.data(), n);  // the zero byte follows
  return body;
}

inline CommandBody message_read_command(uint8_t remote_box, uint8_t local_box, bool remove) {
  CommandBody body = command_body(kMessageRead, message_read::kLength);
  put(body.piece(), message_read::kRemoteBox, remote_box);
  put(body.piece(), message_read::kLocalBox, local_box);
  put(body.piece(), message_read::kRemove, remove ? 1 : 0);
  return body;
}

// The text of a MESSAGEREAD reply: its size bytes without the terminating
// zero, never more than the field holds.
inline std::string message_text(ConstPiece reply) {
  std::size_t n = std::min<std::size_t>(get(reply, message_read::kReplySize), kMaxMessage);
  const uint8_t* text = reply.at(message_read::kReplyText);
  if (n > 0 && text[n - 1] == 0) --n;
  return std::string(reinterpret_cast<const char*>(text), n);
}

inline void put_output_state(Piece reply, const OutputState& state) {
  put_output_settings(reply, get_output_state::kSettings, state.settings);
  put(reply, get_output_state::kTachoCount, static_cast<uint32_t>(state.tacho_count));
  put(reply, get_output_state::kBlockTachoCount, static_cast<uint32_t>(state.block_tacho_count));
  put(reply, get_output_state::kRotationCount, static_cast<uint32_t>(state.rotation_count));
}

inline OutputState get_output_state_reply(ConstPiece reply) {
  OutputState state;
  state.settings = get_output_settings(reply, get_output_state::kSettings);
  state.tacho_count = static_cast<int32_t>(get(reply, get_output_state::kTachoCount));
  state.block_tacho_count = static_cast<int32_t>(get(reply, get_output_state::kBlockTachoCount));
  state.rotation_count = static_cast<int32_t>(get(reply, get_output_state::kRotationCount));
  return state;
}

inline void put_input_values(Piece reply, const InputValues& v) {
  namespace f = get_input_values;
  put(reply, f::kPort, v.port);
  put(reply, f::kValid, v.valid ? 1 : 0);
  put(reply, f::kCalibrated, v.calibrated ? 1 : 0);
  put(reply, f::kType, v.type);
  put(reply, f::kMode, v.mode);
  put(reply, f::kRaw, v.raw);
  put(reply, f::kNormalized, v.normalized);
  put(reply, f::kScaled, v.scaled);
  put(reply, f::kCalibratedValue, static_cast<uint16_t>(v.calibrated_value));
}

inline InputValues get_input_values_reply(ConstPiece reply) {
  namespace f = get_input_values;
  return InputValues{static_cast<uint8_t>(get(reply, f::kPort)),
                     get(reply, f::kValid) != 0,
                     get(reply, f::kCalibrated) != 0,
                     static_cast<uint8_t>(get(reply, f::kType)),
                     static_cast<uint8_t>(get(reply, f::kMode)),
                     static_cast<uint16_t>(get(reply, f::kRaw)),
                     static_cast<uint16_t>(get(reply, f::kNormalized)),
                     static_cast<uint16_t>(get(reply, f::kScaled)),
                     static_cast<int16_t>(get(reply, f::kCalibratedValue))};
}

}  // namespace wire
