#include "sim/sound_program.h"

#include <cstring>

#include "protocol/wire_constants.h"
#include "sim/reply_fields.h"
#include "sim/sim_brick.h"

namespace sim {

void sound_program_init(SoundProgramState& state) { state = SoundProgramState{}; }

uint8_t handle_start_program(SimBrick& brick, const uint8_t* data, std::size_t n,
                             std::vector<uint8_t>&) {
  if (n < wire::kFileNameField) return wire::kInsanePacket;
  const std::string name = name_from_field(data);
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
  if (n < 1 + wire::kFileNameField) return wire::kInsanePacket;
  const std::string name = name_from_field(data + 1);
  if (!flash_has_file(brick.flash, name)) return wire::kRequestFailed;
  brick.sound_program.playing_sound = name;
  brick.sound_program.sound_loops = data[0] != 0;
  return wire::kSuccess;
}

uint8_t handle_play_tone(SimBrick& brick, const uint8_t* data, std::size_t n,
                         std::vector<uint8_t>&) {
  if (n < 4) return wire::kInsanePacket;
  brick.sound_program.tones.push_back({sim_now_ms(brick), wire::get_u16(data), wire::get_u16(data + 2)});
  return wire::kSuccess;
}

uint8_t handle_stop_sound(SimBrick& brick, const uint8_t*, std::size_t, std::vector<uint8_t>&) {
  brick.sound_program.playing_sound.clear();
  return wire::kSuccess;
}

uint8_t handle_keep_alive(SimBrick& brick, const uint8_t*, std::size_t, std::vector<uint8_t>& fields) {
  fields.assign(4, 0);
  wire::put_u32(fields.data(), brick.sound_program.sleep_limit_ms);
  return wire::kSuccess;
}

uint8_t handle_get_battery_level(SimBrick& brick, const uint8_t*, std::size_t,
                                 std::vector<uint8_t>& fields) {
  fields.assign(2, 0);
  wire::put_u16(fields.data(), sim_battery_mv(brick));
  return wire::kSuccess;
}

uint8_t handle_get_current_program_name(SimBrick& brick, const uint8_t*, std::size_t,
                                        std::vector<uint8_t>& fields) {
  const std::string& name = brick.sound_program.running_program;
  if (name.empty()) return wire::kNoActiveProgram;
  fields.assign(wire::kFileNameField, 0);
  std::memcpy(fields.data(), name.data(), std::min(name.size(), wire::kFileNameField - 1));
  return wire::kSuccess;
}

}  // namespace sim
