// A failed exchange is said, never shown as data: the line that tells the
// user why the brick gave no usable answer.
#pragma once

#include "link/brick_connection.h"

// False when the console link's last exchange failed: prints the line for
// the failure first (no ">>>"; the caller goes on to its prompt). A link that
// is gone, or a brick that stopped answering, ends the connection as
// "ConnClose();" would:
//   Lost the connection to the NXT: REASON. Use ReConn(); to open one.
// any other failure leaves it open:
//   The NXT did not answer: REASON.
// A failure that only says a stop was requested prints nothing: the stop
// is reported by the run that was stopped.
bool exchange_worked();

// The same for a failure kept from an earlier exchange.
void report_failure(const DriverStatus& failure);
