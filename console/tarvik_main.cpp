// tarvik: the console program. It takes no arguments and reads no configuration.
#include "console/connection_menu.h"

int main() { return start_console(); }
