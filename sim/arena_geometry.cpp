#include "sim/arena_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace sim {

namespace {

constexpr double kPi = 3.14159265358979323846;

double radians(double degrees) { return degrees * kPi / 180.0; }
double degrees(double radians) { return radians * 180.0 / kPi; }

Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator*(Point a, double k) { return {a.x * k, a.y * k}; }
double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
double length(Point a) { return std::hypot(a.x, a.y); }
Point unit(double heading_deg) { return {std::cos(radians(heading_deg)), std::sin(radians(heading_deg))}; }

Point nearest_on_segment(Point p, Point a, Point b) {
  const Point ab = b - a;
  const double span = dot(ab, ab);
  const double t = span > 0 ? std::clamp(dot(p - a, ab) / span, 0.0, 1.0) : 0.0;
  return a + ab * t;
}

// One wall or obstacle as seen from p: its nearest point and the signed
// distance to it (negative when p is inside the obstacle or beyond the wall).
struct Nearest {
  Point at;
  double distance;
};

Nearest nearest_of(const Obstacle& o, Point p) {
  if (o.shape == Obstacle::Shape::Round) {
    const Point c{o.x, o.y};
    const double d = length(p - c);
    const Point at = d > 0 ? c + (p - c) * (o.r / d) : Point{o.x + o.r, o.y};
    return {at, d - o.r};
  }
  const Point at{std::clamp(p.x, o.x, o.x + o.w), std::clamp(p.y, o.y, o.y + o.h)};
  double d = length(p - at);
  if (d == 0) d = -std::min({p.x - o.x, o.x + o.w - p.x, p.y - o.y, o.y + o.h - p.y});
  return {at, d};
}

template <typename Visit>
void for_each_wall(const Arena& arena, Point p, Visit visit) {
  visit({{0, p.y}, p.x});
  visit({{arena.width_mm, p.y}, arena.width_mm - p.x});
  visit({{p.x, 0}, p.y});
  visit({{p.x, arena.height_mm}, arena.height_mm - p.y});
}

template <typename Visit>
void for_each_solid(const Arena& arena, Point p, Visit visit) {
  for_each_wall(arena, p, visit);
  for (const Obstacle& o : arena.obstacles) visit(nearest_of(o, p));
}

// The part of segment ab inside the cone (three half-planes through the
// apex), and the distance from the apex to that part; -1 when none is inside.
double segment_in_cone(Point apex, Point ahead, Point left, Point right, Point a, Point b) {
  double t0 = 0, t1 = 1;
  const Point ab = b - a;
  // Keeps the t where base + t * slope >= 0.
  auto keep = [&](double base, double slope) {
    if (slope == 0) {
      if (base < 0) t1 = -1;
      return;
    }
    const double t = -base / slope;
    if (slope > 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
  };
  keep(dot(ahead, a - apex), dot(ahead, ab));
  keep(cross(right, a - apex), cross(right, ab));
  keep(cross(a - apex, left), cross(ab, left));
  if (t0 > t1) return -1;
  return length(apex - nearest_on_segment(apex, a + ab * t0, a + ab * t1));
}

bool in_cone(Point apex, Point ahead, Point left, Point right, Point x) {
  const Point d = x - apex;
  return dot(ahead, d) >= 0 && cross(right, d) >= 0 && cross(d, left) >= 0;
}

// Distance along a ray to a circle, or -1 when the ray misses it.
double ray_to_circle(Point apex, Point direction, Point centre, double r) {
  const Point m = apex - centre;
  const double b = dot(direction, m);
  const double disc = b * b - (dot(m, m) - r * r);
  if (disc < 0) return -1;
  const double t = -b - std::sqrt(disc);
  return t >= 0 ? t : -1;
}

double circle_in_cone(Point apex, Point ahead, Point left, Point right, Point centre, double r) {
  const double d = length(centre - apex);
  if (d <= r) return 0;
  // The disc's nearest point, if the cone holds it; else the nearest lies on an edge of the cone.
  if (in_cone(apex, ahead, left, right, apex + (centre - apex) * (1 - r / d))) return d - r;
  double best = -1;
  for (Point edge : {left, right}) {
    const double t = ray_to_circle(apex, edge, centre, r);
    if (t >= 0 && (best < 0 || t < best)) best = t;
  }
  return best;
}

// The nearest echo inside a sonar's cone, taken wall by wall and obstacle
// by obstacle: `best` is the least distance seen, or `beyond`.
struct SonarCone {
  SonarCone(Point apex, double heading_deg, double cone_deg, double beyond)
      : apex(apex), ahead(unit(heading_deg)), left(unit(heading_deg + cone_deg / 2)),
        right(unit(heading_deg - cone_deg / 2)), half_rad(radians(cone_deg / 2)), best(beyond) {}

  void take(double d) {
    if (d >= 0) best = std::min(best, d);
  }
  void segment(Point a, Point b) { take(segment_in_cone(apex, ahead, left, right, a, b)); }
  void box(double x, double y, double w, double h) {
    segment({x, y}, {x + w, y});
    segment({x + w, y}, {x + w, y + h});
    segment({x + w, y + h}, {x, y + h});
    segment({x, y + h}, {x, y});
  }
  void walls(const Arena& arena) { box(0, 0, arena.width_mm, arena.height_mm); }
  void obstacle(const Obstacle& o) {
    if (o.shape == Obstacle::Shape::Box) box(o.x, o.y, o.w, o.h);
    else take(circle_in_cone(apex, ahead, left, right, {o.x, o.y}, o.r));
  }
  // Whether the disc around centre may reach into the cone (never false
  // when it does; the edges get a little slack for rounding).
  bool may_reach(Point centre, double radius) const {
    const Point v = centre - apex;
    const double d = length(v);
    if (d <= radius) return true;
    const double off = std::acos(std::clamp(dot(v, ahead) / d, -1.0, 1.0));
    return off <= half_rad + std::asin(radius / d) + 1e-9;
  }

  Point apex, ahead, left, right;
  double half_rad;
  double best;
};

double rounded_rect_distance(const FloorMark& m, Point p) {
  const double qx = std::fabs(p.x - (m.x + m.w / 2)) - m.w / 2 + m.corner;
  const double qy = std::fabs(p.y - (m.y + m.h / 2)) - m.h / 2 + m.corner;
  return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - m.corner;
}

bool mark_covers(const FloorMark& m, Point p) {
  switch (m.shape) {
    case FloorMark::Shape::Rect: {
      const double d = rounded_rect_distance(m, p);
      return m.line_width > 0 ? std::fabs(d) <= m.line_width / 2 : d <= 0;
    }
    case FloorMark::Shape::Circle: {
      const double d = length(p - Point{m.x, m.y}) - m.r;
      return m.line_width > 0 ? std::fabs(d) <= m.line_width / 2 : d <= 0;
    }
    case FloorMark::Shape::Line: {
      const std::size_t n = m.points.size();
      const std::size_t segments = m.closed ? n : n - 1;
      for (std::size_t i = 0; i < segments; ++i)
        if (length(p - nearest_on_segment(p, m.points[i], m.points[(i + 1) % n])) <= m.line_width / 2) return true;
      return false;
    }
  }
  return false;
}

}  // namespace

double clearance(const Arena& arena, Point centre, double radius) {
  double least = INFINITY;
  for_each_solid(arena, centre, [&](const Nearest& n) { least = std::min(least, n.distance - radius); });
  return least;
}

std::vector<double> contact_directions(const Arena& arena, Point centre, double radius, double gap) {
  std::vector<double> directions;
  for_each_solid(arena, centre, [&](const Nearest& n) {
    if (n.distance - radius > gap) return;
    const Point d = n.at - centre;
    directions.push_back(degrees(std::atan2(d.y, d.x)));
  });
  return directions;
}

double sonar_distance(const Arena& arena, Point apex, double heading_deg, double cone_deg, double beyond) {
  SonarCone cone(apex, heading_deg, cone_deg, beyond);
  cone.walls(arena);
  for (const Obstacle& o : arena.obstacles) cone.obstacle(o);
  return cone.best;
}

namespace {

// Padding for the places looked up in the grid, so that rounding never
// leaves out an obstacle the scan would see.
constexpr double kGridSlackMm = 0.01;

// A grid built for another list of obstacles is not used.
bool fits(const Arena& arena, const ObstacleGrid& grid) { return grid.spans.size() == arena.obstacles.size(); }

}  // namespace

double clearance_near(const Arena& arena, const ObstacleGrid& grid, Point centre, double radius, double reach) {
  if (!fits(arena, grid)) return clearance(arena, centre, radius);
  double least = INFINITY;
  for_each_wall(arena, centre, [&](const Nearest& n) { least = std::min(least, n.distance - radius); });
  // An obstacle nearer than reach has its nearest point within radius + reach of the centre.
  const double span = radius + std::max(reach, 0.0) + kGridSlackMm;
  grid_visit_rect(grid, centre.x - span, centre.y - span, centre.x + span, centre.y + span, [&](uint32_t i) {
    least = std::min(least, nearest_of(arena.obstacles[i], centre).distance - radius);
  });
  return least;
}

std::vector<double> contact_directions(const Arena& arena, const ObstacleGrid& grid, Point centre, double radius,
                                       double gap) {
  if (!fits(arena, grid)) return contact_directions(arena, centre, radius, gap);
  std::vector<double> directions;
  auto note = [&](const Nearest& n) {
    if (n.distance - radius > gap) return;
    const Point d = n.at - centre;
    directions.push_back(degrees(std::atan2(d.y, d.x)));
  };
  for_each_wall(arena, centre, note);
  std::vector<uint32_t> near;
  const double span = std::max(radius + gap, 0.0) + kGridSlackMm;
  grid_visit_rect(grid, centre.x - span, centre.y - span, centre.x + span, centre.y + span,
                  [&](uint32_t i) { near.push_back(i); });
  std::sort(near.begin(), near.end());  // in the scan's order
  for (uint32_t i : near) note(nearest_of(arena.obstacles[i], centre));
  return directions;
}

double sonar_distance(const Arena& arena, const ObstacleGrid& grid, Point apex, double heading_deg, double cone_deg,
                      double beyond) {
  if (!fits(arena, grid) || grid.columns == 0 || !(apex.x >= 0 && apex.x < arena.width_mm) ||
      !(apex.y >= 0 && apex.y < arena.height_mm))
    return sonar_distance(arena, apex, heading_deg, cone_deg, beyond);
  SonarCone cone(apex, heading_deg, cone_deg, beyond);
  cone.walls(arena);
  for (uint32_t i : grid.large) cone.obstacle(arena.obstacles[i]);
  // Ring k of cells around the apex's cell lies more than (k - 1) cells
  // away: the rings go outward until none can hold a nearer echo.
  const int column = grid.column_of(apex.x), row = grid.row_of(apex.y);
  const int last_ring = std::max({column, grid.columns - 1 - column, row, grid.rows - 1 - row});
  const double half_diagonal = grid.cell_mm * 0.5 * std::sqrt(2.0) + kGridSlackMm;
  auto look = [&](int c, int r) {
    if (c < 0 || r < 0 || c >= grid.columns || r >= grid.rows) return;
    if (!cone.may_reach({(c + 0.5) * grid.cell_mm, (r + 0.5) * grid.cell_mm}, half_diagonal)) return;
    for (const uint32_t* i = grid.begin(c, r); i != grid.end(c, r); ++i) cone.obstacle(arena.obstacles[*i]);
  };
  look(column, row);
  for (int k = 1; k <= last_ring; ++k) {
    if (cone.best <= (k - 1) * grid.cell_mm - kGridSlackMm) break;
    for (int c = column - k; c <= column + k; ++c) {
      look(c, row - k);
      look(c, row + k);
    }
    for (int r = row - k + 1; r <= row + k - 1; ++r) {
      look(column - k, r);
      look(column + k, r);
    }
  }
  return cone.best;
}

int floor_reflectance_at(const Arena& arena, Point p) {
  for (auto m = arena.marks.rbegin(); m != arena.marks.rend(); ++m)
    if (mark_covers(*m, p)) return m->reflectance;
  return arena.floor_reflectance;
}

Point to_arena(const Pose& pose, Point p) {
  const Point ahead = unit(pose.heading_deg);
  return {pose.x + p.x * ahead.x - p.y * ahead.y, pose.y + p.x * ahead.y + p.y * ahead.x};
}

}  // namespace sim
