/// \file
/// An open brick: `tarvik::Brick` opens exactly the brick a spec or a name
/// names, closes it when it goes (coasting the motors it set running), and
/// offers what programs do with a brick: motors and timed drives, sensors,
/// tones, programs, mailboxes, files, device facts. Every call returns a
/// `tarvik::Result`; nothing throws. Calls on one brick may come from
/// several threads (they take turns); a blocking call is ended from any
/// thread by cancel().
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tarvik/brick_spec.h>
#include <tarvik/context.h>
#include <tarvik/export.h>
#include <tarvik/motor.h>
#include <tarvik/result.h>
#include <tarvik/sensor.h>
#include <tarvik/transfer.h>

namespace tarvik {
inline namespace v0 {

/// A version as major.minor.
struct Version {
  int major = 0;  ///< major number
  int minor = 0;  ///< minor number
};

/// What GET DEVICE INFO and GET FIRMWARE VERSION tell about a brick.
struct DeviceInfo {
  std::string name;                                ///< at most 15 characters
  std::array<std::uint8_t, 6> bluetooth_address{};  ///< as the brick gives it
  std::uint32_t signal_strength = 0;               ///< the four signal bytes, little-endian
  std::uint32_t free_flash = 0;                    ///< bytes
  Version firmware;                                ///< the firmware's version
  Version protocol;                                ///< the protocol's version
};

/// The ports a two-motor drive uses.
struct DrivePorts {
  MotorPort left = MotorPort::B;   ///< the left wheel's motor
  MotorPort right = MotorPort::C;  ///< the right wheel's motor
};

/// Where a simulated brick's robot stands in its arena: millimetres from
/// the arena's lower left corner, y upwards, heading in degrees
/// anticlockwise from the x axis.
struct RobotPose {
  double x_mm = 0;           ///< across the arena
  double y_mm = 0;           ///< up the arena
  double heading_deg = 0;    ///< 0 along x, 90 along y
  bool blocked = false;      ///< the wheels stalled against a wall or an obstacle
  DrivePorts wheels;         ///< the motors that turn its left and right wheels
};

/// An open brick; closed when the object goes. Move-only.
class TARVIK_EXPORT Brick {
 public:
  /// Opens the brick spec names, and no other.
  static Result<Brick> open(const Context& context, const BrickSpec& spec);
  /// Opens the brick a search found, and no other; Errc::not_found when
  /// another brick (or none) answers there now.
  static Result<Brick> open(const Context& context, const Candidate& candidate);
  /// Opens the brick called name (its own name, or its whole resource name)
  /// among those a search of the context finds; an empty name takes the
  /// first. Errc::not_found, with the search's report, when none is called so.
  static Result<Brick> open(const Context& context, std::string_view name = {});
  /// One search of the context (as find()), and the candidate choose picks
  /// opened over the link the search asked its name on: no second
  /// connection and no second question, so choosing among every brick costs
  /// no more than opening one. The other candidates' links close.
  /// Errc::not_found, with the search's report, when choose picks none.
  static Result<Brick> open(const Context& context, const BrickChoice& choose);

  /// Takes over other's brick; other is left closed.
  Brick(Brick&& other) noexcept;
  /// Closes this brick (as the destructor does) and takes over other's.
  Brick& operator=(Brick&& other) noexcept;
  Brick(const Brick&) = delete;
  Brick& operator=(const Brick&) = delete;
  /// Closes the brick, as close() does.
  ~Brick();

  /// Coasts the motors this object set running and did not stop, stops the
  /// keep-alive timer and closes the link. A program the brick runs is left
  /// alone. Every later call fails with Errc::not_open. Safe while other
  /// threads call the brick: a call's turn in progress is waited for
  /// (cancel() first ends it sooner), and a call waiting between its turns
  /// (drive, wait_message) ends with Errc::not_open.
  void close() noexcept;
  /// True while the brick is reachable (not closed, unplugged, switched off).
  bool is_open() const noexcept;
  /// Where the brick was found ("SIM::NXT::0", "USB::NXT::0016530A0B0C").
  std::string resource_name() const;

  /// Ends the blocking call in progress on this brick (run_to, drive,
  /// wait_message, a transfer, a reply wait) with Errc::cancelled, and every
  /// later one until resume(); what the call started is stopped. The
  /// telegrams that end a call (the brakes, a transfer's clean-up, the last
  /// pass of a replacement) still go out. Safe from any thread, and from a
  /// signal handler (lock-free atomics and a byte written to a pipe).
  void cancel() noexcept;
  /// Lets calls run again after cancel().
  void resume() noexcept;
  /// True between cancel() and resume().
  bool cancelled() const noexcept;

  /// How often the brick object sends a KEEPALIVE on its own, so the brick
  /// does not switch itself off: one whenever none went out for that long,
  /// whatever else was sent meanwhile (the brick's sleep timer restarts at
  /// a KEEPALIVE alone). A timer sends it while the brick sits idle, and a
  /// call that runs long (a poll, a message wait, a transfer, run_to) sends
  /// it between its exchanges. Zero stops both. Starts as
  /// Settings::keep_alive_s.
  void set_keep_alive(std::chrono::seconds idle);

  /// Name, address, signal, free flash and versions.
  Result<DeviceInfo> info();
  /// The brick's own name.
  Result<std::string> name();
  /// Renames the brick (1 to 15 printable characters).
  Result<void> set_name(std::string_view name);
  /// The battery voltage in millivolts.
  Result<int> battery_millivolts();
  /// Sends a KEEPALIVE now; the time after which the brick switches itself
  /// off when left alone, in milliseconds (0: never).
  Result<std::uint32_t> keep_alive();

  /// Plays a tone of 200 to 14000 Hz for 1 to 65535 ms; returns at once.
  Result<void> play_tone(int frequency_hz, int duration_ms);
  /// Plays a sound file on the brick ("name.rso"), once or again and again.
  Result<void> play_sound_file(std::string_view file_name, bool loop = false);
  /// Stops the sound file playing.
  Result<void> stop_sound();

  /// The motor on port.
  Motor motor(MotorPort port);
  /// Runs the two drive motors at power_left and power_right (-100 to 100)
  /// for duration (1 ms to 24 h), then brakes both. Errc::cancelled (both
  /// braked) after cancel().
  Result<void> drive(int power_left, int power_right, std::chrono::milliseconds duration, DrivePorts ports = {});
  /// Coasts all three motors, whoever started them.
  Result<void> stop_motors();
  /// Sets port up for kind and gives the sensor on it.
  Result<Sensor> sensor(SensorPort port, SensorKind kind);

  /// Starts a program file already on the brick ("name.rxe").
  Result<void> start_program(std::string_view file_name);
  /// Stops the running program; Errc::brick_refused (no_active_program)
  /// when none runs.
  Result<void> stop_program();
  /// The file name of the running program; empty when none runs.
  Result<std::optional<std::string>> running_program();

  /// Leaves text (at most 58 bytes) in mailbox 1 to 10 of the running
  /// program. Mailboxes are numbered 1 to 10, as programs on the brick and
  /// the tools number them.
  Result<void> send_message(int box, std::string_view text);
  /// Takes the oldest message the running program left for the PC in
  /// mailbox 1 to 10 (keep: leaves it there); Errc::no_message when none is.
  Result<std::string> read_message(int box, bool keep = false);
  /// read_message, asked again every 100 ms until a message comes or
  /// timeout (up to 24 h) passes (Errc::no_message).
  Result<std::string> wait_message(int box, std::chrono::milliseconds timeout, bool keep = false);

  /// Writes bytes to the brick as file_name (see UploadOptions). Checks the
  /// free flash first; a transfer that fails midway deletes what it wrote.
  Result<void> upload(std::string_view file_name, std::span<const std::uint8_t> bytes,
                      const UploadOptions& options = {});
  /// The whole content of a file on the brick.
  Result<std::vector<std::uint8_t>> download(std::string_view file_name, const TransferProgress& progress = {});
  /// Deletes a file on the brick.
  Result<void> remove(std::string_view file_name);
  /// The files matching pattern ("*.*", "*.rxe", "name.*", or a whole name);
  /// empty when none does.
  Result<std::vector<FileEntry>> files(std::string_view pattern = "*.*");
  /// The firmware modules matching pattern ("*.mod", "Command.*").
  Result<std::vector<ModuleEntry>> modules(std::string_view pattern = "*.mod");
  /// length bytes (1 to 65535) of a module's I/O map from offset.
  Result<std::vector<std::uint8_t>> read_io_map(std::string_view module_name, std::uint32_t offset,
                                                std::uint32_t length);

  /// Where the robot of a simulated brick in an arena (`sim` with
  /// `arena=` in Settings::sim_world) stands now; empty for every other
  /// brick. Sends nothing to the brick.
  Result<std::optional<RobotPose>> robot_pose();
  /// That arena as an SVG picture: its floor, walls and obstacles, the path
  /// the robot drove and the robot (the elements with the ids "path" and
  /// "robot"); empty for every other brick.
  Result<std::optional<std::string>> arena_picture();

  /// Sends one telegram as it is, type byte first (0x00 or 0x80 a direct
  /// command, 0x01 or 0x81 a system command, the high bit asking for no
  /// reply), for a program that passes a client's telegrams on. Gives the
  /// reply telegram (0x02 first) as the brick sent it, its status byte
  /// untouched; empty when the type asks for none. Errc::bad_argument
  /// for a telegram of another type or outside 2 to 64 bytes.
  Result<std::vector<std::uint8_t>> pass_telegram(std::span<const std::uint8_t> telegram);

 private:
  friend struct detail::Access;
  explicit Brick(std::shared_ptr<detail::BrickState> state) noexcept : state_(std::move(state)) {}
  std::shared_ptr<detail::BrickState> state_;
};

}  // namespace v0
}  // namespace tarvik
