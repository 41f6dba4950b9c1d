// Pacing of links that turn around (the brick's Bluetooth link): no telegram
// goes out inside the window after the last one sent or the last reply, and
// a stop is asked to answer there and sent again when it was not.
#include <gtest/gtest.h>

#include <vector>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "commands/motor_control.h"
#include "driver/driver_codes.h"
#include "driver/paced_transport.h"
#include "driver/telegram_exchange.h"
#include "driver/driver_context.h"
#include "support/recording_transport.h"

namespace {

using Clock = std::chrono::steady_clock;

class GapSetting {
 public:
  explicit GapSetting(const char* value) {
    if (const char* old = std::getenv("TARVIK_BT_GAP_MS")) saved_ = old;
    if (value) ::setenv("TARVIK_BT_GAP_MS", value, 1);
    else ::unsetenv("TARVIK_BT_GAP_MS");
  }
  ~GapSetting() {
    if (saved_) ::setenv("TARVIK_BT_GAP_MS", saved_->c_str(), 1);
    else ::unsetenv("TARVIK_BT_GAP_MS");
  }

 private:
  std::optional<std::string> saved_;
};

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

}  // namespace

// The setting as the environment gives it, read into the window a medium gets.
TEST(TurnAround, RadioDefaultsToThirtyOtherStreamsOnlyWhenAsked) {
  auto window = [](int radio_default_ms, std::vector<std::string>* ignored = nullptr) {
    return brickdrv::turn_around_ms(brickdrv::settings_from_environment(ignored).bt_gap_ms, radio_default_ms);
  };
  {
    GapSetting unset(nullptr);
    EXPECT_EQ(window(brickdrv::kDefaultTurnAroundMs), 30);
    EXPECT_EQ(window(0), 0);
  }
  {
    GapSetting asked("45");
    EXPECT_EQ(window(brickdrv::kDefaultTurnAroundMs), 45);
    EXPECT_EQ(window(0), 45);
  }
  {
    GapSetting off("0");
    EXPECT_EQ(window(brickdrv::kDefaultTurnAroundMs), 0);
  }
  for (const char* bad : {"-1", "30ms", "1001", "x"}) {
    GapSetting wrong(bad);
    std::vector<std::string> ignored;
    EXPECT_EQ(window(brickdrv::kDefaultTurnAroundMs, &ignored), 30) << bad;
    EXPECT_EQ(ignored, std::vector<std::string>{"TARVIK_BT_GAP_MS ignored: not a number of milliseconds from 0 to 1000"})
        << bad;
  }
  auto inner = brickdrv::pace(nullptr, 30);
  EXPECT_EQ(inner, nullptr);
}

// Commands without a reply back to back, then an exchange and the command
// after its reply: each leaves the window after the one before. (Lower
// bounds only: a loaded machine makes the gaps longer, never shorter.)
TEST(TurnAround, NoTelegramInsideTheWindowRepliesIncluded) {
  std::vector<Clock::time_point> sent;
  Clock::time_point replied{};
  auto script = std::make_shared<brickdrv::MemoryScript>();
  script->answer = [&](const uint8_t* telegram, std::size_t) {
    sent.push_back(Clock::now());
    // GET BATTERY LEVEL is answered; the motor commands ask for nothing.
    if (telegram[0] != 0x00) return std::vector<uint8_t>{};
    return std::vector<uint8_t>{0x02, 0x0B, 0x00, 0xE0, 0x1E};
  };
  auto link = brickdrv::pace(std::make_unique<brickdrv::MemoryTransport>(script, brickdrv::MemoryRules{}), 30);
  ASSERT_TRUE(link->may_drop_telegrams());
  brickdrv::ReplyTelegram reply;
  const uint8_t motor[] = {0x04, 0x00, 0x64, 0x01, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00};
  const uint8_t battery[] = {0x0B};
  ASSERT_EQ(brickdrv::exchange_telegram(*link, 0x80, motor, sizeof motor, false, reply), 0);
  ASSERT_EQ(brickdrv::exchange_telegram(*link, 0x80, motor, sizeof motor, false, reply), 0);
  ASSERT_EQ(brickdrv::exchange_telegram(*link, 0x00, battery, 1, true, reply), 0);
  replied = Clock::now();
  ASSERT_EQ(brickdrv::exchange_telegram(*link, 0x80, motor, sizeof motor, false, reply), 0);
  ASSERT_EQ(sent.size(), 4u);
  for (std::size_t i = 1; i < sent.size(); ++i) EXPECT_GE(ms_between(sent[i - 1], sent[i]), 29.5) << i;
  EXPECT_GE(ms_between(replied, sent[3]), 29.5) << "sent inside the turn-around after a reply";

  // Unpaced media keep their speed: no wrapper at all.
  auto plain = std::make_unique<brickdrv::MemoryTransport>(script, brickdrv::MemoryRules{});
  brickdrv::Transport* raw = plain.get();
  EXPECT_EQ(brickdrv::pace(std::move(plain), 0).get(), raw);
}

// On a link that can lose a telegram the stop asks for its reply; when none
// comes it goes once more. Elsewhere it is the plain command (the transcripts
// fix its bytes).
TEST(TurnAround, StopOnARadioLinkIsAcknowledgedAndSentAgainWhenLost) {
  sim::SimBrick brick;
  sim::sim_init(brick, sim::SimConfig{});
  auto script = std::make_shared<brickdrv::MemoryScript>();
  int seen = 0;
  script->answer = [&](const uint8_t* telegram, std::size_t length) {
    ++seen;
    if (seen == 1) return std::vector<uint8_t>{};  // the first stop is lost on the way
    return sim::sim_handle(brick, telegram, length);
  };
  BrickConnection link;
  link_init(link);
  link.device = new brickdrv::DriverDevice(
      brickdrv::pace(std::make_unique<brickdrv::MemoryTransport>(
                         script, brickdrv::MemoryRules{.reply_timeout_ms = 50, .keep_sent = true}),
                     1),
      "BT::NXT::0");
  EXPECT_NE(motor_stop(link, 0, false), 0u);
  EXPECT_TRUE(status_ok(link.status));
  ASSERT_EQ(script->sent.size(), 2u);
  for (const auto& telegram : script->sent) EXPECT_EQ(telegram[0], 0x00) << "a stop without a reply asked";
  EXPECT_EQ(script->sent[0], script->sent[1]);
  link_close(link);

  testing_support::RecordedLink usb(&brick);
  motor_stop(usb.link, 0, false);
  ASSERT_EQ(usb.script->sent.size(), 1u);
  EXPECT_EQ(usb.script->sent[0][0], 0x80);
  sim::sim_release(brick);
}
