/*
 * Turns a failed exchange into one printed line with its reason, and closes the shared link when
 * it counts as lost.
 */
#include "interpreter/failure_report.h"

#include <iostream>
#include <string>

#include "session/console_state.h"

namespace {

std::string reason_for(const BrickConnection& link, const DriverStatus& failure) {
  if (failure.code == brickdrv::kTimeout) {
    if (link.unanswered_in_row >= kUnansweredLimit)
      return "no reply to " + std::to_string(link.unanswered_in_row) + " requests in a row";
    const int ms = link.device ? link.device->reply_timeout_ms() : 0;
    if (ms > 0) return "no reply within " + std::to_string(ms) + " ms";
  }
  // A timeout also ends here when there is no device or its reply timeout is not positive.
  return brickdrv::driver_code_message(failure.code);
}

}  // namespace

void report_failure(const DriverStatus& failure) {
  // An interruption prints nothing and leaves the link as it is.
  if (status_ok(failure) || failure.code == brickdrv::kInterrupted) return;
  BrickConnection& link = console_state.link;
  // Built before link_close, because the reason reads the link's unanswered count and its device.
  const std::string reason = reason_for(link, failure);
  if (link_lost(link)) {
    link_close(link);
    std::cout << "Lost the connection to the NXT: " << reason << ". Use ReConn(); to open one." << std::endl;
  } else {
    std::cout << "The NXT did not answer: " << reason << "." << std::endl;
  }
}

bool exchange_worked() {
  if (status_ok(console_state.link.status)) return true;
  report_failure(console_state.link.status);
  return false;
}
