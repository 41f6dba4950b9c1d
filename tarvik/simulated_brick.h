/// \file
/// The simulated brick inside the program: `TARVIK_BRICKS=sim` (or
/// `sim:NAME`) makes a search find a brick that lives in this process, so a
/// program runs without hardware.
///
/// Every program built on the library offers it: the library's bricks open
/// through a context that has the medium. Nothing is simulated unless
/// `TARVIK_BRICKS` names it.
#pragma once

#include "sim_medium/sim_medium.h"

namespace tarvik::detail {

// Kept for programs that name it; the medium is offered either way.
inline const bool simulated_brick_offered = true;

}  // namespace tarvik::detail
