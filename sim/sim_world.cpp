/*
 * Makes up sensor readings from a seed and a time, and parses the settings that fix them. A
 * varying reading depends only on seed, channel and time: hash supplies a wave's phase, a jitter's
 * value or a touch slot's state, and most readings add a wave and a jitter to a middle value.
 * Nothing is remembered between calls, so times may be asked for in any order and repeated. A
 * setting other than kVaries is returned before any of this is computed.
 */
#include "sim/sim_world.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace sim {

namespace {

// Channels keep the readings of different sensors apart for the same seed.
enum Channel : uint64_t { kAmbient = 1, kReflected, kSound, kTouch, kSonar, kCameraX, kCameraY };

// The SplitMix64 step: unsigned wrap-around is intended, and neighbouring inputs give results that
// look unrelated.
uint64_t mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Seed and channel are mixed before the step is added; in a plain sum, channel 1 at step 2 would
// equal channel 2 at step 1.
uint64_t hash(uint64_t seed, uint64_t channel, uint64_t step) { return mix(mix(seed * 31 + channel) + step); }

// A slow wave from -1 to 1 with a phase of the seed's own.
double wave(uint64_t seed, uint64_t channel, double t_ms, double period_ms) {
  // The phase runs from 0 to 6.282 radians, almost a full turn. It uses step 0, which jitter
  // leaves free by adding 1 to its own step.
  const double phase = static_cast<double>(hash(seed, channel, 0) % 6283) / 1000.0;
  return std::sin(6.283185307179586 * t_ms / period_ms + phase);
}

// A small jitter from -span to span that changes every step_ms.
int jitter(uint64_t seed, uint64_t channel, double t_ms, double step_ms, int span) {
  // At 900 ms with step_ms 400 this is step 2, and the value holds until 1200 ms. A span of 1
  // takes the hash modulo 3 and subtracts 1, giving -1, 0 or 1. t_ms and span must not be
  // negative.
  const auto step = static_cast<uint64_t>(t_ms / step_ms);
  return static_cast<int>(hash(seed, channel, step + 1) % static_cast<uint64_t>(2 * span + 1)) - span;
}

int clamp_to(int value, int low, int high) { return std::min(std::max(value, low), high); }

// The whole text must be a number that fits an int: "45x", an empty text and an overflowing value
// all fail.
bool parse_int(std::string_view text, int& value) {
  const char* end = text.data() + text.size();
  const auto [stop, fault] = std::from_chars(text.data(), end, value);
  return fault == std::errc{} && stop == end;
}

bool parse_device(std::string_view text, I2cDevice& device) {
  if (text == "ultrasonic") device = I2cDevice::Ultrasonic;
  else if (text == "camera") device = I2cDevice::Camera;
  else if (text == "none") device = I2cDevice::None;
  else return false;
  return true;
}

// Writes straight into world and sets error whenever it returns false. world_parse passes a copy,
// so a later bad item cannot leave half the settings applied.
bool apply_setting(std::string_view key, std::string_view value, SimWorld& world, std::string& error) {
  if (key == "arena" || key == "trace") {
    if (value.empty()) {
      error = std::string(key) + " needs a file" + (key == "arena" ? " or default" : "");
      return false;
    }
    (key == "arena" ? world.arena : world.trace) = value;
    return true;
  }
  // "port3" sets device[2]. "port5" does not match here and ends as an unknown setting.
  if (key.size() == 5 && key.substr(0, 4) == "port" && key[4] >= '1' && key[4] <= '4') {
    if (parse_device(value, world.device[key[4] - '1'])) return true;
    error = std::string(key) + " must be ultrasonic, camera or none";
    return false;
  }
  struct Range {
    std::string_view key;
    int low, high;
  };
  // Every range starts at 0 or above, so no text can set a reading back to kVaries.
  constexpr Range kRanges[] = {{"light", 0, 100},  {"ambient", 0, 100}, {"reflected", 0, 100}, {"sound", 0, 100},
                               {"touch", 0, 1},    {"sonar", 0, 255},   {"objects", 0, kMaxCameraObjects}};
  for (const Range& range : kRanges) {
    if (key != range.key) continue;
    int number = 0;
    if (!parse_int(value, number) || number < range.low || number > range.high) {
      error = std::string(key) + " must be a whole number from " + std::to_string(range.low) + " to " +
              std::to_string(range.high);
      return false;
    }
    // The last branch takes whatever key is left, now "objects"; a new key in kRanges needs a
    // branch of its own before it.
    if (key == "light") world.ambient_light = world.reflected_light = number;
    else if (key == "ambient") world.ambient_light = number;
    else if (key == "reflected") world.reflected_light = number;
    else if (key == "sound") world.sound = number;
    else if (key == "touch") world.touch = number;
    else if (key == "sonar") world.sonar_cm = number;
    else world.camera_objects = number;
    return true;
  }
  error = "unknown setting \"" + std::string(key) + "\"";
  return false;
}

}  // namespace

// Items apply from left to right and later ones win: "light=45,ambient=10" leaves reflected at 45
// and ambient at 10.
bool world_parse(std::string_view text, SimWorld& world, std::string& error) {
  SimWorld parsed = world;
  std::size_t at = 0;
  while (at < text.size()) {
    // The last item has no separator and ends at the end of the text. A comma or a blank always
    // ends an item, so file names cannot contain either; the empty items between doubled
    // separators are skipped.
    const std::size_t end = std::min(text.find_first_of(", ", at), text.size());
    const std::string_view item = text.substr(at, end - at);
    at = end + 1;
    if (item.empty()) continue;
    std::size_t equals = item.find('=');
    // The file settings also take a colon, as in arena:default.
    const std::size_t colon = item.find(':');
    // The earlier sign splits the item: "arena:a=b" names the file a=b, while "trace=c:d" keeps
    // its colon in the value. A missing sign is npos, the largest value, so it never counts as the
    // earlier one.
    if (colon < equals && (item.substr(0, colon) == "arena" || item.substr(0, colon) == "trace")) equals = colon;
    if (equals == std::string_view::npos) {
      error = "\"" + std::string(item) + "\" is not NAME=VALUE";
      return false;
    }
    if (!apply_setting(item.substr(0, equals), item.substr(equals + 1), parsed, error)) return false;
  }
  world = parsed;
  return true;
}

int world_noise(uint64_t seed, uint64_t channel, double t_ms, double step_ms, int span) {
  return jitter(seed, channel, t_ms, step_ms, span);
}

// Made-up values stay within 19 to 41 with the lamp off (30, a wave of 10, a jitter of 1) and 33
// to 63 with it on (18 more, with a wave of 4).
int world_light(const SimWorld& world, uint64_t seed, double t_ms, bool lamp_on) {
  const int fixed = lamp_on ? world.reflected_light : world.ambient_light;
  if (fixed != kVaries) return fixed;
  // The room drifts; the lamp adds its own light reflected from the floor.
  const int ambient = 30 + static_cast<int>(std::lround(10 * wave(seed, kAmbient, t_ms, 40000))) +
                      jitter(seed, kAmbient, t_ms, 400, 1);
  if (!lamp_on) return clamp_to(ambient, 0, 100);
  return clamp_to(ambient + 18 + static_cast<int>(std::lround(4 * wave(seed, kReflected, t_ms, 31000))), 0, 100);
}

int world_sound(const SimWorld& world, uint64_t seed, double t_ms) {
  if (world.sound != kVaries) return world.sound;
  return clamp_to(22 + static_cast<int>(std::lround(10 * wave(seed, kSound, t_ms, 20000))) +
                      jitter(seed, kSound, t_ms, 250, 3),
                  0, 100);
}

bool world_touch(const SimWorld& world, uint64_t seed, double t_ms) {
  // Any value but 0 counts as pressed. A made-up state can change only at multiples of 1.5 s,
  // since the slot number is all that varies in the hash.
  if (world.touch != kVaries) return world.touch != 0;
  // Pressed for one slot of 1.5 s in about four.
  return hash(seed, kTouch, static_cast<uint64_t>(t_ms / 1500)) % 4 == 0;
}

int world_sonar_cm(const SimWorld& world, uint64_t seed, double t_ms) {
  if (world.sonar_cm != kVaries) return world.sonar_cm;
  // The wave and jitter keep this within 48 to 152 cm, so a made-up distance never reads as
  // nothing seen.
  return clamp_to(100 + static_cast<int>(std::lround(50 * wave(seed, kSonar, t_ms, 40000))) +
                      jitter(seed, kSonar, t_ms, 300, 2),
                  3, 254);
}

// Only the first count entries of out are written; the caller must not read beyond the returned
// number.
int world_camera_view(const SimWorld& world, uint64_t seed, double t_ms, CameraObject (&out)[kMaxCameraObjects]) {
  // A 176 x 144 picture; object i is smaller than object i - 1 and drifts.
  const int count = clamp_to(world.camera_objects, 0, kMaxCameraObjects);
  for (int i = 0; i < count; ++i) {
    // Integer division sets the size: object 0 gets half sides of 26 and 20, object 1 gets 14 and
    // 11. The added 2 keeps even the last one from shrinking to nothing.
    const int half_width = 24 / (i + 1) + 2;
    const int half_height = 18 / (i + 1) + 2;
    // Channels 16 apart give each object phases of its own, and the growing periods let the
    // objects drift against each other.
    const int x = 88 + static_cast<int>(std::lround(50 * wave(seed, kCameraX + 16 * i, t_ms, 13000 + 1000 * i)));
    const int y = 72 + static_cast<int>(std::lround(40 * wave(seed, kCameraY + 16 * i, t_ms, 15000 + 700 * i)));
    // Colours run 1 to 4 and repeat from the fifth object on. Clamping keeps the corners inside
    // the picture and within a byte.
    out[i] = CameraObject{static_cast<uint8_t>(1 + i % 4), static_cast<uint8_t>(clamp_to(x - half_width, 0, 175)),
                          static_cast<uint8_t>(clamp_to(y - half_height, 0, 143)),
                          static_cast<uint8_t>(clamp_to(x + half_width, 0, 175)),
                          static_cast<uint8_t>(clamp_to(y + half_height, 0, 143))};
  }
  return count;
}

}  // namespace sim
