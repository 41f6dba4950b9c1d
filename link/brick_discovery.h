// Walking every brick a search yields (USB and Bluetooth): listing their
// names, and opening the first whose resource name contains a text.
#pragma once

#include <string>
#include <vector>

#include "link/brick_connection.h"

// The listing's search and status record, for the whole process. The status
// record is never cleared: a listing starts with what the last one left.
extern DriverDeviceSearch* list_search;
extern DriverStatus list_status;

// Appends the second field of each brick's resource name ("SIM::alpha::0"
// gives "alpha"; runs of ':' separate fields), in search order, after what
// the list held. A name with fewer than two fields is appended whole.
void link_list_names(std::vector<std::string>& names);

// The second field of a resource name, or the whole name when it has fewer
// than two fields.
std::string resource_name_second_field(const std::string& resource_name);

// Every brick one search (USB and Bluetooth) finds, each held open so that a
// caller can choose one by its name without a second search.
struct FoundBricks {
  std::vector<std::string> resource_names;
  std::vector<DriverDevice*> devices;  // owned until link_keep_found
};

// False (with the search's code in status) when nothing was found.
bool link_find_all(FoundBricks& found, DriverStatus& status);
// Stores device index in the connection and releases every other one; an
// index past the end keeps none. found is empty afterwards.
void link_keep_found(BrickConnection& link, FoundBricks& found, std::size_t index);

// Opens the first brick whose resource name contains text (case-sensitive; an
// empty text matches the first brick). A device the connection held is
// released when the new one is stored. Without a match it prints one line
// naming the text and returns false, leaving the device as it was.
bool link_open_matching(BrickConnection& link, const char* text);

// The same without a word on standard output, for library callers.
bool link_find_matching(BrickConnection& link, const char* text);
