// The commands that move the robot: both drive motors for a time, a turn by
// an angle on one drive motor, and the third motor for a time.
#pragma once

#include <string>

void drive_forward();      // "Forward();"
void drive_backward();     // "Backward();"
void turn_left();          // "TurnLeft();": the right motor runs
void turn_right();         // "TurnRight();": the left motor runs
void run_other_motor();    // "OtherMotor();"

// The turn time for an angle: 8.333 ms a degree plus 300 ms, truncated
// toward zero (and held inside the int range for absurd angles).
int turn_time_ms(int degree);

// "OUT_A", "OUT_B", "OUT_C" for ports 0 to 2, "UNKNOWN" for any other number.
std::string port_text(int port);
