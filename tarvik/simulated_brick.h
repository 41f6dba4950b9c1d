/// \file
/// The simulated brick inside the program: `TARVIK_BRICKS=sim` (or
/// `sim:NAME`) makes a search find a brick that lives in this process, so a
/// program runs without hardware.
///
/// Every program that includes a public header offers it: the header adds
/// the medium before `main` runs. `sim_medium::register_sim_medium` does the
/// same by hand (calling it again changes nothing). Nothing is simulated
/// unless `TARVIK_BRICKS` names it.
#pragma once

#include "sim_medium/sim_medium.h"

namespace tarvik::detail {

// Initialised once per program, before main; the reference also pulls the
// medium out of the static library.
inline const bool simulated_brick_offered = (sim_medium::register_sim_medium(), true);

}  // namespace tarvik::detail
