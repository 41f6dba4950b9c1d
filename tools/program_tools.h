// The subcommands on programs and sound: run, stop, play, beep; and the
// messages to and from a running program: send, receive.
#pragma once

#include <string>

#include "tools/tool_run.h"

int tool_run_program(const ToolRun& run, const std::string& program);
int tool_stop(const ToolRun& run);
int tool_play(const ToolRun& run, const std::string& sound, bool loop);
int tool_beep(const ToolRun& run, int frequency_hz, int duration_ms);
// box: 1 to 10, as programs on the brick number their mailboxes.
int tool_send(const ToolRun& run, int box, const std::string& text);
// wait_s: how long to poll an empty box (0: ask once); keep leaves the message.
int tool_receive(const ToolRun& run, int box, double wait_s, bool keep);
