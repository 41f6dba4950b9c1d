// A handle on one search through the brick's firmware modules by a name
// pattern ("*.mod"), through the driver's module search object. Results are
// kModuleOk or kModuleFailed, except module_iter_name and the create, which
// pass the driver's own (negative) code on. Out arguments are written only on
// success.
#pragma once

#include <cstdint>
#include <string>

#include "files/brick_module.h"
#include "files/search_iterator.h"

using brickdrv::DriverModuleSearch;

// A plain value; copies refer to the same search.
using BrickModuleIterator = SearchIterator<DriverModuleSearch>;

int module_iter_name(BrickModuleIterator& iterator, std::string& name);
// A module handle independent of the search, released with link_destroy_module.
int module_iter_module(BrickModuleIterator& iterator, BrickModule& module);
int module_iter_advance(BrickModuleIterator& iterator);  // kModuleFailed past the last module

// code: 0, or the driver's code when it cannot start the search (the handle
// then holds nothing). Without a device the code is kNoDevice.
BrickModuleIterator link_create_module_iterator(BrickConnection& link, const char* pattern, int32_t& code);
// Gives the search back and empties the handle; an empty handle makes no
// driver call. Works also after the connection was closed.
void link_destroy_module_iterator(BrickConnection& link, BrickModuleIterator& iterator);

int32_t module_iter_create(BrickConnection& link, const char* pattern, BrickModuleIterator& iterator);
