#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "interpreter/light_log_command.h"
#include "interpreter/sensor_commands.h"
#include "session/console_state.h"
#include "support/recording_transport.h"

namespace {

// Without an open connection a sensor command reads no answer, sends
// nothing and waits nothing: it says so once and shows the prompt.
TEST(SensorCommandsWithoutConnection, AskNothingAndShowOnlyTheGuardsAnswer) {
  ASSERT_FALSE(link_is_open(console_state.link));
  for (void (*command)() : {get_light_command, get_touch_command, get_sound_command, get_sonar_command,
                            save_light_command}) {
    std::istringstream input("1\n5\n");
    std::ostringstream output;
    auto* old_in = std::cin.rdbuf(input.rdbuf());
    auto* old_out = std::cout.rdbuf(output.rdbuf());
    command();
    std::cin.rdbuf(old_in);
    std::cout.rdbuf(old_out);
    EXPECT_EQ(output.str(), "There is no connection to the NXT. Use ReConn(); to open one.\n>>>");
    EXPECT_EQ(input.tellg(), 0);  // no answer was read
  }
}

// The touch poll reports pressed for any non-zero scaled value; a reply that
// never came is said, and ends the poll (its fill bytes are no reading).
TEST(TouchPoll, PrintsOneForAnyNonZeroReading) {
  testing_support::RecordedLink recorded(console_state.link);
  auto& script = recorded.script;
  console_state.touch_port = 3;
  auto reply = [](uint8_t scaled) {
    return std::vector<uint8_t>{0x02, 0x07, 0x00, 0x03, 0x01, 0x00, 0x01, 0x20, 0, 0, 0, 0, scaled, 0x00, 0, 0};
  };
  script->replies.push_back(reply(5));
  script->replies.push_back(reply(0));
  std::istringstream input("3\n");
  std::ostringstream output;
  auto* old_in = std::cin.rdbuf(input.rdbuf());
  auto* old_out = std::cout.rdbuf(output.rdbuf());
  get_touch_command();
  std::cin.rdbuf(old_in);
  std::cout.rdbuf(old_out);
  console_state.touch_port = 0;

  EXPECT_EQ(output.str(),
            "Please input how long you want the program to poll data (Seconds): \n"
            "Polling data.........\n\n"
            "Second: 1 Data: 1\nSecond: 2 Data: 0\n"
            "The NXT did not answer: no reply within 10 ms.\n");
  ASSERT_EQ(script->sent.size(), 4u);
  EXPECT_EQ(script->sent[0], (std::vector<uint8_t>{0x80, 0x05, 0x03, 0x01, 0x20}));
  EXPECT_EQ(script->sent[3], (std::vector<uint8_t>{0x00, 0x07, 0x03}));
}

}  // namespace
