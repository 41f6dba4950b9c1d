#include <gtest/gtest.h>

#include "support/console_capture.h"
#include "support/recording_transport.h"

namespace {

// Without an open connection a sensor command reads no answer, sends
// nothing and waits nothing: it says so once and shows the prompt.
TEST(SensorCommandsWithoutConnection, AskNothingAndShowOnlyTheGuardsAnswer) {
  testing_support::ConsoleCapture console;
  ASSERT_FALSE(link_is_open(console_state.link));
  for (const char* line : {"GetLight();", "GetTouch();", "GetSound();", "GetSonar();", "SaveLight();"}) {
    EXPECT_EQ(console.run(line, "1\n5\n"), "There is no connection to the NXT. Use ReConn(); to open one.\n>>>")
        << line;
    EXPECT_EQ(console.consumed(), 0) << line;  // no answer was read
  }
}

// The touch poll reports pressed for any non-zero scaled value; a reply that
// never came is said, and ends the poll (its fill bytes are no reading).
TEST(TouchPoll, PrintsOneForAnyNonZeroReading) {
  testing_support::ConsoleCapture console;
  testing_support::RecordedLink recorded(console_state.link);
  auto& script = recorded.script;
  console_state.touch_port = 3;
  auto reply = [](uint8_t scaled) {
    return std::vector<uint8_t>{0x02, 0x07, 0x00, 0x03, 0x01, 0x00, 0x01, 0x20, 0, 0, 0, 0, scaled, 0x00, 0, 0};
  };
  script->replies.push_back(reply(5));
  script->replies.push_back(reply(0));

  EXPECT_EQ(console.run("GetTouch();", "3\n"),
            "Please input how long you want the program to poll data (Seconds): \n"
            "Polling data.........\n\n"
            "Second: 1 Data: 1\nSecond: 2 Data: 0\n"
            "The NXT did not answer: no reply within 10 ms.\n");
  ASSERT_EQ(script->sent.size(), 4u);
  EXPECT_EQ(script->sent[0], (std::vector<uint8_t>{0x80, 0x05, 0x03, 0x01, 0x20}));
  EXPECT_EQ(script->sent[3], (std::vector<uint8_t>{0x00, 0x07, 0x03}));
}

}  // namespace
