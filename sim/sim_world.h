// The world around the simulated brick: what its sensors see. Readings vary
// slowly with time and are the same for the same seed and time; a test can
// fix any of them so that it knows what a poll must show.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sim {

inline constexpr int kVaries = -1;  // a reading the world makes up itself
inline constexpr int kMaxCameraObjects = 10;

// What sits at I2C address 0x02 behind an input port's low-speed bus.
enum class I2cDevice : uint8_t { None, Ultrasonic, Camera };

struct SimWorld {
  int ambient_light = kVaries;    // percent seen with the lamp off
  int reflected_light = kVaries;  // percent seen with the lamp on
  int touch = kVaries;            // 1 pressed, 0 released
  int sound = kVaries;            // percent
  int sonar_cm = kVaries;         // distance to the nearest object, 255 nothing seen
  int camera_objects = 3;         // objects in the camera's view, each smaller than the one before
  I2cDevice device[4] = {I2cDevice::Ultrasonic, I2cDevice::Ultrasonic, I2cDevice::Ultrasonic,
                         I2cDevice::Ultrasonic};
  std::string arena;  // "default" or an arena file for a robot to drive in; empty: no robot
  std::string trace;  // an SVG file the arena and the robot's path are written to
};

// Reads settings like "light=45,touch=1,sound=30,sonar=120", separated by
// commas or blanks: light (both lamp states), ambient (lamp off), reflected
// (lamp on) and sound in percent 0 to 100; touch 0 or 1; sonar 0 to 255 cm;
// objects 0 to 10; port1 to port4 = ultrasonic, camera or none;
// arena:FILE or arena:default, trace:FILE.svg (also with "="). Settings
// not named keep their value in world. On a bad setting returns false with
// the reason in error; world is then unchanged.
bool world_parse(std::string_view text, SimWorld& world, std::string& error);

// A small noise from -span to span, changing every step_ms, the same for
// the same seed, channel and time.
int world_noise(uint64_t seed, uint64_t channel, double t_ms, double step_ms, int span);

// Readings at t_ms after switch-on.
int world_light(const SimWorld& world, uint64_t seed, double t_ms, bool lamp_on);
int world_sound(const SimWorld& world, uint64_t seed, double t_ms);
bool world_touch(const SimWorld& world, uint64_t seed, double t_ms);
int world_sonar_cm(const SimWorld& world, uint64_t seed, double t_ms);

// One object the camera tracks: its colour number and its box.
struct CameraObject {
  uint8_t colour, x1, y1, x2, y2;
};

// Fills out with the objects in view; returns how many.
int world_camera_view(const SimWorld& world, uint64_t seed, double t_ms, CameraObject (&out)[kMaxCameraObjects]);

}  // namespace sim
