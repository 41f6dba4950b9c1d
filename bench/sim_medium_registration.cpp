// The benchmarks offer TARVIK_BRICKS=sim as the console does: the
// simulated medium joins the driver's table before any benchmark runs. Its
// bricks keep their flash in a state folder of the run's own, never the
// user's.
#include "sim_medium/sim_medium.h"
#include "support/fresh_state_home.h"

namespace {

const bool registered = (sim_medium::register_sim_medium(), testing_support::use_fresh_state_home(), true);

}  // namespace
