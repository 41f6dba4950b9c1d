/*
 * Passes the request on to the console's own help routine.
 */
#include "interpreter/help_command.h"

void help_command(ConsoleRoutines& console) { console.show_help(); }
