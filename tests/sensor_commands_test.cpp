#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "console/console_state.h"
#include "interpreter/light_log_command.h"
#include "interpreter/sensor_commands.h"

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

}  // namespace
