/*
 * Builds each brick-wide command from the wire layouts and sends it along one of two paths. The
 * plain forms ask for no reply and hand back link_send's result as it is. The checked forms go
 * through send_checked, which gives the brick's status byte or a negative driver code, and decode
 * further data only on success. The battery reading asks for a reply too, but returns millivolts
 * in place of a status.
 */
#include "commands/brick_commands.h"

#include "commands/checked_reply.h"
#include "commands/command_forms.h"
#include "commands/port_query.h"
#include "link/direct_transport.h"

namespace {

// With no reply asked for, a refusal by the brick, such as 0xBD for a missing program, never
// reaches the caller.
uint32_t send_no_reply(BrickConnection& link, const wire::CommandBody& cmd) {
  return link_send(link, 0, cmd.bytes, static_cast<uint32_t>(cmd.length), nullptr, 0);
}

uint32_t send_opcode_only(BrickConnection& link, uint8_t opcode) {
  return send_no_reply(link, wire::opcode_only_command(opcode));
}

// A checked command whose reply is the status alone.
int send_status_checked(BrickConnection& link, const wire::CommandBody& cmd) {
  // Left unset on purpose: send_checked reads the status byte only once link_send reports stored
  // bytes.
  wire::ReplyFromOpcode<wire::kStatusOnlyReplyLength> reply;
  return send_checked(link, cmd, reply, sizeof reply);
}

}  // namespace

uint32_t brick_play_tone(BrickConnection& link, int frequency_hz, int duration_ms) {
  return send_no_reply(link, wire::play_tone_command(frequency_hz, duration_ms));
}

int brick_battery_level(BrickConnection& link) {
  const wire::CommandBody cmd = wire::opcode_only_command(wire::kGetBatteryLevel);
  wire::ReplyFromOpcode<wire::get_battery_level::kReplyLength> reply;
  // If no reply is stored, the two-byte voltage reads as 0x0101, 257 mV, instead of whatever was
  // on the stack.
  forms::fill_reply(reply);
  link_send(link, 1, cmd.bytes, static_cast<uint32_t>(cmd.length), reply, sizeof reply);
  check_reply_status(link, reply);
  return static_cast<int>(wire::get(forms::direct_reply(reply), wire::get_battery_level::kMillivolts));
}

uint32_t brick_start_program(BrickConnection& link, std::string name) {
  return send_no_reply(link, wire::start_program_command(name));
}

uint32_t brick_stop_program(BrickConnection& link) { return send_opcode_only(link, wire::kStopProgram); }

uint32_t brick_play_sound_file(BrickConnection& link, std::string name, uint8_t loop) {
  return send_no_reply(link, wire::play_sound_file_command(name, loop));
}

uint32_t brick_stop_sound(BrickConnection& link) { return send_opcode_only(link, wire::kStopSoundPlayback); }

// The same opcode as brick_sleep_time_limit, but without asking for the limit back.
uint32_t brick_keep_alive(BrickConnection& link) { return send_opcode_only(link, wire::kKeepAlive); }

int brick_start_program_checked(BrickConnection& link, const std::string& name) {
  return send_status_checked(link, wire::start_program_command(name));
}

int brick_stop_program_checked(BrickConnection& link) {
  return send_status_checked(link, wire::opcode_only_command(wire::kStopProgram));
}

int brick_play_sound_file_checked(BrickConnection& link, const std::string& name, bool loop) {
  return send_status_checked(link, wire::play_sound_file_command(name, loop ? 1 : 0));
}

int brick_play_tone_checked(BrickConnection& link, int frequency_hz, int duration_ms) {
  return send_status_checked(link, wire::play_tone_command(frequency_hz, duration_ms));
}

int brick_current_program_name(BrickConnection& link, std::string& name) {
  // Zeroed so that any byte the transport leaves unwritten reads as 0.
  wire::ReplyFromOpcode<wire::get_current_program_name::kReplyLength> reply = {};
  const int result =
      send_checked(link, wire::opcode_only_command(wire::kGetCurrentProgramName), reply, sizeof reply);
  if (result != wire::kSuccess) return result;
  name = wire::get_name(forms::direct_reply(reply), wire::get_current_program_name::kName);
  return result;
}

int brick_sleep_time_limit(BrickConnection& link, uint32_t& limit_ms) {
  wire::ReplyFromOpcode<wire::keep_alive::kReplyLength> reply = {};
  const int result = send_checked(link, wire::opcode_only_command(wire::kKeepAlive), reply, sizeof reply);
  // On any other result limit_ms keeps the caller's value, so check the result before using it.
  if (result == wire::kSuccess) limit_ms = wire::get(forms::direct_reply(reply), wire::keep_alive::kSleepLimit);
  return result;
}

// The caller owns both buffers, and reply needs room for reply_length bytes. The other senders
// here pass 0 for no reply and 1 for one. The status byte is not examined.
uint32_t brick_send_raw(BrickConnection& link, uint16_t reply_wanted, const uint8_t* command,
                        uint32_t command_length, uint8_t* reply, uint32_t reply_length) {
  return link_send(link, reply_wanted, command, command_length, reply, reply_length);
}
