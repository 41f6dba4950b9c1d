// "GetLight();", "GetTouch();", "GetSound();", "GetSonar();": set the sensor's
// port up, ask for how many seconds, print one numbered reading a second.
#pragma once

#include <functional>

void get_light_command();
void get_touch_command();
void get_sound_command();
void get_sonar_command();

// One reading a second.
inline constexpr int kPollIntervalMs = 1000;

// Calls take(k) for k = 1 to n, the k-th at start + (k - 1) intervals, and
// returns at start + n intervals: deadlines from the start, so a slow
// reading does not push the later ones back. Returns true when all were
// taken; false as soon as take says false (a failed reading, already
// reported) or a stop is requested.
bool poll_on_schedule(int n, const std::function<bool(int)>& take);

// The parts the light log shares with the light poll. Each returns false when
// the answer was not a number (a line saying so and ">>>" are printed then).

// The lamp question and the light sensor's set-up it picks: 1 lamp on,
// 2 lamp off, any other number lamp on after a notice.
bool ask_light_mode_and_set_up();
// The duration prompt and the line end after the answer.
bool ask_poll_seconds(int& seconds);
void print_poll_heading();
// The empty line and the completion line; the long form adds an empty line.
void print_poll_ending(bool long_form);

// The light poll's end: the lamp off, then the stop said (or the program left).
void end_light_run(int port);
