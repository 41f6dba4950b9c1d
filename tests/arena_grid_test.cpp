// The obstacle grid answers as the scan of every obstacle does: on random
// arenas (obstacles large and small, some past the walls, places inside and
// outside the room), and for a robot driving through a crowded arena.
#include <gtest/gtest.h>

#include <random>

#include "sim/arena_geometry.h"
#include "sim/robot.h"

namespace {

struct RandomArenas {
  std::mt19937 random{20261225};

  double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); }

  sim::Arena arena() {
    sim::Arena a;
    a.width_mm = uniform(100, 6000);
    a.height_mm = uniform(100, 6000);
    const int count = std::uniform_int_distribution<int>(0, 300)(random);
    for (int i = 0; i < count; ++i) {
      sim::Obstacle o;
      // One in twenty spans much of the room, so the grid's large list is used too.
      const double most = uniform(0, 1) < 0.05 ? 3000 : 150;
      if (uniform(0, 1) < 0.5) {
        o.shape = sim::Obstacle::Shape::Box;
        o.w = uniform(1, most);
        o.h = uniform(1, most);
      } else {
        o.shape = sim::Obstacle::Shape::Round;
        o.r = uniform(1, most / 2);
      }
      o.x = uniform(-200, a.width_mm + 200);
      o.y = uniform(-200, a.height_mm + 200);
      a.obstacles.push_back(o);
    }
    return a;
  }
  sim::Point place(const sim::Arena& a) { return {uniform(-100, a.width_mm + 100), uniform(-100, a.height_mm + 100)}; }
};

TEST(ArenaGrid, AnswersAsTheScanOnRandomArenas) {
  RandomArenas make;
  for (int n = 0; n < 200; ++n) {
    const sim::Arena arena = make.arena();
    const sim::ObstacleGrid grid = sim::grid_build(arena);
    for (int q = 0; q < 100; ++q) {
      SCOPED_TRACE("arena " + std::to_string(n) + ", question " + std::to_string(q));
      const sim::Point p = make.place(arena);
      const double radius = make.uniform(1, 200);
      const double reach = make.uniform(0.1, 300);
      const double exact = sim::clearance(arena, p, radius);
      const double near = sim::clearance_near(arena, grid, p, radius, reach);
      if (exact < reach) EXPECT_EQ(near, exact);
      else EXPECT_GE(near, reach);

      const double gap = make.uniform(0, 50);
      EXPECT_EQ(sim::contact_directions(arena, grid, p, radius, gap), sim::contact_directions(arena, p, radius, gap));

      const double heading = make.uniform(-180, 180), cone = make.uniform(1, 170), beyond = make.uniform(10, 3000);
      EXPECT_EQ(sim::sonar_distance(arena, grid, p, heading, cone, beyond),
                sim::sonar_distance(arena, p, heading, cone, beyond));
    }
  }
}

// The same drive with the grid and without it (a world whose grid does not
// fit its obstacles scans them all) ends at the same pose, to the bit, and
// stalls alike.
TEST(ArenaGrid, RobotDrivesAsWithTheScan) {
  sim::Arena arena;
  arena.width_mm = 2000;
  arena.height_mm = 1500;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> x(0, 2000), y(0, 1500);
  while (arena.obstacles.size() < 300) {
    const sim::Obstacle o{sim::Obstacle::Shape::Round, x(random), y(random), 0, 0, 15};
    // Room for the robot at its start, so it drives a while before it meets one.
    if (std::hypot(o.x - 1000, o.y - 750) > 250) arena.obstacles.push_back(o);
  }
  arena.start = {1000, 750, 0};
  sim::RobotWorld indexed, scanned;
  sim::robot_init(indexed, arena);
  sim::robot_init(scanned, arena);
  scanned.grid = sim::ObstacleGrid{};
  sim::MotorBank motors[2];
  for (sim::MotorBank& m : motors) {
    sim::motors_init(m);
    for (int port : {0, 1}) {
      m.motor[port].power = port == 0 ? 60 : 45;
      m.motor[port].mode = 0x01;
      m.motor[port].run_state = 0x20;
    }
  }
  bool stalled_once = false;
  for (double t = 100; t <= 4000; t += 100) {
    sim::robot_advance(indexed, motors[0], t);
    sim::robot_advance(scanned, motors[1], t);
    ASSERT_EQ(indexed.pose.x, scanned.pose.x) << "at " << t << " ms";
    ASSERT_EQ(indexed.pose.y, scanned.pose.y);
    ASSERT_EQ(indexed.pose.heading_deg, scanned.pose.heading_deg);
    ASSERT_EQ(indexed.blocked, scanned.blocked);
    stalled_once = stalled_once || indexed.blocked;
  }
  EXPECT_TRUE(stalled_once) << "the robot met no obstacle: the drive shows nothing";
}

}  // namespace
