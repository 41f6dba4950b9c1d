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
// Sent with a reply, for callers that must know whether the brick did it.
// Each returns the brick's status byte (0 success; for example 0xBD for a
// program or sound file not on the brick, 0xEC when no program runs), or the
// driver's negative code when no whole reply came (link.status says it too).
int brick_start_program_checked(BrickConnection& link, const std::string& name);
int brick_stop_program_checked(BrickConnection& link);
int brick_play_sound_file_checked(BrickConnection& link, const std::string& name, bool loop);
int brick_play_tone_checked(BrickConnection& link, int frequency_hz, int duration_ms);
// The running program's file name (0xEC and name untouched when none runs).
int brick_current_program_name(BrickConnection& link, std::string& name);
// KEEPALIVE with a reply: it restarts the brick's sleep timer and tells the
// time after which the brick switches itself off.
int brick_sleep_time_limit(BrickConnection& link, uint32_t& limit_ms);

uint32_t brick_send_raw(BrickConnection& link, uint16_t reply_wanted, const uint8_t* command,
                        uint32_t command_length, uint8_t* reply, uint32_t reply_length);
