// What a program shares between all its bricks, owned by one object instead
// of the process: the media a brick list can name, the settings (from the
// environment for the programs, plain fields for library callers), where
// log and trace lines go (nowhere unless a handler is set), and slots for
// the layers above the driver (the in-process simulated bricks). Safe to use
// from several threads; two bricks on two threads share nothing else.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace brickdrv {

struct Medium;

struct Settings {
  std::string bricks;      // the brick list (TARVIK_BRICKS), see brick_list.h
  int bt_gap_ms = -1;      // pause after each radio turn-around (TARVIK_BT_GAP_MS); -1: the medium's default
  bool trace = false;      // every telegram as a trace line (TARVIK_TRACE)
  int keepalive_s = 60;    // every open device's keep-alive interval (TARVIK_KEEPALIVE_S); 0: none
  // The line every tcp: connection starts with when not empty: the token a
  // shared brick's endpoint asks for (TARVIK_TOKEN, or the first line of the
  // file TARVIK_TOKEN_FILE names). Empty: the stream is a brick's alone.
  std::string tcp_token;
  // The in-process simulated bricks, as the environment gives them; read by
  // the simulated medium when it makes a brick (see sim/brick_registry.h).
  std::string sim_log;         // TARVIK_SIM_LOG
  std::string sim_world;       // TARVIK_SIM_WORLD
  std::string sim_latency_ms;  // TARVIK_SIM_LATENCY_MS
  std::string sim_link;        // TARVIK_SIM_LINK
  bool sim_fresh = false;      // TARVIK_SIM_FRESH: start every brick as a new one
  // The user's state folder ($XDG_STATE_HOME, else ~/.local/state), where the
  // in-process bricks keep their flash; "" keeps nothing between runs.
  std::string state_home;
};

// The settings the environment gives. A value that cannot be used keeps its
// default, and ignored receives one line saying so ("TARVIK_BT_GAP_MS
// ignored: ..."), for the program to show.
Settings settings_from_environment(std::vector<std::string>* ignored = nullptr);

enum class LogLevel { error, warning, info, debug, trace };
using LogHandler = std::function<void(LogLevel level, std::string_view message)>;

class DriverContext {
 public:
  // The built-in media (serial, TCP, Bluetooth) are there from the start;
  // others (the in-process simulated brick) are added with register_medium.
  explicit DriverContext(Settings settings = {});
  ~DriverContext();
  DriverContext(const DriverContext&) = delete;
  DriverContext& operator=(const DriverContext&) = delete;

  Settings settings() const;  // a copy: another thread may change them
  void set_settings(Settings settings);

  // Messages go to handler from whichever thread logs them; an empty handler
  // (the default) drops them. Messages carry no program name or line end.
  void set_log_handler(LogHandler handler);
  void log(LogLevel level, std::string_view message) const;
  // Logs at warning level the first time this context sees message; later
  // calls with the same text say nothing ("said once a run").
  void warn_once(std::string_view message);

  // Trace lines, when settings().trace: "[tarvik SECONDS] TEXT", SECONDS since
  // the context was made, at trace level.
  bool tracing() const { return tracing_.load(std::memory_order_relaxed); }
  void trace_note(std::string_view text) const;
  void trace_telegram(bool sent, const uint8_t* telegram, std::size_t length) const;

  // Adds a medium; a second one with the same entry prefix is ignored. The
  // medium must outlive the context (media are constants).
  void register_medium(const Medium& medium);
  const Medium* find_medium(std::string_view entry_prefix) const;

  // A slot that a layer above the driver keeps its per-context object in
  // (the simulated medium its bricks): made by make on first use, shared by
  // every later caller with the same key, released with the context.
  std::shared_ptr<void> slot(std::string_view key, const std::function<std::shared_ptr<void>()>& make);
  template <typename T>
  std::shared_ptr<T> slot(std::string_view key) {
    return std::static_pointer_cast<T>(slot(key, [] { return std::static_pointer_cast<void>(std::make_shared<T>()); }));
  }

  // The places the bricks this context holds open are at (a medium's place
  // key, see device_search.h), with the name and the Bluetooth address each
  // brick gave (GET DEVICE INFO; "" when not asked): a search asks no brick
  // there again and reports it under that name, and pages no brick over the
  // radio that is open here over another medium.
  struct OpenBrick {
    std::string place_key;
    std::string resource_name;
    std::string bluetooth_address;  // upper case, as BlueZ writes it
  };
  void note_open_place(const std::string& place_key, const std::string& resource_name,
                       const std::string& bluetooth_address = {});
  void forget_open_place(const std::string& place_key);
  std::optional<OpenBrick> open_place(const std::string& place_key) const;
  std::optional<OpenBrick> open_brick_with_address(const std::string& bluetooth_address) const;

  // The Bluetooth addresses of the bricks this context opened, the last
  // opened first (a few dozen at most): the Bluetooth search pages them
  // before the paired bricks never opened here.
  std::vector<std::string> recently_opened() const;

 private:
  mutable std::mutex mutex_;
  Settings settings_;
  std::shared_ptr<const LogHandler> handler_;
  std::vector<const Medium*> media_;
  std::map<std::string, std::shared_ptr<void>, std::less<>> slots_;
  std::set<std::string, std::less<>> warned_;
  struct OpenPlace {
    std::string resource_name;
    std::string bluetooth_address;
    int devices = 0;  // a place may be open more than once (two links to one simulated brick)
  };
  std::map<std::string, OpenPlace> open_places_;
  std::vector<std::string> recently_opened_;  // the last opened first
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  // settings_.trace && handler_, kept apart so that every telegram asks it
  // without the lock; written under mutex_ by note_tracing.
  std::atomic<bool> tracing_{false};
  void note_tracing();
};

}  // namespace brickdrv
