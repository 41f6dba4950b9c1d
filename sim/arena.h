// The world a simulated robot drives in: a walled rectangle with obstacles
// standing in it and marks on its floor, and the robot that starts there.
// Lengths in millimetres; x to the right, y up, headings in degrees
// anticlockwise from the x axis.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct Point {
  double x = 0, y = 0;
};

struct Pose {
  double x = 0, y = 0, heading_deg = 0;
};

// Something the robot cannot drive through: a box (axis-aligned, from its
// lower-left corner) or a round post.
struct Obstacle {
  enum class Shape { Box, Round };
  Shape shape = Shape::Box;
  double x = 0, y = 0;  // box: lower-left corner; round: centre
  double w = 0, h = 0;  // box size
  double r = 0;         // round radius
};

// A patch of floor of its own reflectance: a rectangle (corners rounded by
// `corner`), a circle, or a polyline. A rectangle or circle with a line width
// is only its outline, drawn that wide.
struct FloorMark {
  enum class Shape { Rect, Circle, Line };
  Shape shape = Shape::Rect;
  double x = 0, y = 0, w = 0, h = 0, corner = 0;  // rect: lower-left corner and size
  double r = 0;                                   // circle: centre x, y and radius
  std::vector<Point> points;                      // line
  bool closed = false;                            // line: last point joins the first
  double line_width = 0;                          // 0: a filled rect or circle
  int reflectance = 10;                           // percent
};

// The robot: a round body on two wheels, and where its sensors sit, in the
// robot's own frame (x ahead, y to the left of the axle's middle).
struct RobotBuild {
  double wheel_diameter_mm = 56;
  double track_mm = 112;  // between the wheels' contact points
  int left_port = 1;      // OUT_B
  int right_port = 0;     // OUT_A
  double body_radius_mm = 80;
  Point sonar{75, 0};
  double sonar_cone_deg = 20;  // full width of the cone it hears echoes from
  Point light{55, 0};          // pointing down, in front of the wheels
  double bumper_deg = 100;     // width of the front arc the touch sensor's bumper covers
};

struct Arena {
  double width_mm = 2000, height_mm = 1500;
  int floor_reflectance = 60;  // percent, where no mark lies
  int ambient_light = 30;      // percent, as the light sensor reads it with its lamp off
  int ambient_sound = 15;      // percent, with every motor still
  std::vector<Obstacle> obstacles;
  std::vector<FloorMark> marks;  // a later mark lies on top of an earlier one
  Pose start;
  RobotBuild robot;
};

// The arena built in: 2 m by 1.5 m, a dark line loop on a light floor, a box
// and a round post inside the loop, the robot on the loop's lower side.
extern const char kDefaultArenaJson[];

// Reads an arena from JSON text. On a fault returns false with the reason
// in error; arena is then unchanged.
bool arena_parse(std::string_view json, Arena& arena, std::string& error);

// "default" is the built-in arena; anything else names a JSON file.
bool arena_load(const std::string& source, Arena& arena, std::string& error);

}  // namespace sim
