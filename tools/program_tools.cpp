/*
 * Turns the program, sound and message subcommands into single library calls on a freshly opened
 * brick. All but receive go through on_brick, which opens the brick, runs the command given as a
 * lambda, closes and reports; receive does this itself because it has a text to bring back. File
 * names and the message length are checked before the brick is opened.
 */
#include "tools/program_tools.h"

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "protocol/visible_text.h"
#include "tools/brick_choice.h"
#include "tools/brick_names.h"

namespace {

// A message holds this many bytes of text.
constexpr std::size_t kLongestMessage = 58;

// Opens the brick, runs one command on it, closes it; the failure's words
// name subject. refused_text stands for the brick's "request failed" where
// the command knows what it means.
template <typename Command>
int on_brick(const ToolRun& run, BrickUse use, const std::string& subject, Command command,
             const char* refused_text = nullptr) {
  std::optional<tarvik::Brick> brick;
  int result = open_chosen_brick(run, use, brick);
  if (result != kToolOk) return result;
  // The command takes the open brick and returns a Result<void>. That result is held apart from
  // the brick, so its error can still be read after the reset.
  const tarvik::Result<void> done = command(*brick);
  brick.reset();
  if (done) return kToolOk;
  // Only the brick's request_failed status is reworded. Other errors keep their own message, and
  // so does a command that passes no refused_text, like tool_beep.
  const bool request_failed = done.error().status() == static_cast<uint8_t>(tarvik::BrickStatus::request_failed);
  return tool_fail(run, kToolFailed, subject, request_failed && refused_text ? refused_text : done.error().message());
}

bool checked_name(const ToolRun& run, const std::string& name, int& result) {
  std::string why;
  if (tarvik::file_name_ok(name, false, why)) return true;
  result = tool_fail(run, kToolUsage, name, why);
  return false;
}

}  // namespace

int tool_run_program(const ToolRun& run, const std::string& program) {
  // The name is checked after the extension is dealt with, so the check and the error messages use
  // the same name that is sent to the brick.
  const std::string name = with_extension(program, ".rxe");
  int result = kToolOk;
  if (!checked_name(run, name, result)) return result;
  result = on_brick(run, BrickUse::kChanges, name,
                    [&](tarvik::Brick& brick) { return brick.start_program(name); },
                    "no such program on the brick");
  if (result == kToolOk) tool_say(run, "started " + name);
  return result;
}

int tool_stop(const ToolRun& run) {
  const int result =
      on_brick(run, BrickUse::kChanges, "", [](tarvik::Brick& brick) { return brick.stop_program(); });
  if (result == kToolOk) tool_say(run, "stopped the running program");
  return result;
}

int tool_play(const ToolRun& run, const std::string& sound, bool loop) {
  const std::string name = with_extension(sound, ".rso");
  int result = kToolOk;
  if (!checked_name(run, name, result)) return result;
  return on_brick(run, BrickUse::kChanges, name,
                  [&](tarvik::Brick& brick) { return brick.play_sound_file(name, loop); },
                  "no such sound file on the brick");
}

int tool_beep(const ToolRun& run, int frequency_hz, int duration_ms) {
  return on_brick(run, BrickUse::kChanges, "",
                  [&](tarvik::Brick& brick) { return brick.play_tone(frequency_hz, duration_ms); });
}

int tool_send(const ToolRun& run, int box, const std::string& text) {
  // Counted in bytes, not letters: 30 letters of two UTF-8 bytes each make 60 and are refused,
  // while 58 plain ASCII letters pass.
  if (text.size() > kLongestMessage)
    return tool_fail(run, kToolUsage, "box " + std::to_string(box),
                     "the text is " + std::to_string(text.size()) + " bytes; a message holds at most " + std::to_string(kLongestMessage));
  const int result = on_brick(run, BrickUse::kChanges, "box " + std::to_string(box),
                              [&](tarvik::Brick& brick) { return brick.send_message(box, text); });
  if (result == kToolOk) tool_say(run, "sent to box " + std::to_string(box) + " (" + std::to_string(text.size()) + " bytes)");
  return result;
}

int tool_receive(const ToolRun& run, int box, double wait_s, bool keep) {
  const std::string subject = "box " + std::to_string(box);
  std::optional<tarvik::Brick> brick;
  // Reading takes the message out of the box, which changes the brick; only with keep is it a pure
  // read.
  int result = open_chosen_brick(run, keep ? BrickUse::kReads : BrickUse::kChanges, brick);
  if (result != kToolOk) return result;
  // Cut to whole milliseconds: 1.5 s becomes 1500 ms, and 0.0004 s becomes 0.
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(wait_s));
  const tarvik::Result<std::string> read = brick->wait_message(box, wait, keep);
  brick.reset();
  // Only a real wait gets this wording; with wait_s 0 an empty box is reported in the library's
  // words.
  if (read.code() == tarvik::Errc::no_message && wait_s > 0) {
    char waited[64];
    std::snprintf(waited, sizeof waited, "no message came within %g s", wait_s);
    return tool_fail(run, kToolFailed, subject, waited);
  }
  if (!read) return tool_fail(run, kToolFailed, subject, read.error().message());
  if (run.json) tool_print_json({{"box", box}, {"text", read.value()}});
  else std::printf("%s\n", wire::visible_text(read.value()).c_str());
  return kToolOk;
}
