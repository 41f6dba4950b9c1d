/*
 * Carries out the brick's commands for programs, sound files, tones, keep-alive, battery level and
 * the name of the running program. Handlers whose command has arguments check its length first,
 * then change the brick's state and return a status byte; those with an answer also write it into
 * the reply fields. Nothing is run or played here: the state only records names, tones and a loop
 * flag. Starting and stopping a program both clear the mailboxes, so one run's messages do not
 * reach the next.
 */
#include "sim/sound_program.h"

#include <cstring>

#include "protocol/direct_layouts.h"
#include "sim/reply_fields.h"
#include "sim/sim_brick.h"

namespace sim {

void sound_program_init(SoundProgramState& state) { state = SoundProgramState{}; }

uint8_t handle_start_program(SimBrick& brick, const uint8_t* data, std::size_t n,
                             std::vector<uint8_t>&) {
  // Fields are read from data only after this length check, and a refused telegram changes
  // nothing.
  if (!carries(n, wire::start_program::kLength)) return wire::kInsanePacket;
  const std::string name = wire::get_name(command_data(data), wire::start_program::kName);
  // Checked before anything is assigned, so a request for a file not in flash leaves the running
  // program and the mailboxes as they were.
  if (!flash_has_file(brick.flash, name)) return wire::kRequestFailed;
  brick.sound_program.running_program = name;
  mailboxes_clear(brick.mailboxes);
  return wire::kSuccess;
}

uint8_t handle_stop_program(SimBrick& brick, const uint8_t*, std::size_t, std::vector<uint8_t>&) {
  if (brick.sound_program.running_program.empty()) return wire::kNoActiveProgram;
  brick.sound_program.running_program.clear();
  mailboxes_clear(brick.mailboxes);
  return wire::kSuccess;
}

uint8_t handle_play_sound_file(SimBrick& brick, const uint8_t* data, std::size_t n,
                               std::vector<uint8_t>&) {
  if (!carries(n, wire::play_sound_file::kLength)) return wire::kInsanePacket;
  const wire::ConstPiece cmd = command_data(data);
  const std::string name = wire::get_name(cmd, wire::play_sound_file::kName);
  if (!flash_has_file(brick.flash, name)) return wire::kRequestFailed;
  brick.sound_program.playing_sound = name;
  // Any nonzero value asks for looping, not just 1.
  brick.sound_program.sound_loops = wire::get(cmd, wire::play_sound_file::kLoop) != 0;
  return wire::kSuccess;
}

uint8_t handle_play_tone(SimBrick& brick, const uint8_t* data, std::size_t n,
                         std::vector<uint8_t>&) {
  if (!carries(n, wire::play_tone::kLength)) return wire::kInsanePacket;
  const wire::ConstPiece cmd = command_data(data);
  // Tones are appended in order of arrival; stopping the sound does not remove them.
  brick.sound_program.tones.push_back({sim_now_ms(brick), static_cast<uint16_t>(wire::get(cmd, wire::play_tone::kFrequency)),
                                       static_cast<uint16_t>(wire::get(cmd, wire::play_tone::kDuration))});
  return wire::kSuccess;
}

uint8_t handle_stop_sound(SimBrick& brick, const uint8_t*, std::size_t, std::vector<uint8_t>&) {
  brick.sound_program.playing_sound.clear();
  return wire::kSuccess;
}

uint8_t handle_keep_alive(SimBrick& brick, const uint8_t*, std::size_t, std::vector<uint8_t>& fields) {
  brick.awake_ms = sim_now_ms(brick);  // the sleep timer starts again
  // A positive sleep_ms from the latency settings wins; zero or less falls back to sleep_limit_ms,
  // 600000 by default.
  const uint32_t limit = brick.latency.sleep_ms > 0 ? static_cast<uint32_t>(brick.latency.sleep_ms)
                                                    : brick.sound_program.sleep_limit_ms;
  wire::put(reply_fields(fields, wire::keep_alive::kReplyLength), wire::keep_alive::kSleepLimit, limit);
  return wire::kSuccess;
}

uint8_t handle_get_battery_level(SimBrick& brick, const uint8_t*, std::size_t,
                                 std::vector<uint8_t>& fields) {
  wire::put(reply_fields(fields, wire::get_battery_level::kReplyLength), wire::get_battery_level::kMillivolts,
            sim_battery_mv(brick));
  return wire::kSuccess;
}

uint8_t handle_get_current_program_name(SimBrick& brick, const uint8_t*, std::size_t,
                                        std::vector<uint8_t>& fields) {
  const std::string& name = brick.sound_program.running_program;
  // With no program running, the status is returned alone and fields is left untouched.
  if (name.empty()) return wire::kNoActiveProgram;
  wire::put_name(reply_fields(fields, wire::get_current_program_name::kReplyLength),
                 wire::get_current_program_name::kName, name);
  return wire::kSuccess;
}

}  // namespace sim
