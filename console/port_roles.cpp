/*
 * Walks the ports in ascending order and stores each port's index under the role typed for it; a
 * code without a case changes nothing.
 */
#include "console/port_roles.h"

// With LeftMotor at ports 0 and 2, left_port ends as 2.
void derive_motor_ports(ConsoleState& state) {
  for (int port = 0; port < 3; ++port) {
    switch (state.out_roles[port]) {
      case LeftMotor: state.left_port = port; break;
      case RightMotor: state.right_port = port; break;
      case OtherMotor: state.other_port = port; break;
      default: break;
    }
  }
}

void derive_sensor_ports(ConsoleState& state) {
  for (int port = 0; port < 4; ++port) {
    switch (state.in_roles[port]) {
      case Ultrasonic: state.sonar_port = port; break;
      case LightSensor: state.light_port = port; break;
      case SoundSensor: state.sound_port = port; break;
      case TouchSensor: state.touch_port = port; break;
      default: break;
    }
  }
}
