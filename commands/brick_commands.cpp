#include "commands/brick_commands.h"

#include "commands/checked_reply.h"
#include "commands/direct_command_layout.h"
#include "commands/port_query.h"
#include "link/direct_transport.h"
#include "protocol/program_layout.h"

namespace {

uint32_t send_opcode_only(BrickConnection& link, uint8_t opcode) {
  const uint8_t cmd[1] = {opcode};
  return link_send(link, 0, cmd, 1, nullptr, 0);
}

}  // namespace

uint32_t brick_play_tone(BrickConnection& link, int frequency_hz, int duration_ms) {
  uint8_t cmd[layout::kPlayToneLength];
  layout::build_play_tone(cmd, frequency_hz, duration_ms);
  return link_send(link, 0, cmd, sizeof cmd, nullptr, 0);
}

int brick_battery_level(BrickConnection& link) {
  const uint8_t cmd[1] = {wire::kGetBatteryLevel};
  uint8_t reply[layout::kBatteryReply];
  layout::fill_reply(reply);
  link_send(link, 1, cmd, 1, reply, sizeof reply);
  check_reply_status(link, reply);
  return layout::decode_battery_mv(reply);
}

uint32_t brick_start_program(BrickConnection& link, std::string name) {
  uint8_t cmd[layout::kStartProgramLength];
  cmd[0] = wire::kStartProgram;
  layout::put_name_field(cmd + 1, name);
  return link_send(link, 0, cmd, sizeof cmd, nullptr, 0);
}

uint32_t brick_stop_program(BrickConnection& link) { return send_opcode_only(link, wire::kStopProgram); }

uint32_t brick_play_sound_file(BrickConnection& link, std::string name, uint8_t loop) {
  uint8_t cmd[layout::kPlaySoundFileLength];
  cmd[0] = wire::kPlaySoundFile;
  cmd[1] = loop;
  layout::put_name_field(cmd + 2, name);
  return link_send(link, 0, cmd, sizeof cmd, nullptr, 0);
}

uint32_t brick_stop_sound(BrickConnection& link) { return send_opcode_only(link, wire::kStopSoundPlayback); }

uint32_t brick_keep_alive(BrickConnection& link) { return send_opcode_only(link, wire::kKeepAlive); }

int brick_start_program_checked(BrickConnection& link, const std::string& name) {
  uint8_t cmd[layout::kStartProgramLength];
  cmd[0] = wire::kStartProgram;
  layout::put_name_field(cmd + 1, name);
  uint8_t reply[2];
  return send_checked(link, cmd, sizeof cmd, reply, sizeof reply);
}

int brick_stop_program_checked(BrickConnection& link) {
  const uint8_t cmd[1] = {wire::kStopProgram};
  uint8_t reply[2];
  return send_checked(link, cmd, sizeof cmd, reply, sizeof reply);
}

int brick_play_sound_file_checked(BrickConnection& link, const std::string& name, bool loop) {
  uint8_t cmd[layout::kPlaySoundFileLength];
  cmd[0] = wire::kPlaySoundFile;
  cmd[1] = loop ? 1 : 0;
  layout::put_name_field(cmd + 2, name);
  uint8_t reply[2];
  return send_checked(link, cmd, sizeof cmd, reply, sizeof reply);
}

int brick_play_tone_checked(BrickConnection& link, int frequency_hz, int duration_ms) {
  uint8_t cmd[layout::kPlayToneLength];
  layout::build_play_tone(cmd, frequency_hz, duration_ms);
  uint8_t reply[2];
  return send_checked(link, cmd, sizeof cmd, reply, sizeof reply);
}

int brick_current_program_name(BrickConnection& link, std::string& name) {
  const uint8_t cmd[1] = {wire::kGetCurrentProgramName};
  uint8_t reply[program_layout::kProgramNameReply] = {};
  const int result = send_checked(link, cmd, sizeof cmd, reply, sizeof reply);
  if (result != wire::kSuccess) return result;
  const char* field = reinterpret_cast<const char*>(reply + 2);
  name.assign(field, strnlen(field, wire::kFileNameField));
  return result;
}

int brick_sleep_time_limit(BrickConnection& link, uint32_t& limit_ms) {
  const uint8_t cmd[1] = {wire::kKeepAlive};
  uint8_t reply[program_layout::kKeepAliveReply] = {};
  const int result = send_checked(link, cmd, sizeof cmd, reply, sizeof reply);
  if (result == wire::kSuccess) limit_ms = wire::get_u32(reply + 2);
  return result;
}

uint32_t brick_send_raw(BrickConnection& link, uint16_t reply_wanted, const uint8_t* command,
                        uint32_t command_length, uint8_t* reply, uint32_t reply_length) {
  return link_send(link, reply_wanted, command, command_length, reply, reply_length);
}
