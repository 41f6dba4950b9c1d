// Commands that talk to the brick first make sure there is a brick to talk to.
#pragma once

// True when the console's connection is open and its link is still there.
// Otherwise prints one line saying so (and how to reconnect), then ">>>",
// and returns false: the command then does nothing and asks nothing.
bool require_connection();
