// "GetStatus();": the brick's state read afresh and shown as a short report.
#pragma once

void show_status();
