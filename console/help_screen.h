// The fixed help screen: the command list.
#pragma once

void show_help();
