// Routes one telegram to its handler and builds the reply telegram.
#include <algorithm>
#include <cstring>

#include "protocol/direct_layouts.h"
#include "protocol/system_layouts.h"
#include "sim/reply_fields.h"
#include "sim/sim_brick.h"

namespace sim {

namespace {

// Null marks an opcode without a handler; sim_handle_into then keeps the unknown-opcode status it
// started with.
Handler direct_handler(uint8_t opcode) {
  switch (opcode) {
    case wire::kStartProgram: return handle_start_program;
    case wire::kStopProgram: return handle_stop_program;
    case wire::kPlaySoundFile: return handle_play_sound_file;
    case wire::kPlayTone: return handle_play_tone;
    case wire::kSetOutputState: return handle_set_output_state;
    case wire::kSetInputMode: return handle_set_input_mode;
    case wire::kGetOutputState: return handle_get_output_state;
    case wire::kGetInputValues: return handle_get_input_values;
    case wire::kResetInputScaledValue: return handle_reset_input_scaled_value;
    case wire::kResetMotorPosition: return handle_reset_motor_position;
    case wire::kGetBatteryLevel: return handle_get_battery_level;
    case wire::kStopSoundPlayback: return handle_stop_sound;
    case wire::kKeepAlive: return handle_keep_alive;
    case wire::kLsGetStatus: return handle_ls_get_status;
    case wire::kLsWrite: return handle_ls_write;
    case wire::kLsRead: return handle_ls_read;
    case wire::kGetCurrentProgramName: return handle_get_current_program_name;
    case wire::kMessageWrite: return handle_message_write;
    case wire::kMessageRead: return handle_message_read;
    default: return nullptr;
  }
}

uint8_t handle_firmware_version(SimBrick&, const uint8_t*, std::size_t, std::vector<uint8_t>& fields) {
  wire::FirmwareVersion version;  // protocol 1.124, firmware 1.28
  version.protocol_major = 1;
  version.protocol_minor = 124;
  version.firmware_major = 1;
  version.firmware_minor = 28;
  wire::put_firmware_version(reply_fields(fields, wire::firmware_reply::kLength), version);
  return wire::kSuccess;
}

uint8_t handle_device_info(SimBrick& brick, const uint8_t*, std::size_t, std::vector<uint8_t>& fields) {
  wire::DeviceInfo info;
  info.name = brick.name;
  std::memcpy(info.address, brick.bt_address, sizeof info.address);
  // Worked out at each request from the sizes the files have reserved, so a file still being
  // written already counts in full.
  info.free_flash = flash_free_bytes(brick.flash);
  wire::put_device_info(reply_fields(fields, wire::device_info_reply::kLength), info);
  return wire::kSuccess;
}

uint8_t handle_set_brick_name(SimBrick& brick, const uint8_t* data, std::size_t n, std::vector<uint8_t>&) {
  if (n < 1) return wire::kInsanePacket;
  const wire::Field field = wire::set_brick_name::kName;
  // The smaller of the two lengths keeps the read inside a telegram that ends before the name
  // field does; the cut below then holds the stored name to kBrickNameLength.
  const std::string name = wire::get_name(command_data(data).at(field), std::min(n, field.size));
  brick.name = name.substr(0, wire::kBrickNameLength);
  return wire::kSuccess;
}

// The reply fields after the status byte that a reply of the opcode always
// carries (0 for an opcode without a layout).
std::size_t reply_field_count(std::size_t reply_length) {
  return reply_length == 0 ? 0 : wire::piece_length(reply_length, wire::kReplyFieldsOrigin);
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
      // File and module commands pass the opcode on, because each group shares one handler that
      // tells its commands apart itself.
      return handle_file_command(brick, opcode, data, n, fields);
    case wire::kRequestFirstModule: case wire::kRequestNextModule: case wire::kCloseModuleHandle:
    case wire::kReadIoMap: case wire::kWriteIoMap:
      return handle_module_command(brick, opcode, data, n, fields);
    default: return wire::kUnknownOpcode;
  }
}

void record(SimBrick& brick, bool received, const uint8_t* bytes, std::size_t n, bool dropped = false) {
  if (!brick.log_file && !brick.keep_log) return;  // nobody reads it: no clock read, no copy
  TelegramRecord entry{sim_now_ms(brick), received, std::vector<uint8_t>(bytes, bytes + n), dropped};
  // The write comes first in the test after the null check, so it is tried for each telegram even
  // once the failure has been said; only the warning is held back.
  if (brick.log_file && !brick.log_file->write(sim_format_record(entry) + "\n") && !brick.log_failure_said) {
    brick.log_failure_said = true;  // once: a full disk would say it at every telegram
    if (brick.warn) brick.warn("cannot write the log " + brick.log_path + ": " + brick.log_file->why());
  }
  if (!brick.keep_log) return;
  // The oldest record makes room, so the kept log does not grow past kMaxLogRecords. The file log
  // has no such limit here.
  if (brick.log.size() >= kMaxLogRecords) brick.log.pop_front();
  brick.log.push_back(std::move(entry));
}

}  // namespace

// Counts and logs a telegram that was lost on the way: no handler runs, there is no reply, and
// brick.client stays as it was.
void sim_drop(SimBrick& brick, const uint8_t* telegram, std::size_t length) {
  ++brick.dropped;
  record(brick, true, telegram, length, true);
}

// The caller's reply buffer must hold wire::kMaxTelegram bytes. The result is the reply's length,
// or 0 when there is none, and then the buffer is untouched.
std::size_t sim_handle_into(SimBrick& brick, const uint8_t* telegram, std::size_t length, uint32_t client,
                            uint8_t* reply) {
  if (length == 0) return 0;
  // Set before a handler runs, because the file commands take it as the owner of the handles they
  // open.
  brick.client = client;
  // Recorded ahead of the length and type checks, so that the log also shows telegrams that get no
  // answer.
  record(brick, true, telegram, length);
  if (length < wire::kCommandDataOrigin) return 0;
  // Lives until the function returns, so it spans the handler and the record of the reply.
  const HeldClock held(brick);
  const wire::ConstPiece whole{telegram, wire::kTelegramOrigin};
  const uint8_t type = telegram[wire::kTypeField.at];
  const uint8_t opcode = telegram[wire::kOpcodeField.at];
  const uint8_t* data = whole.at(wire::kCommandDataOrigin);
  const std::size_t n = wire::piece_length(length, wire::kCommandDataOrigin);

  std::vector<uint8_t>& fields = brick.reply_fields;
  // The buffer belongs to the brick and is used again for the next telegram; without the clear,
  // fields of the previous reply would show up in this one.
  fields.clear();
  uint8_t status = wire::kUnknownOpcode;
  std::size_t full_fields = 0;
  bool wants_reply = false;
  if (type == wire::kDirectReply || type == wire::kDirectNoReply) {
    wants_reply = type == wire::kDirectReply;
    const Handler handler = direct_handler(opcode);
    if (handler) {
      // The handler runs whether or not a reply is wanted; the type only decides whether the
      // outcome is sent.
      status = handler(brick, data, n, fields);
      full_fields = reply_field_count(wire::direct_reply_length(opcode));
    }
  } else if (type == wire::kSystemReply || type == wire::kSystemNoReply) {
    wants_reply = type == wire::kSystemReply;
    status = run_system(brick, opcode, data, n, fields);
    full_fields = reply_field_count(wire::system_reply_length(opcode));
  } else {
    return 0;  // not a command telegram: a real brick ignores it
  }
  // The command has taken effect by now, but its status is lost to the sender.
  if (!wants_reply) return 0;

  // A handler that fails early may leave fields out. Zeros fill the reply up to its opcode's
  // layout, so its length does not depend on the status; fields beyond the layout, such as data
  // that was read, stay.
  if (fields.size() < full_fields) fields.resize(full_fields, 0);
  reply[wire::kTypeField.at] = wire::kReply;
  reply[wire::kOpcodeField.at] = opcode;
  reply[wire::kStatusField.at] = status;
  // Fields that would not fit behind the status byte are cut, which keeps the copy inside a buffer
  // of kMaxTelegram bytes.
  const std::size_t kept = std::min(fields.size(), wire::kMaxTelegram - wire::kReplyFieldsOrigin);
  if (kept > 0) std::memcpy(reply + wire::kReplyFieldsOrigin, fields.data(), kept);
  const std::size_t reply_length = wire::kReplyFieldsOrigin + kept;
  record(brick, false, reply, reply_length);
  return reply_length;
}

// The same for callers without a buffer of their own; an empty vector means no reply.
std::vector<uint8_t> sim_handle(SimBrick& brick, const uint8_t* telegram, std::size_t length, uint32_t client) {
  uint8_t reply[wire::kMaxTelegram];
  const std::size_t n = sim_handle_into(brick, telegram, length, client, reply);
  return std::vector<uint8_t>(reply, reply + n);
}

}  // namespace sim
