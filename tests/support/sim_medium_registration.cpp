// The test programs offer TARVIK_BRICKS=sim as the console does: the
// simulated medium joins the driver's table before any test runs.
#include "sim_medium/sim_medium.h"

namespace {

const bool registered = (sim_medium::register_sim_medium(), true);

}  // namespace
