/*
 * Turns arena JSON into a checked Arena. arena_load picks the built-in text or reads a file,
 * arena_parse builds the JSON tree, and parse_arena walks it with one Fields reader per object.
 * The readers share the caller's error string: each keeps only its first fault, and its checked
 * reads do nothing after that. Values go into a local Arena that is moved to the caller at the
 * very end, so code further in may leave half-filled results behind when it fails.
 */
#include "sim/arena.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "sim/arena_geometry.h"

namespace sim {

// Goes through the same parser and checks as a file. The start lies on the loop's lower side: y is
// the rect's 250, and x = 250 + corner 250 = 500 is where the straight part begins.
const char kDefaultArenaJson[] = R"({
  "size": [2000, 1500],
  "floor": 60,
  "ambient_light": 30,
  "ambient_sound": 15,
  "marks": [
    {"rect": [250, 250, 1500, 1000], "corner": 250, "width": 25, "reflectance": 12}
  ],
  "obstacles": [
    {"box": [650, 550, 250, 250]},
    {"round": [1350, 850, 100]}
  ],
  "start": {"x": 500, "y": 250, "heading": 0},
  "robot": {"wheel_diameter": 56, "track": 112, "left": "B", "right": "A"}
})";

namespace {

using nlohmann::json;

constexpr std::size_t kMaxFileBytes = 1 << 20;
constexpr std::size_t kMaxItems = 1000;        // obstacles, marks, points of one line
constexpr double kMaxLengthMm = 1000000;       // a kilometre: no room is larger
constexpr double kSmallestArenaMm = 100;

// Reads the members of one JSON object; says which member was wrong.
class Fields {
 public:
  // Holds references to the object and the error string, so both must outlive the reader.
  Fields(const json& object, std::string where, std::string& error)
      : object_(object), where_(std::move(where)), error_(error) {
    if (!object_.is_object()) fail("must be an object");
  }

  bool ok() const { return ok_; }
  bool has(const char* key) const { return object_.is_object() && object_.contains(key); }

  // Every member must be one of `known`: a misspelt name is a fault, not a default.
  void only(std::initializer_list<const char*> known) {
    if (!ok_) return;
    for (const auto& [key, value] : object_.items()) {
      bool listed = false;
      for (const char* k : known) listed |= key == k;
      if (!listed) return fail("has an unknown member \"" + key + "\"");
    }
  }

  // A missing member leaves out at the default it came with. Both bounds are allowed, and out is
  // written only after the value has passed.
  void number(const char* key, double& out, double low, double high) {
    if (!ok_ || !has(key)) return;
    const json& v = object_[key];
    if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < low || v.get<double>() > high)
      return fail(std::string(key) + " must be a number from " + trim(low) + " to " + trim(high));
    out = v.get<double>();
  }

  // Starts from the present value, so a missing or refused member rounds back to the same default.
  // Halves round away from zero: 12.5 gives 13.
  void percent(const char* key, int& out) {
    double value = out;
    number(key, value, 0, 100);
    out = static_cast<int>(std::lround(value));
  }

  // An array of n numbers, each within +-kMaxLengthMm.
  bool numbers(const char* key, std::size_t n, double* out) {
    if (!ok_ || !has(key)) return false;
    return number_array(object_[key], n, out, key);
  }

  // Does not look at ok_ first, and may have filled part of out when it returns false, so callers
  // use out only on true.
  bool number_array(const json& v, std::size_t n, double* out, const std::string& what) {
    if (!v.is_array() || v.size() != n) {
      fail(what + " must be an array of " + std::to_string(n) + " numbers");
      return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (!v[i].is_number() || !std::isfinite(v[i].get<double>()) || std::fabs(v[i].get<double>()) > kMaxLengthMm) {
        fail(what + " must hold numbers within " + trim(kMaxLengthMm) + " mm");
        return false;
      }
      out[i] = v[i].get<double>();
    }
    return true;
  }

  // The codes 0 to 2 are those RobotBuild uses for its wheel ports. A value that is not a string
  // ends in the same message as an unknown name.
  void port(const char* key, int& out) {
    if (!ok_ || !has(key)) return;
    const json& v = object_[key];
    const std::string text = v.is_string() ? v.get<std::string>() : "";
    if (text == "A" || text == "OUT_A") out = 0;
    else if (text == "B" || text == "OUT_B") out = 1;
    else if (text == "C" || text == "OUT_C") out = 2;
    else fail(std::string(key) + " must be \"A\", \"B\" or \"C\"");
  }

  void flag(const char* key, bool& out) {
    if (!ok_ || !has(key)) return;
    if (!object_[key].is_boolean()) return fail(std::string(key) + " must be true or false");
    out = object_[key].get<bool>();
  }

  // The key must exist: looking up a missing one in a const json object is undefined, so call
  // has() first.
  const json& operator[](const char* key) const { return object_[key]; }

  // The first reason wins and later ones are dropped. Only this reader is marked as failed; a
  // fault in a nested object's reader must be passed up by return value.
  void fail(const std::string& why) {
    if (!ok_) return;
    ok_ = false;
    error_ = where_ + " " + why;
  }

 private:
  // %g keeps six significant digits and drops trailing zeros: 100 prints as 100, but 1000000
  // prints as 1e+06.
  static std::string trim(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
  }

  const json& object_;
  std::string where_;
  std::string& error_;
  bool ok_ = true;
};

bool parse_obstacle(const json& item, std::size_t index, Obstacle& out, std::string& error) {
  Fields f(item, "obstacle " + std::to_string(index + 1), error);
  f.only({"box", "round"});
  double v[4] = {};
  // Equal answers mean both shapes are given or neither is, and both cases are refused.
  if (f.ok() && f.has("box") == f.has("round")) f.fail("must be either a box [x, y, w, h] or a round [x, y, r]");
  if (f.numbers("box", 4, v)) {
    // Filled in before the size check; parse_list throws the item away when this function returns
    // false.
    out = Obstacle{Obstacle::Shape::Box, v[0], v[1], v[2], v[3], 0};
    if (v[2] <= 0 || v[3] <= 0) f.fail("box needs a positive width and height");
  } else if (f.numbers("round", 3, v)) {
    out = Obstacle{Obstacle::Shape::Round, v[0], v[1], 0, 0, v[2]};
    if (v[2] <= 0) f.fail("round needs a positive radius");
  }
  return f.ok();
}

bool parse_mark(const json& item, std::size_t index, FloorMark& out, std::string& error) {
  Fields f(item, "mark " + std::to_string(index + 1), error);
  f.only({"rect", "circle", "line", "corner", "width", "reflectance", "closed"});
  const int shapes = f.has("rect") + f.has("circle") + f.has("line");
  if (f.ok() && shapes != 1) f.fail("must be one of a rect, a circle or a line");
  double v[4] = {};
  FloorMark mark;
  f.percent("reflectance", mark.reflectance);
  f.number("width", mark.line_width, 0, kMaxLengthMm);
  f.number("corner", mark.corner, 0, kMaxLengthMm);
  f.flag("closed", mark.closed);
  if (f.numbers("rect", 4, v)) {
    mark.shape = FloorMark::Shape::Rect;
    mark.x = v[0], mark.y = v[1], mark.w = v[2], mark.h = v[3];
    if (v[2] <= 0 || v[3] <= 0) f.fail("rect needs a positive width and height");
    // A corner radius cannot exceed half the shorter side, or the distance formula for rounded
    // rectangles no longer holds. A 100 by 40 rect with corner 30 gets 20.
    mark.corner = std::min(mark.corner, std::min(mark.w, mark.h) / 2);
  } else if (f.numbers("circle", 3, v)) {
    mark.shape = FloorMark::Shape::Circle;
    mark.x = v[0], mark.y = v[1], mark.r = v[2];
    if (v[2] <= 0) f.fail("circle needs a positive radius");
  } else if (f.ok() && f.has("line")) {
    mark.shape = FloorMark::Shape::Line;
    // Two points is the least that makes a segment. It also keeps mark_covers's unsigned n - 1
    // from wrapping round on an empty list.
    const json& points = f["line"];
    if (!points.is_array() || points.size() < 2 || points.size() > kMaxItems)
      f.fail("line must be an array of 2 to " + std::to_string(kMaxItems) + " points [x, y]");
    // Testing ok() here keeps a value that failed the array check from being indexed, and stops at
    // the first bad point.
    for (std::size_t i = 0; f.ok() && i < points.size(); ++i) {
      double p[2];
      if (f.number_array(points[i], 2, p, "each point of line")) mark.points.push_back({p[0], p[1]});
    }
    // For a rect or circle, width 0 means filled, but a line has no inside to fill, so the default
    // of 0 is refused here.
    if (f.ok() && mark.line_width <= 0) f.fail("line needs a positive width");
  }
  if (f.ok()) out = std::move(mark);
  return f.ok();
}

bool parse_robot(const json& item, RobotBuild& robot, std::string& error) {
  Fields f(item, "robot", error);
  f.only({"wheel_diameter", "track", "left", "right", "radius", "sonar", "sonar_cone", "light", "bumper"});
  f.number("wheel_diameter", robot.wheel_diameter_mm, 1, 1000);
  f.number("track", robot.track_mm, 1, 2000);
  f.number("radius", robot.body_radius_mm, 1, 2000);
  f.number("sonar_cone", robot.sonar_cone_deg, 1, 170);
  f.number("bumper", robot.bumper_deg, 0, 360);
  f.port("left", robot.left_port);
  f.port("right", robot.right_port);
  double p[2];
  if (f.numbers("sonar", 2, p)) robot.sonar = {p[0], p[1]};
  if (f.numbers("light", 2, p)) robot.light = {p[0], p[1]};
  // Compared after both reads because the defaults count too: "left": "A" alone clashes with the
  // right wheel's default port 0.
  if (f.ok() && robot.left_port == robot.right_port) f.fail("needs the left and right wheels on two ports");
  return f.ok();
}

// A missing list is no fault and leaves out as it was; a list that is given replaces out entirely.
// The item parser writes its reason straight to error, so f itself stays ok when an item fails.
template <typename Item, typename Parse>
bool parse_list(Fields& f, const char* key, std::vector<Item>& out, Parse parse, std::string& error) {
  if (!f.ok() || !f.has(key)) return f.ok();
  const json& list = f[key];
  if (!list.is_array() || list.size() > kMaxItems) {
    f.fail(std::string("member ") + key + " must be an array of at most " + std::to_string(kMaxItems) + " items");
    return false;
  }
  out.clear();
  for (std::size_t i = 0; i < list.size(); ++i) {
    Item item;
    if (!parse(list[i], i, item, error)) return false;
    out.push_back(std::move(item));
  }
  return true;
}

// The order matters: the start pose comes last because its default needs the arena's height and
// the body radius, and its check needs the obstacles.
bool parse_arena(const json& root, Arena& arena, std::string& error) {
  Fields f(root, "the arena", error);
  f.only({"size", "floor", "ambient_light", "ambient_sound", "marks", "obstacles", "start", "robot"});
  double size[2];
  if (f.numbers("size", 2, size)) {
    if (size[0] < kSmallestArenaMm || size[1] < kSmallestArenaMm) f.fail("size must be at least 100 mm each way");
    arena.width_mm = size[0], arena.height_mm = size[1];
  }
  f.percent("floor", arena.floor_reflectance);
  f.percent("ambient_light", arena.ambient_light);
  f.percent("ambient_sound", arena.ambient_sound);
  // One test covers all the reads above, since each does nothing once a fault is noted.
  if (!f.ok()) return false;
  if (!parse_list(f, "obstacles", arena.obstacles, parse_obstacle, error)) return false;
  if (!parse_list(f, "marks", arena.marks, parse_mark, error)) return false;
  if (f.has("robot") && !parse_robot(f["robot"], arena.robot, error)) return false;
  if (f.has("start")) {
    Fields s(f["start"], "start", error);
    s.only({"x", "y", "heading"});
    s.number("x", arena.start.x, -kMaxLengthMm, kMaxLengthMm);
    s.number("y", arena.start.y, -kMaxLengthMm, kMaxLengthMm);
    s.number("heading", arena.start.heading_deg, -360, 360);
    if (!s.ok()) return false;
  } else {
    // Leaves 100 mm between the body and the left wall, halfway up. With the default sizes that is
    // x = 80 + 100 = 180 and y = 1500 / 2 = 750.
    arena.start = Pose{arena.robot.body_radius_mm + 100, arena.height_mm / 2, 0};
  }
  // Runs for the default start as well, which may not fit a small arena or may meet an obstacle.
  // Just touching, a clearance of 0, is allowed.
  if (clearance(arena, {arena.start.x, arena.start.y}, arena.robot.body_radius_mm) < 0) {
    error = "the robot's start pose leaves it inside a wall or an obstacle";
    return false;
  }
  return true;
}

// Where a parse stopped, as an editor counts: line and column from 1.
std::string line_and_column(std::string_view text, std::size_t byte) {
  // Keeps the bytes before the faulty one; the test for 0 stops the unsigned subtraction from
  // wrapping.
  const std::string_view before = text.substr(0, std::min(text.size(), byte > 0 ? byte - 1 : 0));
  const std::size_t line_start = before.rfind('\n');
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t column = before.size() - (line_start == std::string_view::npos ? 0 : line_start + 1) + 1;
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

bool arena_parse(std::string_view text, Arena& arena, std::string& error) {
  json root;
  try {
    root = json::parse(text.begin(), text.end());
  } catch (const json::parse_error& e) {
    // e.byte counts from 1 and points at the byte the parser stopped on.
    error = "the arena is not well-formed JSON at " + line_and_column(text, e.byte);
    return false;
  }
  Arena parsed;  // members left out keep their defaults
  try {
    if (!parse_arena(root, parsed, error)) return false;
  } catch (const json::exception&) {
    error = "the arena's JSON has a value of the wrong kind";
    return false;
  }
  // The only write to the caller's arena, reached once every check has passed.
  arena = std::move(parsed);
  return true;
}

// The word "default" is taken, so a file of that name needs a path such as ./default.
bool arena_load(const std::string& source, Arena& arena, std::string& error) {
  if (source == "default") return arena_parse(kDefaultArenaJson, arena, error);
  std::ifstream file(source, std::ios::binary);
  if (!file) {
    error = "cannot open the arena file " + source;
    return false;
  }
  std::string text;
  char chunk[4096];
  // The last, short read sets the stream's fail state but still delivers bytes, which gcount()
  // reports. A file of 5000 bytes comes as 4096 and then 904; the next read gives 0 and ends the
  // loop.
  while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
    text.append(chunk, static_cast<std::size_t>(file.gcount()));
    // Tested after each chunk, so an oversized file is given up early, with at most one chunk held
    // beyond the limit.
    if (text.size() > kMaxFileBytes) {
      error = "the arena file " + source + " is larger than 1 MiB";
      return false;
    }
  }
  if (!arena_parse(text, arena, error)) {
    error = source + ": " + error;
    return false;
  }
  return true;
}

}  // namespace sim
