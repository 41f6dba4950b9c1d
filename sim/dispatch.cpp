// Routes one telegram to its handler and builds the reply telegram.
#include <algorithm>
#include <cstring>

#include "protocol/wire_constants.h"
#include "sim/sim_brick.h"

namespace sim {

namespace {

struct Route {
  Handler handler;
  std::size_t reply_fields;  // full length of the reply fields after the status byte
};

Route direct_route(uint8_t opcode) {
  switch (opcode) {
    case wire::kStartProgram: return {handle_start_program, 0};
    case wire::kStopProgram: return {handle_stop_program, 0};
    case wire::kPlaySoundFile: return {handle_play_sound_file, 0};
    case wire::kPlayTone: return {handle_play_tone, 0};
    case wire::kSetOutputState: return {handle_set_output_state, 0};
    case wire::kSetInputMode: return {handle_set_input_mode, 0};
    case wire::kGetOutputState: return {handle_get_output_state, 22};
    case wire::kGetInputValues: return {handle_get_input_values, 13};
    case wire::kResetInputScaledValue: return {handle_reset_input_scaled_value, 0};
    case wire::kResetMotorPosition: return {handle_reset_motor_position, 0};
    case wire::kGetBatteryLevel: return {handle_get_battery_level, 2};
    case wire::kStopSoundPlayback: return {handle_stop_sound, 0};
    case wire::kKeepAlive: return {handle_keep_alive, program_layout::kSleepLimitFields};
    case wire::kLsGetStatus: return {handle_ls_get_status, 1};
    case wire::kLsWrite: return {handle_ls_write, 0};
    case wire::kLsRead: return {handle_ls_read, 17};
    case wire::kGetCurrentProgramName: return {handle_get_current_program_name, program_layout::kProgramNameFields};
    case wire::kMessageWrite: return {handle_message_write, 0};
    case wire::kMessageRead: return {handle_message_read, program_layout::kMessageReadFields};
    default: return {nullptr, 0};
  }
}

uint8_t handle_firmware_version(SimBrick&, const uint8_t*, std::size_t, std::vector<uint8_t>& fields) {
  fields = {124, 1, 28, 1};  // protocol 1.124, firmware 1.28
  return wire::kSuccess;
}

uint8_t handle_device_info(SimBrick& brick, const uint8_t*, std::size_t, std::vector<uint8_t>& fields) {
  fields.assign(30, 0);
  std::memcpy(fields.data(), brick.name.data(), std::min(brick.name.size(), wire::kBrickNameField));
  std::memcpy(fields.data() + 15, brick.bt_address, 6);
  wire::put_u32(fields.data() + 26, flash_free_bytes(brick.flash));
  return wire::kSuccess;
}

uint8_t handle_set_brick_name(SimBrick& brick, const uint8_t* data, std::size_t n, std::vector<uint8_t>&) {
  if (n < 1) return wire::kInsanePacket;
  std::size_t length = 0;
  while (length < std::min(n, wire::kSetNameField - 1) && data[length] != 0) ++length;
  brick.name.assign(reinterpret_cast<const char*>(data), length);
  return wire::kSuccess;
}

std::size_t system_reply_fields(uint8_t opcode) {
  switch (opcode) {
    case wire::kOpenRead: return 5;
    case wire::kOpenWrite: case wire::kOpenWriteLinear: case wire::kOpenWriteData: return 1;
    case wire::kOpenAppendData: return 5;
    case wire::kRead: return 3;  // plus the data actually read
    case wire::kWrite: return 3;
    case wire::kClose: return 1;
    case wire::kDelete: return 20;
    case wire::kFindFirst: case wire::kFindNext: return 25;
    case wire::kGetFirmwareVersion: return 4;
    case wire::kRequestFirstModule: case wire::kRequestNextModule: return 31;
    case wire::kCloseModuleHandle: return 1;
    case wire::kReadIoMap: return 6;  // plus the data actually read
    case wire::kWriteIoMap: return 6;
    case wire::kSetBrickName: return 0;
    case wire::kGetDeviceInfo: return 30;
    default: return 0;
  }
}

uint8_t run_system(SimBrick& brick, uint8_t opcode, const uint8_t* data, std::size_t n,
                   std::vector<uint8_t>& fields) {
  switch (opcode) {
    case wire::kGetFirmwareVersion: return handle_firmware_version(brick, data, n, fields);
    case wire::kGetDeviceInfo: return handle_device_info(brick, data, n, fields);
    case wire::kSetBrickName: return handle_set_brick_name(brick, data, n, fields);
    case wire::kOpenRead: case wire::kOpenWrite: case wire::kRead: case wire::kWrite:
    case wire::kClose: case wire::kDelete: case wire::kFindFirst: case wire::kFindNext:
    case wire::kOpenWriteLinear: case wire::kOpenWriteData: case wire::kOpenAppendData:
      return handle_file_command(brick, opcode, data, n, fields);
    case wire::kRequestFirstModule: case wire::kRequestNextModule: case wire::kCloseModuleHandle:
    case wire::kReadIoMap: case wire::kWriteIoMap:
      return handle_module_command(brick, opcode, data, n, fields);
    default: return wire::kUnknownOpcode;
  }
}

void record(SimBrick& brick, bool received, const uint8_t* bytes, std::size_t n) {
  if (!brick.log_file && !brick.keep_log) return;  // nobody reads it: no clock read, no copy
  TelegramRecord entry{sim_now_ms(brick), received, std::vector<uint8_t>(bytes, bytes + n)};
  if (brick.log_file) {
    std::fprintf(brick.log_file, "%s\n", sim_format_record(entry).c_str());
    std::fflush(brick.log_file);
  }
  if (!brick.keep_log) return;
  if (brick.log.size() >= kMaxLogRecords) brick.log.pop_front();
  brick.log.push_back(std::move(entry));
}

}  // namespace

std::vector<uint8_t> sim_handle(SimBrick& brick, const uint8_t* telegram, std::size_t length) {
  if (length == 0) return {};
  record(brick, true, telegram, length);
  if (length < 2) return {};
  const uint8_t type = telegram[0];
  const uint8_t opcode = telegram[1];
  const uint8_t* data = telegram + 2;
  const std::size_t n = length - 2;

  std::vector<uint8_t> fields;
  uint8_t status = wire::kUnknownOpcode;
  std::size_t full_fields = 0;
  bool wants_reply = false;
  if (type == wire::kDirectReply || type == wire::kDirectNoReply) {
    wants_reply = type == wire::kDirectReply;
    const Route route = direct_route(opcode);
    if (route.handler) {
      status = route.handler(brick, data, n, fields);
      full_fields = route.reply_fields;
    }
  } else if (type == wire::kSystemReply || type == wire::kSystemNoReply) {
    wants_reply = type == wire::kSystemReply;
    status = run_system(brick, opcode, data, n, fields);
    full_fields = system_reply_fields(opcode);
  } else {
    return {};  // not a command telegram: a real brick ignores it
  }
  if (!wants_reply) return {};

  if (fields.size() < full_fields) fields.resize(full_fields, 0);
  std::vector<uint8_t> reply;
  reply.reserve(3 + fields.size());
  reply.push_back(wire::kReply);
  reply.push_back(opcode);
  reply.push_back(status);
  reply.insert(reply.end(), fields.begin(), fields.end());
  if (reply.size() > wire::kMaxTelegram) reply.resize(wire::kMaxTelegram);
  record(brick, false, reply.data(), reply.size());
  return reply;
}

}  // namespace sim
