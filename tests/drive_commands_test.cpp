/*
 * Feeds drive commands and their typed answers to the console and checks both the text shown and
 * the telegrams that reach a recording link. The fixture puts that link in the global
 * console_state, where the tests also set the motor ports and read back the speed, degree and
 * times a command stored. Sent telegrams pile up across runs, so a test that checks a second
 * command clears them first. Lists are compared whole, which makes order and the absence of extra
 * telegrams part of each check.
 */
#include <gtest/gtest.h>

#include <climits>

#include "interpreter/drive_commands.h"
#include "support/console_capture.h"
#include "support/recording_transport.h"

using testing_support::attach_recording;
using Bytes = std::vector<uint8_t>;

namespace {

// Compared byte for byte with the console's output, so the spelling and the trailing blank must
// change together with the console's text.
constexpr const char* kSpeedPrompt = "Please input the speed you want robot to drive(Power Persent 1-100): ";
constexpr const char* kDurationPrompt = "How long you want the robot to drive (In millisecond): ";
constexpr const char* kDegreePrompt = "Please input the degree you want robot to turn: ";

// Power is a signed byte: backward at 1 is -1, written 0xFF.
Bytes run_form(uint8_t port, uint8_t power) {
  return {0x80, 0x04, port, power, 0x05, 0x01, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00};
}
Bytes coast(uint8_t port) { return {0x80, 0x04, port, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}; }

// The frequency comes low byte first: 0x0B, 0x02 is 0x020B, or 523.
const std::vector<Bytes> kAlarm = {
    {0x80, 0x03, 0x0B, 0x02, 0x64, 0x00},  // 523 Hz, 100 ms
    {0x80, 0x03, 0x4B, 0x02, 0x64, 0x00},  // 587 Hz
    {0x80, 0x03, 0x93, 0x02, 0x64, 0x00},  // 659 Hz
};

// A recording brick on the console's link.
class DriveCommands : public ::testing::Test {
 protected:
  std::string run(const std::string& line, const std::string& answers) { return console.run(line, answers); }

  testing_support::ConsoleCapture console;
  testing_support::RecordedLink recorded{console_state.link};
  // A reference, so assigning a new script also replaces the one recorded holds; it must stay
  // declared after recorded.
  std::shared_ptr<testing_support::TransportScript>& script = recorded.script;
};

}  // namespace

TEST_F(DriveCommands, RefusedPowerSoundsTheAlarmAndReportsThePortsOfTheSetUp) {
  struct Case {
    const char* line;
    int power;
    const char* report;
  };
  const Case cases[] = {
      {"Forward();", 101, "Forward(OUT_B,OUT_C)::Speed: 101\n-----------------------------^\n"},
      {"Forward();", 0, "Forward(OUT_B,OUT_C)::Speed: 0\n-----------------------------^\n"},
      {"Backward();", -5, "Backward(OUT_B,OUT_C)::Speed: -5\n-----------------------------^\n"},
      {"OtherMotor();", 150, "OtherMotor(OUT_A)::Speed: 150\n------------------------^\n"},
  };
  console_state.left_port = OUT_B;
  console_state.right_port = OUT_C;
  console_state.other_port = OUT_A;
  // A marker value: it survives only if the refusal comes before the duration question.
  console_state.drive_ms = 777;
  for (const Case& c : cases) {
    script->sent.clear();
    const std::string shown = run(c.line, std::to_string(c.power) + "\n");
    EXPECT_EQ(shown, std::string(kSpeedPrompt) + "\nRuntime Error!\n" + c.report + "Power needs between 1-100\n")
        << c.line << " " << c.power;
    // Equality with the alarm alone also shows that no motor telegram was sent.
    EXPECT_EQ(script->sent, kAlarm) << c.line;
    // The refused power is stored all the same.
    EXPECT_EQ(console_state.speed, c.power);
    EXPECT_EQ(console_state.drive_ms, 777);  // the duration was not asked
  }
}

TEST_F(DriveCommands, PortTextNamesOnlyTheThreeOutputPorts) {
  EXPECT_EQ(port_text(0), "OUT_A");
  EXPECT_EQ(port_text(1), "OUT_B");
  EXPECT_EQ(port_text(2), "OUT_C");
  EXPECT_EQ(port_text(3), "UNKNOWN");
  EXPECT_EQ(port_text(-1), "UNKNOWN");
}

TEST_F(DriveCommands, AcceptedDrivesStartAndStopBothMotorsInTheSameOrder) {
  // Left is the higher port here, so the expected order 2, 0 proves left goes before right rather
  // than by port number.
  console_state.left_port = OUT_C;
  console_state.right_port = OUT_A;
  EXPECT_EQ(run("Forward();", "100\n30\n"), std::string(kSpeedPrompt) + "\n" + kDurationPrompt + "\n");
  EXPECT_EQ(script->sent, (std::vector<Bytes>{run_form(2, 100), run_form(0, 100), coast(2), coast(0)}));
  EXPECT_EQ(console_state.drive_ms, 30);

  script->sent.clear();
  run("Backward();", "1 0\n");  // both answers on one line
  EXPECT_EQ(script->sent, (std::vector<Bytes>{run_form(2, 0xFF), run_form(0, 0xFF), coast(2), coast(0)}));
  EXPECT_EQ(console_state.speed, 1);
  // A duration of 0 is accepted and still sends the start and stop pairs.
  EXPECT_EQ(console_state.drive_ms, 0);
}

TEST_F(DriveCommands, OtherMotorRunsOnlyTheThirdMotor) {
  console_state.left_port = OUT_A;
  console_state.right_port = OUT_B;
  console_state.other_port = OUT_C;
  run("OtherMotor();", "30\n5\n");
  EXPECT_EQ(script->sent, (std::vector<Bytes>{run_form(2, 30), coast(2)}));
}

TEST_F(DriveCommands, TurnsRunOneDriveMotorAtHalfPower) {
  console_state.left_port = OUT_A;
  console_state.right_port = OUT_B;
  // Turning left runs the right motor (port 1), turning right the left one. A negative time still
  // sends one start and one stop.
  EXPECT_EQ(run("TurnLeft();", "-100\n"), std::string(kDegreePrompt) + "\n");
  EXPECT_EQ(console_state.turn_ms, -533);
  EXPECT_EQ(script->sent, (std::vector<Bytes>{run_form(1, 50), coast(1)}));

  script->sent.clear();
  run("TurnRight();", "-36\n");
  EXPECT_EQ(console_state.degree, -36);
  EXPECT_EQ(console_state.turn_ms, 0);
  EXPECT_EQ(script->sent, (std::vector<Bytes>{run_form(0, 50), coast(0)}));
}

TEST_F(DriveCommands, TurnTimeIsTruncatedTowardZero) {
  // 0 degrees costs 300 ms and 45 more add about 375: 45 gives 674, 90 gives 1049. At -36 the two
  // parts cancel to 0, and below that the time is negative. The int limits map to themselves
  // instead of wrapping round.
  const std::pair<int, int> cases[] = {{90, 1049}, {0, 300}, {45, 674},     {180, 1799},
                                       {360, 3299}, {-36, 0}, {-100, -533}, {INT_MAX, INT_MAX},
                                       {INT_MIN, INT_MIN}};
  for (auto [degree, ms] : cases) EXPECT_EQ(turn_time_ms(degree), ms) << degree;
}

TEST_F(DriveCommands, AnswerThatIsNotANumberMovesNothing) {
  const std::string shown = run("Forward();", "fast\n");
  EXPECT_EQ(shown.rfind(kSpeedPrompt, 0), 0u);
  EXPECT_EQ(shown.substr(shown.size() - 3), ">>>");
  // The speed is valid but the duration is not: nothing may be sent until both are read.
  run("Forward();", "50\nlong\n");
  run("TurnLeft();", "x\n");
  EXPECT_TRUE(script->sent.empty());
}

TEST_F(DriveCommands, WithoutABrickNothingIsAskedOrSent) {
  const char* brick_lines[] = {"Forward();", "Backward();", "TurnLeft();", "TurnRight();", "OtherMotor();",
                               "GetStatus();"};
  for (bool closed : {true, false}) {
    // Closed by the user, or a link the driver knows is gone.
    if (closed) {
      link_close(console_state.link);
    } else {
      // The first pass closed the link, so a new recording is attached before it is marked gone.
      script = attach_recording(console_state.link);
      script->gone = true;
    }
    for (const char* line : brick_lines) {
      const std::string shown = run(line, "50\n1000\n");
      EXPECT_EQ(shown, "There is no connection to the NXT. Use ReConn(); to open one.\n>>>") << line;
      // Unread answers stay in the input, which shows the link is checked before any question.
      EXPECT_EQ(console.consumed(), 0) << line;  // nothing read
    }
    EXPECT_TRUE(script->sent.empty());
  }
}
