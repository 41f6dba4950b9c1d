// The live page's HTML: the arena's picture, a table of what the robot
// senses and does, and the script that keeps both up to date from the
// event stream. The first state is in the page itself, so its first paint
// (a headless browser's screenshot too) already shows the brick.
#pragma once

#include <string>

namespace sim {

struct LivePageParts {
  std::string svg;          // the arena and robot, without an XML declaration
  std::string first_state;  // the state JSON at the time of the request
  std::string brick_name;
  std::string where;  // how to reach the brick (a TARVIK_BRICKS entry), or empty
};

std::string live_page_html(const LivePageParts& parts);

}  // namespace sim
