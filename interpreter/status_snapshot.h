// The brick's figures that the status line and the status report show:
// battery level, firmware and protocol versions, free flash.
#pragma once

// Reads them afresh, in that order, into the console state.
void take_status_snapshot();
