// The script both pages use to show the robot on the arena's picture (the
// SVG the simulated brick draws, with its "robot" and "path" elements):
// arenaView(svg) gives show(pose), which moves the robot there and draws
// the path on, and sets data-x, data-y and data-heading on the page's body.
// Compiled in from pages/arena_view.js.
#pragma once

namespace pages {

const char* arena_script();

}  // namespace pages
