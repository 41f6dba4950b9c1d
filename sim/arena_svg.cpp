/*
 * Draws one robot world as a complete SVG document by joining strings. arena_svg lays down the
 * wall, floor, marks, obstacles, start ring, path and robot in that order, and what comes later
 * covers what came before. The shapes keep their arena coordinates in millimetres, because one
 * group around them turns the y axis over. The world is drawn as it stands, so a caller brings its
 * time up to date first, as the brick registry does with sim_advance. Storing the text is a
 * separate step.
 */
#include "sim/arena_svg.h"

#include <algorithm>
#include <cstdio>

#include "protocol/local_file.h"

namespace sim {

namespace {

constexpr double kWallMm = 20;
// An arena 1000 mm wide is 1040 mm with a wall on both sides, and so 520 pixels across.
constexpr double kPixelsPerMm = 0.5;

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

// Darker floor reflects less.
std::string grey(int reflectance) {
  // The product comes before the division, as 7 / 2 alone would be 3. Reflectance 0 gives 30, 50
  // gives 205, and from 65 on (30 + 227) the cap of 255 holds, which keeps each channel at two hex
  // digits.
  const int level = std::min(255, 30 + reflectance * 7 / 2);
  char text[16];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", level, level, level);
  return text;
}

std::string points_of(const std::vector<Point>& points) {
  std::string text;
  for (const Point& p : points) text += (text.empty() ? "" : " ") + number(p.x) + "," + number(p.y);
  return text;
}

std::string mark_svg(const FloorMark& m) {
  const std::string colour = grey(m.reflectance);
  // A mark with a line width is an outline with an open middle; one without is filled. A Line does
  // not use this: it is stroked in either case, since a fill would close the area between its
  // points.
  const std::string paint = m.line_width > 0
                                ? "fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"" + number(m.line_width) + "\""
                                : "fill=\"" + colour + "\"";
  switch (m.shape) {
    case FloorMark::Shape::Rect:
      return "<rect x=\"" + number(m.x) + "\" y=\"" + number(m.y) + "\" width=\"" + number(m.w) + "\" height=\"" +
             number(m.h) + "\" rx=\"" + number(m.corner) + "\" " + paint + "/>\n";
    case FloorMark::Shape::Circle:
      return "<circle cx=\"" + number(m.x) + "\" cy=\"" + number(m.y) + "\" r=\"" + number(m.r) + "\" " + paint +
             "/>\n";
    case FloorMark::Shape::Line:
      // A polygon joins the last point back to the first; a polyline leaves the ends apart.
      return std::string(m.closed ? "<polygon" : "<polyline") + " points=\"" + points_of(m.points) +
             "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"" + number(m.line_width) +
             "\" stroke-linejoin=\"round\" stroke-linecap=\"round\"/>\n";
  }
  return "";
}

std::string obstacle_svg(const Obstacle& o) {
  if (o.shape == Obstacle::Shape::Round)
    return "<circle class=\"obstacle\" cx=\"" + number(o.x) + "\" cy=\"" + number(o.y) + "\" r=\"" + number(o.r) +
           "\" fill=\"#8d5a3b\" stroke=\"#4e2f1c\" stroke-width=\"4\"/>\n";
  // x and y are the corner with the smallest coordinates, which the outer flip puts at the lower
  // left of the picture; for a round obstacle they are the centre.
  return "<rect class=\"obstacle\" x=\"" + number(o.x) + "\" y=\"" + number(o.y) + "\" width=\"" + number(o.w) +
         "\" height=\"" + number(o.h) + "\" fill=\"#8d5a3b\" stroke=\"#4e2f1c\" stroke-width=\"4\"/>\n";
}

// The robot in its own frame (x ahead), placed by its group's transform.
std::string robot_svg(const RobotWorld& world) {
  const RobotBuild& b = world.arena.robot;
  const Pose& p = world.pose;
  const double wheel_r = b.wheel_diameter_mm / 2;
  // The group moves the origin to the robot and then turns it. Inside the flipped arena group a
  // positive angle turns anticlockwise in the picture.
  std::string svg = "<g id=\"robot\" transform=\"translate(" + number(p.x) + " " + number(p.y) + ") rotate(" +
                    number(p.heading_deg) + ")\">\n";
  svg += "<circle r=\"" + number(b.body_radius_mm) + "\" fill=\"#f2c230\" fill-opacity=\"0.85\" stroke=\"#6b5200\" "
         "stroke-width=\"4\"/>\n";
  // One wheel on each side of the centre line; the 8 is half the 16 mm tyre. A track of 120 mm
  // puts the rectangles at y = -68 and y = 52, so their middles lie at -60 and 60.
  for (double side : {-1.0, 1.0})
    svg += "<rect x=\"" + number(-wheel_r) + "\" y=\"" + number(side * b.track_mm / 2 - 8) + "\" width=\"" +
           number(2 * wheel_r) + "\" height=\"16\" fill=\"#222\"/>\n";
  svg += "<line x1=\"0\" y1=\"0\" x2=\"" + number(b.body_radius_mm) + "\" y2=\"0\" stroke=\"#6b5200\" "
         "stroke-width=\"6\"/>\n";
  svg += "<circle cx=\"" + number(b.light.x) + "\" cy=\"" + number(b.light.y) + "\" r=\"7\" fill=\"#d32f2f\"/>\n";
  svg += "<rect x=\"" + number(b.sonar.x - 8) + "\" y=\"" + number(b.sonar.y - 25) + "\" width=\"16\" "
         "height=\"50\" fill=\"#1976d2\"/>\n";
  return svg + "</g>\n";
}

}  // namespace

std::string arena_svg(const RobotWorld& world) {
  const Arena& a = world.arena;
  // The view starts one wall width outside the arena. The flip maps y to height - y, which sends
  // the range from -20 to height + 20 onto itself, so the same numbers serve the view box and the
  // wall rectangle inside the group.
  const double left = -kWallMm, bottom = -kWallMm;
  const double width = a.width_mm + 2 * kWallMm, height = a.height_mm + 2 * kWallMm;
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width * kPixelsPerMm) + "\" height=\"" +
         number(height * kPixelsPerMm) + "\" viewBox=\"" + number(left) + " " + number(bottom) + " " +
         number(width) + " " + number(height) + "\">\n";
  svg += "<title>Tarvik arena " + number(a.width_mm) + " mm by " + number(a.height_mm) + " mm</title>\n";
  // The arena's y grows upwards; the picture's downwards.
  svg += "<g transform=\"matrix(1 0 0 -1 0 " + number(a.height_mm) + ")\">\n";
  svg += "<rect x=\"" + number(left) + "\" y=\"" + number(bottom) + "\" width=\"" + number(width) + "\" height=\"" +
         number(height) + "\" fill=\"#37474f\"/>\n";
  svg += "<rect x=\"0\" y=\"0\" width=\"" + number(a.width_mm) + "\" height=\"" + number(a.height_mm) + "\" fill=\"" +
         grey(a.floor_reflectance) + "\"/>\n";
  for (const FloorMark& m : a.marks) svg += mark_svg(m);
  for (const Obstacle& o : a.obstacles) svg += obstacle_svg(o);
  svg += "<circle id=\"start\" cx=\"" + number(a.start.x) + "\" cy=\"" + number(a.start.y) +
         "\" r=\"12\" fill=\"none\" stroke=\"#2e7d32\" stroke-width=\"5\"/>\n";
  std::vector<Point> path;
  path.reserve(world.path.size() + 1);
  for (const PathPoint& p : world.path) path.push_back({p.pose.x, p.pose.y});
  // The current pose closes the line, so that it reaches the robot even when the last recorded
  // point lies behind it or none was recorded.
  path.push_back({world.pose.x, world.pose.y});
  svg += "<polyline id=\"path\" points=\"" + points_of(path) +
         "\" fill=\"none\" stroke=\"#1565c0\" stroke-width=\"8\" stroke-linejoin=\"round\" stroke-linecap=\"round\"/>\n";
  svg += robot_svg(world);
  return svg + "</g>\n</svg>\n";
}

bool write_file_whole(const std::string& path, const std::string& text, std::string& error) {
  std::string why;
  if (localfile::write_whole(path, text, why)) return true;
  error = "cannot write " + path + ": " + why;
  return false;
}

}  // namespace sim
