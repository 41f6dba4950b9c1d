// The answer to a line that is no command. On a terminal it also keeps the
// screen whole (control bytes shown as ^X) and names the command that was
// probably meant; elsewhere it is the same three lines byte for byte.
#pragma once

#include <string>
#include <string_view>

// Bytes below 0x20 and 0x7F as caret pairs (ESC as ^[, DEL as ^?).
std::string visible_control_bytes(std::string_view line);

// The command a line differs from only by letter case, by a missing "()" or
// ";", by blanks at its ends or by at most two typing errors besides; null
// when none is that close. Of several, the closest, then the first in the table.
const char* command_meant(std::string_view line);

// The three lines and the ">>>" prompt; on a terminal the echo made visible
// and "Did you mean X?" before the prompt.
void answer_unknown_command(const std::string& line);
