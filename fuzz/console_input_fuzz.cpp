// The console's dialogue on arbitrary input, in process, against the
// simulated brick: the menu, the set-up's questions and the command lines,
// as typed at the keyboard. No crash, no hang, no brick left in a state the
// next run trips over.
// The end of the input, and the console's own end (exit), come back here as
// an exception rather than ending the process; ReConn(); lines are skipped,
// as a wrong answer to its menu ends the program. Timed steps run on a clock
// of this harness, so a drive of minutes takes no time, and a run ends after
// two minutes of it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <string>

#include "commands/busy_wait.h"
#include "console/console_screens.h"
#include "interpreter/command_table.h"
#include "interpreter/console_commands.h"
#include "link/brick_connection.h"
#include "session/console_state.h"
#include "driver/driver_context.h"
#include "sim_medium/sim_medium.h"

namespace {

struct InputEnd {};

// The typed input; reading past its end ends the run.
class TypedInput final : public std::streambuf {
 public:
  TypedInput(const uint8_t* data, std::size_t size) {
    char* begin = reinterpret_cast<char*>(const_cast<uint8_t*>(data));
    setg(begin, begin, begin + size);
  }

 protected:
  int_type underflow() override { throw InputEnd{}; }
};

class NoOutput final : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

int64_t g_clock_ms = 0;
int64_t g_run_ends_ms = 0;

// A run asked to poll for hours is the program doing as told; past two
// minutes of the harness's clock it has shown all it will, and ends.
constexpr int64_t kLongestRunMs = 2 * 60 * 1000;

void advance_clock_to(int64_t t);

[[noreturn]] void end_run() { throw InputEnd{}; }

// The console's own screens, but leaving (Exit();) ends the run here.
struct FuzzScreens final : ConsoleScreens {
  void close_program() override { end_run(); }
};

}  // namespace

namespace {

void advance_clock_to(int64_t t) {
  g_clock_ms = std::max(g_clock_ms, t);
  if (g_clock_ms > g_run_ends_ms) throw InputEnd{};
}

}  // namespace

// The timed steps' clock (in place of commands/busy_wait.cpp).
int64_t process_clock_ms() { return g_clock_ms; }
void busy_wait_ms(int n, const brickdrv::StopFlag*, WakeMargins*) { advance_clock_to(g_clock_ms + (n > 0 ? n + 1 : 1)); }
void wait_until_clock_ms(int64_t t, const brickdrv::StopFlag*, WakeMargins*) { advance_clock_to(t); }

// One context for every input, as for one program's life.
brickdrv::DriverContext& fuzz_context() {
  static brickdrv::DriverContext context([] {
    brickdrv::Settings settings;
    settings.bricks = "sim";
    return settings;
  }());
  return context;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    // No state folder (the settings name none, and the environment none for
    // the console's own files): the brick keeps no flash in the user's, and
    // every input meets the brick the last one left in memory, as before.
    ::unsetenv("XDG_STATE_HOME");
    ::unsetenv("HOME");
    sim_medium::register_sim_medium(fuzz_context());
    std::cout.rdbuf(new NoOutput);  // never freed: the stream is flushed at exit
    return true;
  }();
  (void)ready;

  static FuzzScreens screens;
  console_state.link.context = &fuzz_context();  // the state is made anew after every input
  g_run_ends_ms = g_clock_ms + kLongestRunMs;
  TypedInput typed(data, size);
  std::streambuf* const keyboard = std::cin.rdbuf(&typed);
  std::cin.clear();
  std::cin.exceptions(std::ios::badbit);
  try {
    if (run_connection_menu(screens) == MenuChoice::kBluetooth && console_state.connected) {
      for (;;) {
        if (!std::getline(std::cin, console_state.command_line)) break;
        if (console_state.command_line.find("ReConn") != std::string::npos) continue;
        run_command(console_state.command_line, screens);
      }
    }
  } catch (const InputEnd&) {
  }
  std::cin.exceptions(std::ios::goodbit);
  std::cin.rdbuf(keyboard);
  std::cin.clear();
  link_close(console_state.link);
  console_state = ConsoleState{};
  return 0;
}
