// The dashboard: one page, served from the program itself and needing
// nothing from the network, that shows and drives the brick through the
// HTTP API (http_api.h).
#pragma once

#include <string>

namespace server {

const std::string& dashboard_page();

}  // namespace server
