/*
 * Checks how settings text fills a simulated world, and how readings computed from a world, a seed
 * and a time behave. The parser tests inspect the world's fields after each call; the readings
 * test leaves the world at its defaults, so its values vary with seed and time.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "sim/sim_world.h"

using namespace sim;

namespace {

TEST(SimWorldParse, TakesSettingsSeparatedByCommasOrBlanks) {
  SimWorld world;
  std::string error;
  ASSERT_TRUE(world_parse("light=45, touch=1 sound=30,sonar=120,port2=camera,port4=none,objects=0", world, error))
      << error;
  EXPECT_EQ(world.ambient_light, 45);
  EXPECT_EQ(world.reflected_light, 45);
  EXPECT_EQ(world.touch, 1);
  EXPECT_EQ(world.sound, 30);
  EXPECT_EQ(world.sonar_cm, 120);
  EXPECT_EQ(world.camera_objects, 0);
  // The text never names port 1, so this is the default device; port numbers start at 1 and
  // indexes at 0, so port4 is device[3].
  EXPECT_EQ(world.device[0], I2cDevice::Ultrasonic);
  EXPECT_EQ(world.device[1], I2cDevice::Camera);
  EXPECT_EQ(world.device[3], I2cDevice::None);
  ASSERT_TRUE(world_parse("reflected=60,ambient=20", world, error));
  EXPECT_EQ(world.reflected_light, 60);
  EXPECT_EQ(world.ambient_light, 20);
  EXPECT_EQ(world.sonar_cm, 120);  // not named: kept
}

TEST(SimWorldParse, RefusesBadSettingsAndLeavesTheWorldAlone) {
  for (const char* bad : {"light=101", "touch=2", "sonar=-1", "sonar=256", "sound=loud", "light=4x", "light",
                          "colour=3", "port5=camera", "port1=lamp", "objects=11", "light="}) {
    SimWorld world;
    std::string error;
    // The valid sound=5 comes first: a parser storing settings as it read them would leave 5 here,
    // not kVaries.
    EXPECT_FALSE(world_parse(std::string("sound=5,") + bad, world, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
    EXPECT_EQ(world.sound, kVaries) << bad;
  }
}

TEST(SimWorldReadings, VarySlowlyAreTheSameForTheSameSeedAndDifferWithTheLamp) {
  const SimWorld world;
  bool pressed = false, released = false, seeds_differ = false;
  // These 480 samples, t = 0 to 119750, must catch touch both pressed and released; one differing
  // sonar sample is enough for the seeds.
  for (double t = 0; t < 120000; t += 250) {
    const int ambient = world_light(world, 7, t, false);
    const int reflected = world_light(world, 7, t, true);
    EXPECT_GT(reflected, ambient) << t;
    EXPECT_EQ(ambient, world_light(world, 7, t, false));
    EXPECT_LE(std::abs(world_light(world, 7, t + 1000, false) - ambient), 5) << t;
    EXPECT_LE(std::abs(world_sonar_cm(world, 7, t + 1000) - world_sonar_cm(world, 7, t)), 15) << t;
    const int sound = world_sound(world, 7, t);
    EXPECT_TRUE(sound >= 0 && sound <= 100);
    (world_touch(world, 7, t) ? pressed : released) = true;
    seeds_differ |= world_sonar_cm(world, 8, t) != world_sonar_cm(world, 7, t);
  }
  EXPECT_TRUE(pressed && released);
  EXPECT_TRUE(seeds_differ);
}

}  // namespace
