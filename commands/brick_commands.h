// Brick-wide operations: tones, battery, programs, sound files, keep-alive
// and raw commands.
#pragma once

#include <cstdint>
#include <string>

#include "link/brick_connection.h"

uint32_t brick_play_tone(BrickConnection& link, int frequency_hz, int duration_ms);
int brick_battery_level(BrickConnection& link);  // millivolts
uint32_t brick_start_program(BrickConnection& link, std::string name);
uint32_t brick_stop_program(BrickConnection& link);
uint32_t brick_play_sound_file(BrickConnection& link, std::string name, uint8_t loop);
uint32_t brick_stop_sound(BrickConnection& link);
uint32_t brick_keep_alive(BrickConnection& link);
uint32_t brick_send_raw(BrickConnection& link, uint16_t reply_wanted, const uint8_t* command,
                        uint32_t command_length, uint8_t* reply, uint32_t reply_length);
