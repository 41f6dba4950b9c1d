// Walking every brick a search yields (USB and Bluetooth): listing their
// names, and opening the one of a given name. A search keeps no brick open.
#pragma once

#include <string>
#include <vector>

#include "link/brick_connection.h"

// Appends the second field of each brick's resource name ("SIM::alpha::0"
// gives "alpha"; runs of ':' separate fields), in search order, after what
// the list held. A name with fewer than two fields is appended whole. The
// search's outcome goes to status, and why each place held nothing to report.
void link_list_names(brickdrv::DriverContext& context, std::vector<std::string>& names, DriverStatus& status,
                     brickdrv::SearchReport* report = nullptr);

// The second field of a resource name, or the whole name when it has fewer
// than two fields.
std::string resource_name_second_field(const std::string& resource_name);

// Every brick one search (USB and Bluetooth) finds, none held open. False
// (with kNoBrickFound in status) when nothing was found.
bool link_find_all(brickdrv::DriverContext& context, std::vector<brickdrv::BrickCandidate>& found,
                   DriverStatus& status, brickdrv::SearchReport& report);

// Opens the candidate's brick, that one alone, into the connection (which
// releases a device it held). False with the failure in link.status.
bool link_open_candidate(BrickConnection& link, const brickdrv::BrickCandidate& candidate);

// Opens the first brick whose name, or whole resource name, is text (an
// empty text takes the first brick). Places before it whose name is known
// without asking are left untouched. A device the connection held is
// released. Without a match returns false with kNoBrickFound; says nothing.
bool link_open_matching(BrickConnection& link, const char* text);
