/// \file
/// Brick-wide commands: tones (`brick_play_tone`), the battery
/// (`brick_battery_level`, millivolts), programs (`brick_start_program`,
/// `brick_stop_program`, `brick_current_program_name`), sound files
/// (`brick_play_sound_file`, `brick_stop_sound`), keep-alive and raw direct
/// commands (`brick_send_raw`). The `_checked` forms return the brick's
/// status byte (0 success) or the driver's negative code.
#pragma once

#include "commands/brick_commands.h"
#include "tarvik/simulated_brick.h"
