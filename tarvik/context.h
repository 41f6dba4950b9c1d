/// \file
/// What every brick of a program shares: the settings (which bricks to look
/// for, timing, the trace), the log handler, and the media a search tries,
/// the in-process simulated brick among them. A `tarvik::Context` is a
/// handle: copies share one context, which lives as long as its last copy
/// or brick. Everything in it is safe to use from several threads; two
/// bricks on two threads share nothing else.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <tarvik/export.h>

namespace tarvik {
inline namespace v0 {

namespace detail {
struct ContextState;
struct Access;
}  // namespace detail

/// How much a log line matters; a handler gets the lines up to its level.
enum class LogLevel {
  error,    ///< a call failed in a way the caller did not see in its result
  warning,  ///< something the user may want to fix (a search place that held nothing usable)
  info,     ///< what a search tried
  debug,    ///< details of opening and closing
  trace,    ///< every telegram both ways, as TARVIK_TRACE shows them
};

/// Receives log lines (no program name, no line end). It may be called from any thread that uses a brick
/// of the context (and from a brick's keep-alive timer), so it must be
/// thread-safe; it must not call back into the brick that logs, nor throw.
using LogHandler = std::function<void(LogLevel level, std::string_view message)>;

/// The settings of a context, as plain fields; Context::from_environment()
/// fills them from the variables the programs read.
struct Settings {
  /// Bricks to try besides USB and paired Bluetooth bricks, comma-separated
  /// (TARVIK_BRICKS): `sim`, `sim:NAME`, `serial:PATH`, `tcp:HOST:PORT`,
  /// `bt:ADDRESS`.
  std::string bricks;
  /// Whether a search tries the radio: the Bluetooth-framed entries of
  /// bricks (serial, tcp, bt) and the paired Bluetooth bricks. USB and
  /// simulated bricks are searched either way.
  bool search_bluetooth = true;
  /// The pause after each exchange on a link that turns around, in
  /// milliseconds (TARVIK_BT_GAP_MS); -1 takes each medium's own.
  int bluetooth_gap_ms = -1;
  /// Telegrams go to the log handler at LogLevel::trace (TARVIK_TRACE).
  bool trace = false;
  /// How often an open brick gets a KEEPALIVE, so it does not switch
  /// itself off: one whenever none went out for that many seconds, idle or
  /// busy (Brick::set_keep_alive; TARVIK_KEEPALIVE_S); 0: never.
  int keep_alive_s = 60;
  /// The in-process simulated bricks (each as its TARVIK_SIM_* variable
  /// reads; see the README): a file that receives every telegram as a line.
  std::string sim_log;
  /// What the simulated bricks' sensors see and their robot's arena
  /// ("light=45,sonar=120", "arena:default").
  std::string sim_world;
  /// How long the simulated bricks hold back each reply, in milliseconds.
  std::string sim_latency_ms;
  /// The simulated link's model (radio turn-around, sleep timer, ...).
  std::string sim_link;
  /// Every simulated brick starts as a new one, whatever it kept (TARVIK_SIM_FRESH).
  bool sim_fresh = false;
  /// The folder below which simulated bricks keep their flash between runs,
  /// as a real brick does (from_environment: $XDG_STATE_HOME, else
  /// ~/.local/state); empty: they keep nothing.
  std::string state_home;
};

/// The context of a program's bricks. See the file's description.
class TARVIK_EXPORT Context {
 public:
  /// Default settings, a silent log: what a library user starts from. The
  /// in-process simulated brick is offered as a medium (Sim{NAME}, and
  /// `sim` entries in Settings::bricks) by every context.
  Context();
  /// The given settings, a silent log.
  explicit Context(Settings settings);
  /// Settings from TARVIK_BRICKS, TARVIK_BT_GAP_MS, TARVIK_TRACE,
  /// TARVIK_KEEPALIVE_S, the TARVIK_SIM_* variables and the state folder,
  /// read once, now; a
  /// silent log. A value that cannot be used keeps its default and is said
  /// at LogLevel::warning to the first handler set.
  static Context from_environment();

  /// The settings this context was made with.
  Settings settings() const;

  /// Sends log lines up to level to handler (replacing the handler before;
  /// an empty handler silences the log). Safe while bricks are in use.
  void set_log_handler(LogHandler handler, LogLevel level = LogLevel::info);

 private:
  friend struct detail::Access;
  std::shared_ptr<detail::ContextState> state_;
};

}  // namespace v0
}  // namespace tarvik
