#include "tools/program_tools.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <thread>

#include "commands/brick_commands.h"
#include "commands/brick_messages.h"
#include "protocol/direct_layouts.h"
#include "protocol/status_codes.h"
#include "protocol/visible_text.h"
#include "tools/brick_choice.h"
#include "tools/brick_names.h"

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(100);

// Opens the brick, runs one checked command on it, closes it; the result's
// words name subject on failure.
template <typename Command>
int on_brick(const ToolRun& run, BrickUse use, const std::string& subject, Command command,
             const char* refused_text = nullptr) {
  BrickConnection link;
  int result = open_chosen_brick(run, use, link);
  if (result != kToolOk) return result;
  const int code = command(link);
  link_close(link);
  if (code == 0) return kToolOk;
  return tool_fail(run, kToolFailed, subject, code == wire::kRequestFailed && refused_text ? refused_text : reason_text(code));
}

bool checked_name(const ToolRun& run, const std::string& name, int& result) {
  std::string why;
  if (brick_file_name_ok(name, why)) return true;
  result = tool_fail(run, kToolUsage, name, why);
  return false;
}

}  // namespace

int tool_run_program(const ToolRun& run, const std::string& program) {
  const std::string name = with_extension(program, ".rxe");
  int result = kToolOk;
  if (!checked_name(run, name, result)) return result;
  result = on_brick(run, BrickUse::kChanges, name,
                    [&](BrickConnection& link) { return brick_start_program_checked(link, name); },
                    "no such program on the brick");
  if (result == kToolOk) tool_say(run, "started " + name);
  return result;
}

int tool_stop(const ToolRun& run) {
  const int result =
      on_brick(run, BrickUse::kChanges, "", [](BrickConnection& link) { return brick_stop_program_checked(link); });
  if (result == kToolOk) tool_say(run, "stopped the running program");
  return result;
}

int tool_play(const ToolRun& run, const std::string& sound, bool loop) {
  const std::string name = with_extension(sound, ".rso");
  int result = kToolOk;
  if (!checked_name(run, name, result)) return result;
  return on_brick(run, BrickUse::kChanges, name,
                  [&](BrickConnection& link) { return brick_play_sound_file_checked(link, name, loop); },
                  "no such sound file on the brick");
}

int tool_beep(const ToolRun& run, int frequency_hz, int duration_ms) {
  return on_brick(run, BrickUse::kChanges, "",
                  [&](BrickConnection& link) { return brick_play_tone_checked(link, frequency_hz, duration_ms); });
}

int tool_send(const ToolRun& run, int box, const std::string& text) {
  if (text.size() > wire::kMaxMessageText)
    return tool_fail(run, kToolUsage, "box " + std::to_string(box),
                     "the text is " + std::to_string(text.size()) + " bytes; a message holds at most " + std::to_string(wire::kMaxMessageText));
  const int result = on_brick(run, BrickUse::kChanges, "box " + std::to_string(box),
                              [&](BrickConnection& link) { return brick_message_write(link, box - 1, text); });
  if (result == kToolOk) tool_say(run, "sent to box " + std::to_string(box) + " (" + std::to_string(text.size()) + " bytes)");
  return result;
}

int tool_receive(const ToolRun& run, int box, double wait_s, bool keep) {
  const std::string subject = "box " + std::to_string(box);
  BrickConnection link;
  int result = open_chosen_brick(run, keep ? BrickUse::kReads : BrickUse::kChanges, link);
  if (result != kToolOk) return result;
  // Programs leave messages for the PC in boxes 10 to 19 of the brick.
  const int remote = box - 1 + static_cast<int>(wire::kInboxes);
  const std::chrono::steady_clock::time_point deadline =
      std::chrono::steady_clock::now() +
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(wait_s));
  std::string text;
  int code = 0;
  for (;;) {
    code = brick_message_read(link, remote, box - 1, !keep, text);
    const auto now = std::chrono::steady_clock::now();
    if (code != wire::kMailboxEmpty || now >= deadline) break;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kPollInterval, deadline - now));
  }
  link_close(link);
  if (code == wire::kMailboxEmpty && wait_s > 0) {
    char waited[64];
    std::snprintf(waited, sizeof waited, "no message came within %g s", wait_s);
    return tool_fail(run, kToolFailed, subject, waited);
  }
  if (code != 0) return tool_fail(run, kToolFailed, subject, reason_text(code));
  if (run.json) tool_print_json({{"box", box}, {"text", text}});
  else std::printf("%s\n", wire::visible_text(text).c_str());
  return kToolOk;
}
