// The flash a simulated brick keeps between runs: its files in one state
// file, FOLDER/flash, written whole whenever they change and read back when
// the brick starts. Anyone may have changed that file, so it is read bounded
// and taken only when it describes a flash the brick could hold; otherwise
// the brick starts as a new one and leaves the file as it found it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "protocol/name_field.h"
#include "sim/flash.h"

namespace sim {

struct SimBrick;

// The largest state file a full flash makes; a longer one is refused unread.
inline constexpr std::size_t kMaxFlashStateBytes =
    16 + kMaxFiles * (1 + wire::kMaxNameChars + 1 + 4 + 4) + kUserFlashBytes;

// The files as the state file holds them. A file still being written is
// kept as its CLOSE would leave it: what was written so far.
std::string flash_state_encode(const Flash& flash);

// Takes the files of a state file into flash (its handles all free). On a
// fault leaves flash as it was and says why.
bool flash_state_decode(std::string_view bytes, Flash& flash, std::string& why);

// The brick's flash from FOLDER (made, mode 0700, when missing); fresh: a
// new brick's, replacing what was kept. Says on the brick's warn line what
// it cannot read or make.
void sim_open_kept_flash(SimBrick& brick, const std::string& folder, bool fresh);

// Writes the flash to its state file when it changed since it was last
// kept (nothing when the brick keeps none). A failure is said once, until
// a write succeeds again.
void sim_keep_flash(SimBrick& brick);

}  // namespace sim
