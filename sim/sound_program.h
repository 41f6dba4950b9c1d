// Tones, sound files, programs and the keep-alive timer of the brick.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/handler.h"

namespace sim {

struct ToneRecord {
  double t_ms = 0;
  uint16_t frequency_hz = 0;
  uint16_t duration_ms = 0;
};

struct SoundProgramState {
  std::vector<ToneRecord> tones;  // every tone played, with its start time
  std::string running_program;    // empty when no program runs
  std::string playing_sound;
  bool sound_loops = false;
  uint32_t sleep_limit_ms = 600000;  // answered by KEEPALIVE
};

void sound_program_init(SoundProgramState& state);

uint8_t handle_start_program(SimBrick&, const uint8_t*, std::size_t, std::vector<uint8_t>&);
uint8_t handle_stop_program(SimBrick&, const uint8_t*, std::size_t, std::vector<uint8_t>&);
uint8_t handle_play_sound_file(SimBrick&, const uint8_t*, std::size_t, std::vector<uint8_t>&);
uint8_t handle_play_tone(SimBrick&, const uint8_t*, std::size_t, std::vector<uint8_t>&);
uint8_t handle_stop_sound(SimBrick&, const uint8_t*, std::size_t, std::vector<uint8_t>&);
uint8_t handle_keep_alive(SimBrick&, const uint8_t*, std::size_t, std::vector<uint8_t>&);
uint8_t handle_get_battery_level(SimBrick&, const uint8_t*, std::size_t, std::vector<uint8_t>&);
uint8_t handle_get_current_program_name(SimBrick&, const uint8_t*, std::size_t, std::vector<uint8_t>&);

}  // namespace sim
