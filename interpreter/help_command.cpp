#include "interpreter/help_command.h"

#include "interpreter/console_routines.h"

void help_command() {
  if (console_routines.show_help) console_routines.show_help();
}
