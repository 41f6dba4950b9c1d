/*
 * Turns the role given for each port into a port number per role and checks the result. type_roles
 * fills the state's role arrays and runs both derivations, ports_of gathers the ports into one
 * comparable value, and the tests compare it with ports worked out by hand. A role that no port
 * names keeps the port it had, zero in a fresh state.
 */
#include <gtest/gtest.h>

#include "console/port_roles.h"
#include "session/console_state.h"

namespace {

struct Ports {
  int left, right, other, sonar, light, sound, touch;
  bool operator==(const Ports&) const = default;
};

Ports ports_of(const ConsoleState& state) {
  return {state.left_port,  state.right_port, state.other_port, state.sonar_port,
          state.light_port, state.sound_port, state.touch_port};
}

// The arrays are indexed by port and hold role numbers, the reverse of Ports: out {1, 0, 2} gives
// port 0 to the right motor, so right becomes 0 and left 1.
void type_roles(ConsoleState& state, const int (&out)[3], const int (&in)[4]) {
  for (int i = 0; i < 3; ++i) state.out_roles[i] = out[i];
  for (int i = 0; i < 4; ++i) state.in_roles[i] = in[i];
  derive_motor_ports(state);
  derive_sensor_ports(state);
}

TEST(PortRoles, FreshStateHasEveryPortAndSnapshotAtZero) {
  const ConsoleState state;
  EXPECT_EQ(ports_of(state), (Ports{0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(state.battery_mv, 0);
  EXPECT_EQ(state.firmware_ver, 0.0);
  EXPECT_EQ(state.protocol_ver, 0.0);
  EXPECT_EQ(state.flash_kb, 0.0);
  EXPECT_FALSE(state.connected);
}

struct DerivationCase {
  const char* what;
  int out[3];
  int in[4];
  Ports expected;
};

class PortRoleDerivation : public testing::TestWithParam<DerivationCase> {};

TEST_P(PortRoleDerivation, SetsEachRoleToTheLastPortNamingIt) {
  const DerivationCase& one = GetParam();
  ConsoleState state;
  type_roles(state, one.out, one.in);
  EXPECT_EQ(ports_of(state), one.expected) << one.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PortRoleDerivation,
    testing::Values(
        DerivationCase{"every role once", {1, 0, 2}, {3, 2, 1, 0}, {1, 0, 2, 3, 2, 1, 0}},
        DerivationCase{"the later port wins", {0, 1, 0}, {1, 1, 1, 1}, {2, 1, 0, 0, 3, 0, 0}},
        DerivationCase{"all outputs left", {0, 0, 0}, {0, 1, 2, 3}, {2, 0, 0, 0, 1, 2, 3}},
        DerivationCase{"out of range and no-role answers set nothing",
                       {3, kNoRole, 2},
                       {9, 7, -5, kNoRole},
                       {0, 0, 2, 0, 0, 0, 0}}));

TEST(PortRoles, SecondSetUpStartsFromTheFirstOnesPorts) {
  ConsoleState state;
  type_roles(state, {2, 1, 0}, {3, 2, 1, 0});
  // The second set-up names only the left motor and the light sensor.
  type_roles(state, {0, 5, 5}, {5, 5, 5, 1});
  // Left moves from 2 to 0 and light from 2 to 3; 5 names no role, so the other five keep the
  // first set-up's ports.
  EXPECT_EQ(ports_of(state), (Ports{0, 1, 0, 3, 3, 1, 0}));
}

}  // namespace
