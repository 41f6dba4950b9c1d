#include "driver/turn_around_probe.h"

#include <chrono>

#include "driver/driver_codes.h"
#include "driver/telegram_exchange.h"

namespace brickdrv {

namespace {

using Clock = std::chrono::steady_clock;

// Two windows: a brick whose link turns around has taken the first probe
// by then, if the window of an earlier telegram was not still open.
constexpr int kFirstTryMs = 2 * kDefaultTurnAroundMs;
// Beyond the window and two round trips: room for a loaded machine.
constexpr int kAnswerSlackMs = 10;
// A question answered too late to tell is asked again, this often at most.
constexpr int kMostQuestions = 3;

int elapsed_ms(Clock::time_point since) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

}  // namespace

int probe_learning_turn_around(PacedTransport& link, std::string& name, std::string* bluetooth_address,
                               const DriverContext* context) {
  Clock::time_point asked = Clock::now();
  int probed = probe_brick_name(link, name, bluetooth_address, context, kFirstTryMs);
  if (probed == kTimeout) {
    // The first wait outlasted any window it fell into: asked again at once.
    asked = Clock::now();
    probed = probe_brick_name(link, name, bluetooth_address, context);
  }
  if (probed < 0) return probed;
  const int round_trip_ms = elapsed_ms(asked);
  std::string again;
  Clock::time_point answered = Clock::now();
  for (int tries = 0; tries < kMostQuestions; ++tries) {
    const int second =
        probe_brick_name(link, again, nullptr, context, kDefaultTurnAroundMs + 2 * round_trip_ms + kAnswerSlackMs);
    // Only a lost question says something here; any other failure is the
    // next exchange's to meet, as it would be without this question.
    if (second == kTimeout) link.pace_by(kDefaultTurnAroundMs);
    if (second < 0) return 0;
    // Answered: the link does not turn around, unless this program was held
    // up so long that the question went out after the window anyway.
    if (elapsed_ms(answered) <= round_trip_ms + kAnswerSlackMs) return 0;
    answered = Clock::now();
  }
  return 0;
}

int probe_fresh_link(Transport& link, std::string& name, std::string* bluetooth_address,
                     const DriverContext* context) {
  auto* learning = dynamic_cast<PacedTransport*>(&link);
  if (learning && learning->learns()) return probe_learning_turn_around(*learning, name, bluetooth_address, context);
  return probe_brick_name(link, name, bluetooth_address, context);
}

}  // namespace brickdrv
