// Where the robot stands against the arena: how much room its body has,
// what it touches, what its sonar hears and what floor lies under a point.
#pragma once

#include <vector>

#include "sim/arena.h"
#include "sim/arena_grid.h"

namespace sim {

// The smallest gap between a disc and any wall or obstacle; negative when
// the disc overlaps one.
double clearance(const Arena& arena, Point centre, double radius);

// Directions (degrees, as headings) from the disc's centre to each wall or
// obstacle that lies within `gap` of the disc's edge.
std::vector<double> contact_directions(const Arena& arena, Point centre, double radius, double gap);

// Distance from apex to the nearest wall or obstacle inside a cone of full
// width cone_deg around heading_deg; `beyond` when nothing is nearer.
double sonar_distance(const Arena& arena, Point apex, double heading_deg, double cone_deg, double beyond);

// The same questions over a grid of the arena's obstacles (arena_grid.h):
// only the obstacles near the place asked about are looked at, and the
// answers are those above. The clearance is exact where it is below reach,
// elsewhere it is reach or more: enough to tell whether a step runs into
// something, at the cost of the obstacles within reach.
double clearance_near(const Arena& arena, const ObstacleGrid& grid, Point centre, double radius, double reach);
std::vector<double> contact_directions(const Arena& arena, const ObstacleGrid& grid, Point centre, double radius,
                                       double gap);
double sonar_distance(const Arena& arena, const ObstacleGrid& grid, Point apex, double heading_deg, double cone_deg,
                      double beyond);

// Reflectance (percent) of the floor at p: the topmost mark there, or the bare floor.
int floor_reflectance_at(const Arena& arena, Point p);

// p turned by heading_deg and moved to the pose: a point of the robot's own frame in the arena.
Point to_arena(const Pose& pose, Point p);

}  // namespace sim
