/// \file
/// The C++ facade for new programs: a `tarvik::Brick` that opens a brick by
/// name or takes the first found and closes it when it goes, with motors by
/// port, sensors by port and kind, files and programs. Every call returns a
/// `tarvik::Result`; nothing throws. It is built on the plain functions, and
/// `Brick::connection` hands them the same connection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link/brick_connection.h"
#include "tarvik/result.h"
#include "tarvik/simulated_brick.h"

namespace tarvik {

namespace impl {
struct BrickState;
}  // namespace impl

/// An output port.
enum class MotorPort { A = 0, B = 1, C = 2 };

/// An input port.
enum class SensorPort { S1 = 0, S2 = 1, S3 = 2, S4 = 3 };

/// What sits on an input port.
enum class SensorKind {
  touch,            ///< reads 1 pressed, 0 released
  sound,            ///< loudness, percent of full scale
  light,            ///< reflected or ambient light with the lamp off, percent
  light_lamp_on,    ///< light with the sensor's own lamp on, percent
  ultrasonic,       ///< distance in centimetres, 255 when nothing is seen
};

/// One motor of an open brick. Valid while its Brick lives.
class Motor {
 public:
  /// Runs at power -100 to 100 (negative: backwards), speed-regulated. The
  /// motor runs until it is stopped or its Brick closes.
  Result<void> run(int power);
  /// Stops, holding the position.
  Result<void> brake();
  /// Stops, letting the motor turn freely.
  Result<void> coast();
  /// Degrees turned since the counter was last reset.
  Result<int32_t> rotation_count();
  /// Starts the rotation count afresh from 0.
  Result<void> reset_rotation_count();
  /// Runs at power (1 to 100) until the count reaches degrees, then brakes.
  /// Fails when the motor stalls on the way or the brick stops answering.
  Result<void> run_to(int32_t degrees, int power);

  /// The port this motor is on.
  MotorPort port() const { return port_; }

 private:
  friend class Brick;
  Motor(impl::BrickState& brick, MotorPort port) : brick_(&brick), port_(port) {}
  void note_running(bool running);
  impl::BrickState* brick_;
  MotorPort port_;
};

/// One sensor of an open brick, its port set up for its kind. Valid while
/// its Brick lives.
class Sensor {
 public:
  /// The current reading, in the kind's unit (see SensorKind).
  Result<int> read();

  /// The port this sensor is on.
  SensorPort port() const { return port_; }
  /// What the port was set up for.
  SensorKind kind() const { return kind_; }

 private:
  friend class Brick;
  Sensor(BrickConnection& link, SensorPort port, SensorKind kind) : link_(&link), port_(port), kind_(kind) {}
  BrickConnection* link_;
  SensorPort port_;
  SensorKind kind_;
};

/// A file in the brick's flash, as a listing gives it.
struct FileEntry {
  std::string name;   ///< at most 19 characters
  uint32_t size = 0;  ///< bytes
};

/// An open brick; closed when the object goes. Move-only.
class Brick {
 public:
  /// Opens the first brick whose resource name contains name (for example
  /// "SIM::NXT::0" contains "NXT"), or, with an empty name, the first brick a
  /// search finds: USB first, then the entries of TARVIK_BRICKS, then paired
  /// Bluetooth bricks.
  static Result<Brick> open(const std::string& name = {});
  /// The names of the bricks a search finds, in search order.
  static Result<std::vector<std::string>> list();

  /// Takes over other's connection; other is left closed.
  Brick(Brick&& other) noexcept;
  /// Closes this brick (as the destructor does) and takes over other's connection.
  Brick& operator=(Brick&& other) noexcept;
  Brick(const Brick&) = delete;
  Brick& operator=(const Brick&) = delete;
  /// Coasts the motors this object set running and did not stop, then
  /// closes the connection. A program the brick runs is left alone.
  ~Brick();

  /// The resource name the search reported (for example "SIM::NXT::0").
  const std::string& resource_name() const { return resource_name_; }
  /// True while the brick is still reachable (not unplugged, not switched off).
  bool is_open() const;

  /// The brick's own name.
  Result<std::string> name();
  /// The battery voltage in millivolts.
  Result<int> battery_millivolts();
  /// Plays a tone; the call returns at once.
  Result<void> play_tone(int frequency_hz, int duration_ms);

  /// The motor on port.
  Motor motor(MotorPort port);
  /// Sets port up for kind and gives the sensor on it.
  Result<Sensor> sensor(SensorPort port, SensorKind kind);

  /// Starts a program file already on the brick ("name.rxe").
  Result<void> start_program(const std::string& file_name);
  /// Stops the running program.
  Result<void> stop_program();
  /// The file name of the running program; fails when none runs.
  Result<std::string> current_program();

  /// Leaves text (at most 58 bytes) in the running program's inbox 0 to 9.
  Result<void> send_message(int inbox, const std::string& text);
  /// Takes the oldest message from box 0 to 19 (programs write to 10 to 19).
  Result<std::string> read_message(int box);

  /// Writes bytes to the brick as file_name, replacing a file of that name.
  /// Programs and images (.rxe, .ric) are written contiguously, as the brick
  /// runs them from flash.
  Result<void> upload(const std::string& file_name, const std::vector<uint8_t>& bytes);
  /// The whole content of a file on the brick.
  Result<std::vector<uint8_t>> download(const std::string& file_name);
  /// Deletes a file on the brick.
  Result<void> remove(const std::string& file_name);
  /// The files matching pattern ("*.*", "*.rxe", "name.*").
  Result<std::vector<FileEntry>> files(const std::string& pattern = "*.*");

  /// The connection underneath, for the plain functions (motor_forward and
  /// the others).
  BrickConnection& connection();

 private:
  Brick();
  void close();
  std::unique_ptr<impl::BrickState> state_;
  std::string resource_name_;
};

}  // namespace tarvik
